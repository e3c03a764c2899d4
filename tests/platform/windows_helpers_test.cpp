/*
 * Runs the Windows helpers against the live process and checks each effect by asking the system
 * again rather than trusting the helper. Privileges are switched in the process token and read
 * back through HeldPrivileges, and the shared security descriptor is opened up and its access list
 * examined. The clipboard guard is judged by whether the clipboard can be opened afterwards. Token
 * and clipboard outlast a single test, so the tests that change them put them back or close them.
 */
#include "platform/clipboard_guard.h"
#include "platform/windows_helpers.h"
#include "support/folder_acl.h"

#include <gtest/gtest.h>

#include <aclapi.h>

#include <vector>

TEST(WindowsHelpers, VersionAndElevationUnderTheTestSystem) {
  // The test prefix reports Windows 10, whose kernel is not 6.1.
  EXPECT_FALSE(IsWindows7());
  // Wine's token is always elevated.
  EXPECT_TRUE(IsProcessElevated());
}

TEST(WindowsHelpers, ModuleFileAndName) {
  // The path must have at least four characters: on an empty one size() - 4 wraps round and substr
  // throws std::out_of_range.
  const std::wstring file = GetCurrentModuleFile();
  EXPECT_EQ(file.substr(file.size() - 4), L".exe");
  EXPECT_EQ(GetCurrentModuleName(), L"platform_util_tests.exe");
  EXPECT_EQ(ModuleNameFromPath(L"C:\\Tools\\setup.exe"), L"setup.exe");
  EXPECT_EQ(ModuleNameFromPath(L"C:/Tools/setup.exe"), L"setup.exe");
  // A path that ends in a separator has an empty name; in the next line the drive's colon ends the
  // folder part too.
  EXPECT_EQ(ModuleNameFromPath(L"C:\\Tools\\"), L"");
  EXPECT_EQ(ModuleNameFromPath(L"C:setup.exe"), L"setup.exe");
}

// The installer's named objects were once open to every user, who could
// then make them first or take them over; now only the user at the desktop,
// SYSTEM and Administrators get them.
TEST(WindowsHelpers, SharedObjectAttributesAreBuiltOnceAndGrantOnlyTheUserSystemAndAdministrators) {
  SECURITY_ATTRIBUTES* attributes = GetSharedObjectSecurityAttributes();
  ASSERT_NE(attributes, nullptr);
  // Compares the pointers, not the contents: a second call must hand out the very same structure.
  EXPECT_EQ(attributes, GetSharedObjectSecurityAttributes());
  EXPECT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
  EXPECT_FALSE(attributes->bInheritHandle);
  // Both start as the opposite of what is expected below, so values left unwritten cannot pass.
  BOOL present = FALSE, defaulted = TRUE;
  PACL dacl = nullptr;
  ASSERT_TRUE(::GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &dacl,
                                          &defaulted));
  EXPECT_TRUE(present);
  // A DACL that is present but null grants everyone full access, so presence alone proves nothing.
  ASSERT_NE(dacl, nullptr);
  EXPECT_FALSE(defaulted);
  const testsupport::FileAcl acl = testsupport::ReadDescriptorAcl(attributes->lpSecurityDescriptor);
  EXPECT_TRUE(testsupport::OnlyUserSystemAndAdministrators(acl, GENERIC_ALL))
      << testsupport::AclText(acl);
  // Under Wine the desktop's user is this process's.
  const std::vector<BYTE> user = InteractiveUserSid();
  ASSERT_FALSE(user.empty());
  EXPECT_EQ(testsupport::SidText(const_cast<BYTE*>(user.data())), testsupport::CurrentUserSid());
}

namespace {

// The process token's privileges, each with its attribute bits.
std::vector<LUID_AND_ATTRIBUTES> HeldPrivileges() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  // The first query has no buffer and only reports the size needed; the second fills a buffer of
  // that size. If either fails the list stays empty.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  std::vector<LUID_AND_ATTRIBUTES> list;
  if (size != 0 && ::GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    // Copies the entries out, since the buffer they lie in ends with this function.
    list.assign(privileges->Privileges, privileges->Privileges + privileges->PrivilegeCount);
  }
  ::CloseHandle(token);
  return list;
}

