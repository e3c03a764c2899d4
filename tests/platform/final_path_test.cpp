#include "platform/final_path.h"

#include "platform/scoped_handle.h"
#include "support/test_support.h"
#include "support/unix_link.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

platform::ScopedHandle Open(const fs::path& path) {
  return platform::ScopedHandle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                              nullptr));
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(::towupper(c));
  return text;
}

// The spellings of one path that name the same place are no difference.
TEST(FinalPath, SpellingsOfTheSamePathAreNoDifference) {
  testsupport::TempDir root;
  const fs::path file = root / "Engine" / "Setup.exe";
  testsupport::WriteFile(file, "setup");
  const platform::ScopedHandle handle = Open(file);
  ASSERT_TRUE(handle);
  const platform::ScopedHandle folder = Open(root / "Engine");
  ASSERT_TRUE(folder);

  EXPECT_EQ(platform::FinalPathOf(handle.Get()).rfind(L"\\\\?\\", 0), std::wstring::npos);
  EXPECT_EQ(_wcsicmp(platform::FinalPathOf(handle.Get()).c_str(), file.c_str()), 0);
  for (const std::wstring& spelling :
       {file.wstring(), Upper(file.wstring()), fs::path(file).make_preferred().generic_wstring(),
        (root / "Engine" / "." / "Setup.exe").wstring(), L"\\\\?\\" + file.wstring()}) {
    EXPECT_FALSE(platform::FinalPathDiffers(handle.Get(), spelling)) << spelling;
  }
  EXPECT_FALSE(platform::FinalPathDiffers(folder.Get(), (root / "Engine").wstring() + L"\\"));
  EXPECT_TRUE(platform::FinalPathDiffers(handle.Get(), (root / "Engine" / "Other.exe").wstring()));
  EXPECT_TRUE(platform::FinalPathDiffers(handle.Get(), L""));
  EXPECT_TRUE(platform::FinalPathDiffers(INVALID_HANDLE_VALUE, file.wstring()));
  EXPECT_EQ(platform::FinalPathOf(nullptr), L"");

  // A folder on no drive letter (under Wine the build folder, a host folder
  // reached through a link in the prefix) keeps the form that opens it.
  const platform::ScopedHandle program_dir = Open(testsupport::ProgramDir());
  ASSERT_TRUE(program_dir);
  const std::wstring final_dir = platform::FinalPathOf(program_dir.Get());
  ASSERT_GT(final_dir.size(), 3u);
  EXPECT_TRUE(final_dir[1] == L':' || final_dir.rfind(L"\\\\", 0) == 0) << final_dir;
  EXPECT_TRUE(Open(final_dir)) << final_dir;
}

// A handle opened through a link leads to the link's target, and says so:
// a folder link on the way, and a link to the file itself.
TEST(FinalPath, LinkOnTheWayIsADifference) {
  testsupport::TempDir root;
  testsupport::WriteFile(root / "elsewhere" / "Setup.exe", "other");
  fs::create_directories(root / "Component");
  const testsupport::UnixLink folder_link(root / "Component" / "Engine", root / "elsewhere");
  ASSERT_TRUE(folder_link.made());
  const testsupport::UnixLink file_link(root / "Setup.exe", root / "elsewhere" / "Setup.exe");
  ASSERT_TRUE(file_link.made());

  for (const fs::path& asked : {root / "Component" / "Engine" / "Setup.exe", root / "Setup.exe"}) {
    SCOPED_TRACE(asked.wstring());
    const platform::ScopedHandle handle = Open(asked);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(platform::FinalPathDiffers(handle.Get(), asked.wstring()));
    EXPECT_FALSE(
        platform::FinalPathDiffers(handle.Get(), (root / "elsewhere" / "Setup.exe").wstring()));
  }
}

}  // namespace
