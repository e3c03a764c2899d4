#include "platform/clipboard_guard.h"
#include "platform/windows_helpers.h"

#include <gtest/gtest.h>

#include <aclapi.h>

TEST(WindowsHelpers, VersionAndElevationUnderTheTestSystem) {
  // The test prefix reports Windows 10, whose kernel is not 6.1.
  EXPECT_FALSE(IsWindows7());
  // Wine's token is always elevated.
  EXPECT_TRUE(IsProcessElevated());
}

TEST(WindowsHelpers, ModuleFileAndName) {
  const std::wstring file = GetCurrentModuleFile();
  EXPECT_EQ(file.substr(file.size() - 4), L".exe");
  EXPECT_EQ(GetCurrentModuleName(), L"platform_util_tests.exe");
  EXPECT_EQ(ModuleNameFromPath(L"C:\\Tools\\setup.exe"), L"setup.exe");
  EXPECT_EQ(ModuleNameFromPath(L"C:/Tools/setup.exe"), L"setup.exe");
  EXPECT_EQ(ModuleNameFromPath(L"C:\\Tools\\"), L"");
  EXPECT_EQ(ModuleNameFromPath(L"C:setup.exe"), L"setup.exe");
}

TEST(WindowsHelpers, NullDaclAttributesAreBuiltOnceAndGrantEveryone) {
  SECURITY_ATTRIBUTES* attributes = GetNullDaclSecurityAttributes();
  ASSERT_NE(attributes, nullptr);
  EXPECT_EQ(attributes, GetNullDaclSecurityAttributes());
  EXPECT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
  EXPECT_FALSE(attributes->bInheritHandle);
  BOOL present = FALSE, defaulted = TRUE;
  PACL dacl = reinterpret_cast<PACL>(1);
  ASSERT_TRUE(::GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &dacl,
                                          &defaulted));
  EXPECT_TRUE(present);
  EXPECT_EQ(dacl, nullptr);
  EXPECT_FALSE(defaulted);
}

TEST(WindowsHelpers, PrivilegesAndServiceFailQuietly) {
  EnablePrivilege(true, L"SeDebugPrivilege");
  DisablePrivilege(L"SeDebugPrivilege");
  EnablePrivilege(true, L"SeNoSuchPrivilegeAtAll");  // changes nothing, says nothing
  EXPECT_FALSE(StopAndDeleteVtService());             // no such service here
}

TEST(WindowsHelpers, ClipboardGuardReleasesWhatItHolds) {
  {
    ClipboardGuard guard;
    guard.memory = ::GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(guard.memory, nullptr);
    ASSERT_TRUE(::OpenClipboard(nullptr));
    guard.opened = true;
    guard.Close();
    EXPECT_EQ(guard.memory, nullptr);
    EXPECT_FALSE(guard.opened);
    // Closed: another open succeeds.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    guard.opened = true;
  }
  EXPECT_TRUE(::OpenClipboard(nullptr));
  ::CloseClipboard();

  const base::clipboard::ClipboardException error("OpenClipboard failed", 5);
  const base::clipboard::ClipboardException copy = error;
  EXPECT_STREQ(copy.what(), "OpenClipboard failed");
  EXPECT_EQ(copy.code(), 5);
}
