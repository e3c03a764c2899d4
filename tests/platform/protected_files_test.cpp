#include "platform/protected_files.h"

#include "support/folder_acl.h"
#include "platform/file_tree.h"
#include "support/test_support.h"
#include "support/unix_link.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testsupport::kAdministratorsSid;
using testsupport::kSystemSid;
using testsupport::kUsersSid;

constexpr BYTE kInheritedByAll = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// The security the installer gives its folders, read back from the built
// descriptor: exactly the three entries, nothing taken over from the parent.
TEST(ProtectedFiles, FolderSecurityGrantsUsersOnlyReadAndExecute) {
  platform::ProtectedFolderSecurity security;
  ASSERT_EQ(security.error(), 0u);
  ASSERT_EQ(security.attributes()->lpSecurityDescriptor, security.descriptor());
  EXPECT_FALSE(security.attributes()->bInheritHandle);
  const testsupport::FileAcl acl = testsupport::ReadDescriptorAcl(security.descriptor());
  ASSERT_TRUE(acl.read);
  EXPECT_TRUE(acl.protected_dacl);
  EXPECT_EQ(acl.owner, kAdministratorsSid);
  EXPECT_EQ(acl.deny_entries, 0);
  ASSERT_EQ(acl.allowed.size(), 3u);
  ASSERT_EQ(acl.allowed.count(kSystemSid), 1u);
  ASSERT_EQ(acl.allowed.count(kAdministratorsSid), 1u);
  ASSERT_EQ(acl.allowed.count(kUsersSid), 1u);
  EXPECT_EQ(acl.allowed.at(kSystemSid).mask, static_cast<DWORD>(FILE_ALL_ACCESS));
  EXPECT_EQ(acl.allowed.at(kAdministratorsSid).mask, static_cast<DWORD>(FILE_ALL_ACCESS));
  EXPECT_EQ(acl.allowed.at(kUsersSid).mask,
            static_cast<DWORD>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE));
  for (const auto& [sid, entry] : acl.allowed) {
    EXPECT_EQ(entry.flags & kInheritedByAll, kInheritedByAll) << sid;
  }
  EXPECT_TRUE(testsupport::OnlyAdministratorsMayWrite(acl));
  EXPECT_TRUE(testsupport::OrdinaryUsersMayOnlyRead(acl));
}

