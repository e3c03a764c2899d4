// The installer runs elevated from a folder its user can write (Downloads):
// whatever another program of that user puts beside it must be neither
// loaded nor run. Libraries named after what it imports or loads by name, the
// maker's id library and the client's assistant program are planted beside a
// copy of the real program; a whole install then runs as usual.
#include "installer_harness.h"
#include "support/planted_files.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class InstallerPlantedFilesE2e : public e2e::InstallerTest {};

TEST_F(InstallerPlantedFilesE2e, NothingBesideTheElevatedInstallerIsLoadedOrRun) {
  const std::vector<std::wstring> planted = {
      // Imported libraries that are not KnownDLLs (Wine itself takes the
      // planted wlanapi and wevtapi, and prefers its own for the others).
      L"WINHTTP.dll", L"wlanapi.dll", L"wevtapi.dll", L"CRYPT32.dll", L"WINTRUST.dll",
      L"Secur32.dll", L"bcrypt.dll", L"COMCTL32.dll",
      // Libraries loaded by name while it runs.
      L"msimg32.dll", L"Msftedit.dll", L"PROPSYS.DLL", L"nvapi64.dll", L"netapi32.dll",
      // The maker's id library and the client's assistant program, which the
      // unelevated program takes from beside itself.
      L"ostra.dll", L"QuorvexAssistant.exe"};
  testsupport::TempDir sources;
  for (const auto& name : planted) {
    options_.beside_program.emplace_back(testsupport::Plant(sources.path(), name), name);
  }
  services_.ServeClient(services_.SampleClient());

  e2e::InstallerProcess installer(options_);
  ASSERT_TRUE(installer.started());
  const int exit_code = installer.Wait(options_.timeout);
  const fs::path folder = installer.program().parent_path();
  for (const auto& name : planted) {
    EXPECT_FALSE(testsupport::PlantedWasUsed(folder / name)) << fs::path(name).string();
  }
  EXPECT_EQ(exit_code, 0) << installer.LogSoFar();
  EXPECT_THAT(installer.LogSoFar(), ::testing::HasSubstr("install comps success"));
}

}  // namespace
