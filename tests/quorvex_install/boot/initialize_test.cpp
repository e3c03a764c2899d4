// Start-up steps that can be run alone, in a temporary folder of their own.
#include "boot/initialize.h"

#include "platform/client_paths.h"
#include "support/test_support.h"
#include "support/unix_link.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The temporary folder is the user's: whatever is planted in
// install-resources, emptying it removes only what lies in it.
TEST(ClearInstallResources, RemovesTheFolderButNothingALinkInItLeadsTo) {
  testsupport::TempDir temp;
  testsupport::ScopedEnvironment environment;
  environment.Set(L"TMP", temp.path().wstring() + L"\\");
  environment.Set(L"TEMP", temp.path().wstring() + L"\\");
  const fs::path resources = temp / "Morvath" / "Quorvex" / "install-resources";
  testsupport::WriteFile(resources / "7za.dll", "library");
  testsupport::WriteFile(resources / "1_Quorvex" / "carousel_0.png", "image");
  testsupport::WriteFile(temp / "elsewhere" / "keep.dat", "keep");
  const testsupport::UnixLink planted(resources / "planted", temp / "elsewhere");
  ASSERT_TRUE(planted.made());

  ClearInstallResources();
  EXPECT_EQ(testsupport::ReadFile(temp / "elsewhere" / "keep.dat"), "keep");
  EXPECT_FALSE(fs::exists(resources / "7za.dll"));
  EXPECT_FALSE(fs::exists(resources / "1_Quorvex"));
}

}  // namespace
