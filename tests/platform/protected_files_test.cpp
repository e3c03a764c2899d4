#include "platform/protected_files.h"

#include "support/folder_acl.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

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
