#include "platform/system_library.h"

#include "support/planted_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

// A library named without a folder comes from the system folder only,
// whatever else the search path of the process holds.
TEST(SystemLibrary, ANameComesFromTheSystemFolderOnly) {
  testsupport::PlantedSearchFolder planted;
  struct Case {
    const wchar_t* name;
    bool in_system_folder;
  } cases[] = {
      {L"Msftedit.dll", true},
      {L"PROPSYS.DLL", true},
      {L"nvapi64.dll", false},  // no NVIDIA driver here
      {L"planted_only.dll", false},
  };
  for (const Case& c : cases) {
    const std::string name = std::filesystem::path(c.name).string();
    planted.Plant(c.name);
    EXPECT_EQ(platform::LoadSystemLibrary(c.name) != nullptr, c.in_system_folder) << name;
    EXPECT_FALSE(planted.Loaded(c.name)) << name;
  }
}

TEST(SystemLibrary, AFullPathLoadsThatFile) {
  testsupport::TempDir dir;
  const std::filesystem::path library = testsupport::Plant(dir.path(), L"named_by_path.dll");
  EXPECT_NE(platform::LoadSystemLibrary(library.c_str()), nullptr);
  EXPECT_TRUE(testsupport::PlantedWasUsed(library));
  EXPECT_EQ(platform::LoadSystemLibrary(L""), nullptr);
  EXPECT_EQ(platform::LoadSystemLibrary(nullptr), nullptr);
}
