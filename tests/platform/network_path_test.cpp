// Where a folder lies: on this machine, or on a share another machine serves.
#include "platform/network_path.h"

#include "fake_disk_system.h"
#include "platform/encoding.h"
#include "platform/protected_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(NetworkPath, UncNamesAndNetworkDrivesLieOnTheNetwork) {
  FakeDiskSystem disks;
  disks.drives[L'C'] = FakeDrive{};
  disks.drives[L'E'] = FakeDrive{DRIVE_REMOVABLE};
  disks.drives[L'N'] = FakeDrive{DRIVE_REMOTE};
  struct Case {
    const wchar_t* path;
    bool network;
  };
  const Case cases[] = {
      {L"C:\\Data\\Component", false},
      {L"c:/Data/Component", false},
      {L"\\\\?\\C:\\Data", false},
      {L"E:\\Downloads", false},
      {L"Downloads", false},  // the tests' current folder is on C:
      {L"N:\\Downloads", true},
      {L"n:/Downloads", true},
      {L"N:Downloads", true},
      {L"\\\\?\\N:\\Downloads", true},
      {L"\\\\server\\share\\Downloads", true},
      {L"//server/share/Downloads", true},
      {L"\\\\?\\UNC\\server\\share", true},
      {L"\\\\?\\unc\\server\\share", true},
      {L"\\\\.\\UNC\\server\\share", true},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsNetworkPath(c.path, disks), c.network) << WideToUtf8(c.path);
}

// Wine makes no share a handle can point to (a UNC name leads into the
// prefix): only where a local handle points is seen here.
TEST(NetworkPath, AHeldLocalFolderIsLocal) {
  testsupport::TempDir dir;
  const platform::ScopedHandle held = platform::HoldFolder(dir.path().wstring());
  ASSERT_TRUE(held.IsValid());
  EXPECT_FALSE(platform::IsNetworkHandle(held.Get()));
}

}  // namespace
