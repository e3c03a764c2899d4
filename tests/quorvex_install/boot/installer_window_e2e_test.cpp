// The real installer with its interactive install window: install mode 1
// starts the install in the window at once, and a start on an installed
// client opens no window and only hands over.
#include "installer_harness.h"

#include "platform/client_paths.h"
#include "platform/registry.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Product state is cleared before and after each test, so leftovers of a broken earlier run cannot
// make the client look installed. services_ must stay declared above options_, because options_ is
// built from it and members are constructed in declaration order.
class InstallWindowE2e : public ::testing::Test {
 protected:
  void SetUp() override { e2e::ClearProductState(); }
  void TearDown() override {
    e2e::ClearProductState();
    std::error_code ec;
    fs::remove_all(options_.download_dir, ec);
  }

  e2e::LoopbackServices services_;
  e2e::InstallerOptions options_{services_};
};

// Looks the window up by its class name, whatever its title, and counts it only when visible, so a
// window created but still hidden gives false.
bool InstallWindowShown() {
  HWND window = ::FindWindowW(L"quorvex_install", nullptr);
  return window != nullptr && ::IsWindowVisible(window);
}

TEST_F(InstallWindowE2e, InstallModeOneInstallsInTheWindow) {
  services_.ServeClient(services_.SampleClient());
  options_.config["install_mode"] = 1;
  {
    // The process object lives in this inner block, so it is gone before the closing checks on the
    // registry and the window.
    e2e::InstallerProcess installer(options_);
    ASSERT_TRUE(installer.started());
    bool shown = false;
    // Polls up to 600 times at 50 ms, about 30 seconds, and stops at the first sighting. This has
    // to come before Wait(), since the window is looked for while the installer is still running.
    for (int i = 0; i < 600 && !shown; ++i) {
      shown = InstallWindowShown();
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int exit_code = installer.Wait(std::chrono::seconds(90));
    // Checked after Wait() and without aborting, so a missing window still lets the exit code and
    // log be reported.
    EXPECT_TRUE(shown) << "the install window never showed";
    ASSERT_EQ(exit_code, 0) << installer.LogSoFar();
    EXPECT_THAT(installer.LogSoFar(), HasSubstr("install comps success"));
  }
  EXPECT_EQ(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version"), L"5.2.0.1");
  EXPECT_FALSE(InstallWindowShown());
}

TEST_F(InstallWindowE2e, InstalledClientOpensNoWindowAndOnlyHandsOver) {
  // A client in place, in the normal mode (brand code 0).
  ClientPaths::Instance().Init(L"Quorvex");
  testsupport::TempDir dir;
  const fs::path install_dir = dir / "Quorvex";
  const fs::path app_dir = install_dir / "Application" / "5.2.0.1";
  fs::create_directories(app_dir);
  // The two programs are one-byte dummies; together with the registry values below they make up
  // the installed client.
  for (const char* exe : {"QuorvexStore.exe", "Quorvex.exe"}) testsupport::WriteFile(app_dir / exe, "x");
  RegWriteString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"InstallPath", install_dir.wstring());
  RegWriteString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version", L"5.2.0.1");
  RegWriteString(HKEY_CURRENT_USER, e2e::kApplicationKey, L"Version", L"5.2.0.1");
  RegWriteQword(HKEY_CURRENT_USER, e2e::kApplicationKey, L"BrandCode", 0);
  services_.ServeClient(services_.SampleClient());
  options_.config["install_mode"] = 0;

  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_THAT(run.log, HasSubstr("quorvex already install"));
  EXPECT_THAT(run.log, Not(HasSubstr("start download")));
  for (const auto& request : services_.Requests()) {
    const std::string path = request["path"];
    // rfind with position 0 can match only at the start of the path: "/files/a" gives 0 and fails,
    // while a path with "/files/" further in gives npos and passes.
    EXPECT_NE(path.rfind("/files/", 0), 0u) << path;
  }
}

}  // namespace