// Read back from the system (Wine reports what the Unix mode bits of the
// folder allow, see OrdinaryUsersMayOnlyRead): a folder made here never gives
// ordinary users more than reading; one that was already there keeps its
// list unless asked otherwise, as a download folder the user named does.
TEST(ProtectedFiles, CreatedFolderIsBornProtectedAndAnExistingOneOnlyWhenAsked) {
  testsupport::TempDir root;
  const fs::path folder = root / "Data" / "Component";
  ASSERT_EQ(platform::CreateProtectedFolder((folder / "").wstring(), false), 0u);
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(testsupport::OrdinaryUsersMayOnlyRead(testsupport::ReadFileAcl(folder.wstring())));

  const fs::path existing = root / "Downloads";
  fs::create_directories(existing);
  const testsupport::FileAcl before = testsupport::ReadFileAcl(existing.wstring());
  ASSERT_TRUE(before.read);
  ASSERT_EQ(platform::CreateProtectedFolder(existing.wstring(), false), 0u);
  EXPECT_TRUE(testsupport::SameAcl(testsupport::ReadFileAcl(existing.wstring()), before));
  // Wine takes the new list without keeping it; Windows keeps it.
  EXPECT_EQ(platform::CreateProtectedFolder(existing.wstring(), true), 0u);
  EXPECT_EQ(platform::ProtectFolder((root / "none").wstring()),
            static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
}

TEST(ProtectedFiles, HeldFileRefusesWritersRenameAndRemovalButNotReaders) {
  testsupport::TempDir root;
  const fs::path file = root / "Engine.7z";
  testsupport::WriteFile(file, "archive");
  auto open_for = [&](DWORD access) {
    return platform::ScopedHandle(::CreateFileW(file.c_str(), access,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
  };
  {
    platform::ScopedHandle held = platform::OpenFileDenyingWriters(file.wstring());
    ASSERT_TRUE(held);
    EXPECT_FALSE(open_for(GENERIC_WRITE));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(::DeleteFileW(file.c_str()));
    EXPECT_FALSE(::MoveFileExW(file.c_str(), (root / "moved.7z").c_str(), 0));
    // The extractor opens it again for reading.
    platform::ScopedHandle reader(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(reader);
  }
  EXPECT_TRUE(open_for(GENERIC_WRITE));
  EXPECT_EQ(testsupport::ReadFile(file), "archive");
}

TEST(ProtectedFiles, HeldFolderCannotBeRenamedOrRemovedButTakesNewFiles) {
  testsupport::TempDir root;
  const fs::path folder = root / "Downloads";
  fs::create_directories(folder);
  {
    platform::ScopedHandle held = platform::HoldFolder(folder.wstring());
    ASSERT_TRUE(held);
    EXPECT_FALSE(::MoveFileExW(folder.c_str(), (root / "moved").c_str(), 0));
    EXPECT_FALSE(::RemoveDirectoryW(folder.c_str()));
    testsupport::WriteFile(folder / "Engine.7z", "archive");
    EXPECT_TRUE(::DeleteFileW((folder / "Engine.7z").c_str()));
  }
  EXPECT_TRUE(::MoveFileExW(folder.c_str(), (root / "moved").c_str(), 0));
  EXPECT_FALSE(platform::HoldFolder((root / "none").wstring()));
}

// Made and held in one step: never an existing folder, and held from the
// moment it exists, with the security it was given.
TEST(ProtectedFiles, FolderCreatedHeldIsNewAndCannotBeRenamed) {
  testsupport::TempDir root;
  const fs::path folder = root / "update";
  platform::ProtectedFolderSecurity security;
  ASSERT_EQ(security.error(), 0u);
  {
    platform::ScopedHandle held = platform::CreateHeldFolder(folder.wstring(), security.attributes());
    ASSERT_TRUE(held);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(::MoveFileExW(folder.c_str(), (root / "moved").c_str(), 0));
    EXPECT_FALSE(::RemoveDirectoryW(folder.c_str()));
    testsupport::WriteFile(folder / "installer.exe", "program");
    EXPECT_TRUE(::DeleteFileW((folder / "installer.exe").c_str()));

    EXPECT_FALSE(platform::CreateHeldFolder(folder.wstring(), nullptr));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  }
  EXPECT_TRUE(::MoveFileExW(folder.c_str(), (root / "moved").c_str(), 0));
  EXPECT_FALSE(platform::CreateHeldFolder((root / "none" / "deeper").wstring(), nullptr));
}

TEST(ProtectedFiles, MissingFileIsNotHeld) {
  testsupport::TempDir root;
  EXPECT_FALSE(platform::OpenFileDenyingWriters((root / "none.7z").wstring()));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace

namespace {

// A folder that the client writes as the user keeps the same list, with
// Users also allowed to change what is in it.
TEST(ProtectedFiles, UsersMayModifyOnlyAFolderMadeForIt) {
  platform::ProtectedFolderSecurity security(platform::UsersAccess::kModify);
  ASSERT_EQ(security.error(), 0u);
  const testsupport::FileAcl acl = testsupport::ReadDescriptorAcl(security.descriptor());
  ASSERT_TRUE(acl.read);
  EXPECT_TRUE(acl.protected_dacl);
  EXPECT_EQ(acl.owner, kAdministratorsSid);
  ASSERT_EQ(acl.allowed.size(), 3u);
  EXPECT_EQ(acl.allowed.at(kUsersSid).mask,
            static_cast<DWORD>(FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE |
                               DELETE));
  EXPECT_EQ(acl.allowed.at(kAdministratorsSid).mask, static_cast<DWORD>(FILE_ALL_ACCESS));
  EXPECT_EQ(acl.allowed.at(kUsersSid).flags & kInheritedByAll, kInheritedByAll);
}

// An existing folder is taken for the installer's own only when it is a
// real folder of SYSTEM, Administrators or TrustedInstaller (or of whoever
// owns what this process makes: under Wine, which keeps no owners, everyone).
// Owners Wine cannot show come through the probe.
TEST(ProtectedFiles, ExistingFolderIsTrustedOnlyAsARealFolderOfTheAdministrators) {
  testsupport::TempDir root;
  fs::create_directories(root / "made");
  fs::create_directories(root / "target");
  testsupport::WriteFile(root / "file", "x");
  const testsupport::UnixLink link(root / "link", root / "target");
  ASSERT_TRUE(link.made());
  std::wstring owner;
  EXPECT_EQ(platform::CheckFolderTrust((root / "none").wstring()), platform::FolderTrust::kAbsent);
  EXPECT_EQ(platform::CheckFolderTrust((root / "made").wstring(), &owner),
            platform::FolderTrust::kTrusted);
  EXPECT_FALSE(owner.empty());
  EXPECT_EQ(platform::CheckFolderTrust(link.path().wstring()), platform::FolderTrust::kLink);
  EXPECT_EQ(platform::CheckFolderTrust((root / "file").wstring()),
            platform::FolderTrust::kNotAFolder);

  struct Case {
    std::wstring reported;
    platform::FolderTrust trust;
  };
  const Case cases[] = {
      {L"S-1-5-21-1004336348-1177238915-682003330-1001", platform::FolderTrust::kForeignOwner},
      {L"S-1-5-11", platform::FolderTrust::kForeignOwner},  // Authenticated Users
      {L"S-1-5-32-545", platform::FolderTrust::kForeignOwner},  // Users
      {kAdministratorsSid, platform::FolderTrust::kTrusted},
      {kSystemSid, platform::FolderTrust::kTrusted},
      {L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
       platform::FolderTrust::kTrusted},
      {L"", platform::FolderTrust::kUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    platform::SetFolderOwnerProbeForTesting(
        [&](const std::wstring&) { return std::optional<std::wstring>(c.reported); });
    owner.clear();
    EXPECT_EQ(platform::CheckFolderTrust((root / "made").wstring(), &owner), c.trust);
    EXPECT_EQ(owner, c.reported);
  }
  // Paths the probe does not answer for are read from the file system.
  platform::SetFolderOwnerProbeForTesting([](const std::wstring&) { return std::nullopt; });
  EXPECT_EQ(platform::CheckFolderTrust((root / "made").wstring()), platform::FolderTrust::kTrusted);
  platform::SetFolderOwnerProbeForTesting({});
  platform::SetReparsePointProbeForTesting(
      [&](const std::wstring& path) { return fs::path(path) == root / "made"; });
  EXPECT_EQ(platform::CheckFolderTrust((root / "made").wstring()), platform::FolderTrust::kLink);
  platform::SetReparsePointProbeForTesting({});
  EXPECT_EQ(platform::FolderTrustText(platform::FolderTrust::kForeignOwner, L"S-1-5-11"),
            "owned by S-1-5-11");
  EXPECT_EQ(platform::FolderTrustText(platform::FolderTrust::kLink, L""), "a link");
}

// What is started is held from the check on, and only as the file its path
// names; inside Program Files, which users cannot change, nothing is asked.
TEST(ProtectedFiles, ProgramIsHeldForItsStartOnlyWhereItsPathLeads) {
  testsupport::TempDir root;
  testsupport::WriteFile(root / "elsewhere" / "QuorvexStore.exe", "store");
  testsupport::WriteFile(root / "Application" / "QuorvexStore.exe", "store");
  const testsupport::UnixLink link(root / "Linked", root / "elsewhere");
  ASSERT_TRUE(link.made());

  platform::ScopedHandle held = platform::HoldExactFile((root / "Application" / "QuorvexStore.exe").wstring());
  ASSERT_TRUE(held);
  EXPECT_FALSE(platform::ScopedHandle(::CreateFileW(
      (root / "Application" / "QuorvexStore.exe").c_str(), GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr)));
  EXPECT_FALSE(platform::HoldExactFile((link.path() / "QuorvexStore.exe").wstring()));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(platform::kErrorStoppedOnLink));
  EXPECT_FALSE(platform::HoldExactFile((root / "none.exe").wstring()));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  EXPECT_TRUE(platform::HoldForStart((root / "Application" / "QuorvexStore.exe").wstring(), held));
  EXPECT_TRUE(held);
  EXPECT_FALSE(platform::HoldForStart((link.path() / "QuorvexStore.exe").wstring(), held));
  EXPECT_FALSE(held);

  wchar_t program_files[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, program_files)));
  const fs::path inside = fs::path(program_files) / "Morvath" / "Quorvex" / "Application";
  EXPECT_TRUE(platform::IsInsideProgramFiles(inside.wstring()));
  EXPECT_TRUE(platform::IsInsideProgramFiles(inside.generic_wstring()));
  EXPECT_FALSE(platform::IsInsideProgramFiles(program_files));
  EXPECT_FALSE(platform::IsInsideProgramFiles(std::wstring(program_files) + L" (x86)\\Quorvex"));
  EXPECT_FALSE(platform::IsInsideProgramFiles((fs::path(program_files) / ".." / "QuorvexData").wstring()));
  EXPECT_FALSE(platform::IsInsideProgramFiles(L"D:\\Program Files\\Morvath\\Quorvex"));
  EXPECT_FALSE(platform::IsInsideProgramFiles(root.path().wstring()));
  // Missing there, it is left to the start to fail.
  EXPECT_TRUE(platform::HoldForStart((inside / "none.exe").wstring(), held));
  EXPECT_FALSE(held);
}

}  // namespace