// -1 when the token does not hold the privilege, else 1 enabled, 0 not.
int PrivilegeState(const wchar_t* name) {
  // Privileges are held in the token as LUIDs, which can differ from one start of Windows to the
  // next, so the name is looked up each time. An unknown name gives -1 as well.
  LUID luid{};
  if (!::LookupPrivilegeValueW(nullptr, name, &luid)) return -1;
  for (const auto& p : HeldPrivileges()) {
    if (p.Luid.LowPart == luid.LowPart && p.Luid.HighPart == luid.HighPart)
      return (p.Attributes & SE_PRIVILEGE_ENABLED) != 0 ? 1 : 0;
  }
  return -1;
}

// Compares position by position, so the same privileges in another order count as different.
bool SamePrivileges(const std::vector<LUID_AND_ATTRIBUTES>& a,
                    const std::vector<LUID_AND_ATTRIBUTES>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Luid.LowPart != b[i].Luid.LowPart || a[i].Luid.HighPart != b[i].Luid.HighPart ||
        a[i].Attributes != b[i].Attributes)
      return false;
  }
  return true;
}

}  // namespace

TEST(WindowsHelpers, PrivilegeIsSwitchedOnAndOffInTheProcessToken) {
  const wchar_t kDebug[] = L"SeDebugPrivilege";
  const int before = PrivilegeState(kDebug);
  // Switching can only affect a privilege the token already holds; without it the steps below
  // would prove nothing.
  ASSERT_NE(before, -1) << "the test token holds no debug privilege";
  EnablePrivilege(true, kDebug);
  EXPECT_EQ(PrivilegeState(kDebug), 1);
  DisablePrivilege(kDebug);
  EXPECT_EQ(PrivilegeState(kDebug), 0);
  // Switched on again so that the second way of switching off, EnablePrivilege(false, ...), has
  // something to undo.
  EnablePrivilege(true, kDebug);
  EXPECT_EQ(PrivilegeState(kDebug), 1);
  EnablePrivilege(false, kDebug);
  EXPECT_EQ(PrivilegeState(kDebug), 0);
  // The steps above leave the privilege off, so only a token that began with it on needs restoring
  // for later tests.
  if (before == 1) EnablePrivilege(true, kDebug);
}

TEST(WindowsHelpers, UnknownPrivilegeAndMissingServiceFailQuietly) {
  const auto before = HeldPrivileges();
  // Two empty lists would compare equal, and the test would pass without having looked at
  // anything.
  ASSERT_FALSE(before.empty());
  EnablePrivilege(true, L"SeNoSuchPrivilegeAtAll");  // changes nothing, says nothing
  DisablePrivilege(L"SeNoSuchPrivilegeAtAll");
  EXPECT_TRUE(SamePrivileges(HeldPrivileges(), before));
  EXPECT_FALSE(StopAndDeleteVtService());             // no such service here
}

TEST(WindowsHelpers, ClipboardGuardReleasesWhatItHolds) {
  {
    ClipboardGuard guard;
    guard.memory = ::GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(guard.memory, nullptr);
    ASSERT_TRUE(::OpenClipboard(nullptr));
    // The test opens the clipboard itself and tells the guard so through this flag.
    guard.opened = true;
    guard.Close();
    EXPECT_EQ(guard.memory, nullptr);
    EXPECT_FALSE(guard.opened);
    // Closed: another open succeeds.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    // Close() is not called this time: the end of the scope has to release the clipboard, which
    // the open after it checks.
    guard.opened = true;
  }
  EXPECT_TRUE(::OpenClipboard(nullptr));
  ::CloseClipboard();

  const base::clipboard::ClipboardException error("OpenClipboard failed", 5);
  // Exceptions may be copied on their way to a handler, so text and code must survive a copy.
  const base::clipboard::ClipboardException copy = error;
  EXPECT_STREQ(copy.what(), "OpenClipboard failed");
  EXPECT_EQ(copy.code(), 5);
}
