/*
 * Checks that a mark set by one process is seen by another, through a registry value under
 * HKEY_CURRENT_USER. The test and the helper program share one key, so the key is deleted before
 * and after.
 */
#include "platform/mark_flag.h"

#include "platform/client_paths.h"
#include "platform/registry.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kMarkKey = L"SOFTWARE\\Morvath\\Quorvex\\Mark";

int RunMarkHelper(const std::wstring& verb, const std::wstring& name) {
  const std::wstring exe = (testsupport::ProgramDir() / L"mark_flag.exe").wstring();
  // Only the program path is quoted: a space in the name would raise the helper's argc above 3 and
  // make it return 2.
  return testsupport::RunProcess(L"\"" + exe + L"\" " + verb + L" " + name);
}

}  // namespace

TEST(MarkFlag, SetPersistsForLaterProcessesOfTheUser) {
  ClientPaths::Instance().Init(L"Quorvex");
  RegDeleteTreeRecursive(HKEY_CURRENT_USER, kMarkKey);

  const MarkFlag mark(kDesktopLinkMark);
  EXPECT_EQ(mark.key(), kMarkKey);
  EXPECT_FALSE(mark.IsSet());
  EXPECT_EQ(RunMarkHelper(L"test", kDesktopLinkMark), 1);

  EXPECT_EQ(RunMarkHelper(L"set", kDesktopLinkMark), 0);
  // This object was built before the helper wrote the value, so IsSet has to read the registry at
  // each call.
  EXPECT_TRUE(mark.IsSet());
  EXPECT_EQ(RegReadQword(HKEY_CURRENT_USER, kMarkKey, kDesktopLinkMark, 0), 1);
  EXPECT_EQ(RunMarkHelper(L"test", kDesktopLinkMark), 0);
  EXPECT_FALSE(MarkFlag(kSdkMark).IsSet());

  // Any non-zero value counts; a value of another type does not.
  ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, kMarkKey, kSdkMark, -5));
  EXPECT_TRUE(MarkFlag(kSdkMark).IsSet());
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kMarkKey, kSdkMark, L"1"));
  EXPECT_FALSE(MarkFlag(kSdkMark).IsSet());

  RegDeleteTreeRecursive(HKEY_CURRENT_USER, kMarkKey);
}
