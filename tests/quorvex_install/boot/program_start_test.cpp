// The installer's start-up code: the library search is limited to the system
// folder before anything of the program runs (see dll_search_probe_main.cpp).
#include "support/planted_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(ProgramStart, LibrarySearchIsTheSystemFolderBeforeAnyStaticInitialiser) {
  testsupport::TempDir folder;
  const fs::path probe = folder / "dll_search_probe.exe";
  fs::copy_file(testsupport::ProgramDir() / "dll_search_probe.exe", probe);
  const fs::path planted = testsupport::Plant(folder.path(), L"probe_planted.dll");
  EXPECT_EQ(testsupport::RunProcess(L"\"" + probe.wstring() + L"\""), 0);
  EXPECT_FALSE(testsupport::PlantedWasUsed(planted));
}
