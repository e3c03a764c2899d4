// The real installer program end to end under Wine, against the loopback
// services: what it installs, what it writes to the registry and how each
// failure ends. The install flow's own paths are shown in-process by
// tests/quorvex_install/impl; these cases are about the program as a whole.
#include "boot/loopback_services.h"
#include "installer_harness.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace fs = std::filesystem;

const std::wstring kInstallPath = L"C:\\Program Files\\Morvath\\Quorvex";
const std::wstring kAppDir = kInstallPath + L"\\Application";

class InstallerE2e : public ::testing::Test {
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

TEST(LoopbackServiceSettings, AcceptOnlyAPortWithASafePath) {
  struct Case {
    const char* value;
    std::optional<std::string> origin;
  } cases[] = {
      {"8080", "http://127.0.0.1:8080"},
      {"8080/t/ns-1", "http://127.0.0.1:8080/t/ns-1"},
      {"8080/t/ns/", "http://127.0.0.1:8080/t/ns"},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"65536", std::nullopt},
      {"evil.com:80", std::nullopt},
      {"80@evil.com", std::nullopt},
      {"8080/t/a?b", std::nullopt},
      {"8080/../x y", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoopbackServiceOrigin(c.value), c.origin) << c.value;
  }
}

TEST_F(InstallerE2e, FreshInstallRunsEverySetupAndWritesTheClientsRegistration) {
  struct Case {
    int auto_start_market;
    const char* setup_line;
    int64_t switches;
  } cases[] = {
      {1, "--install \"1\" --no-create-desktop-link \"1\" --no-create-start-menu-link \"1\" \n", 1},
      {0,
       "--install \"1\" --no-create-desktop-link \"1\" --no-create-service \"\" "
       "--no-create-start-menu-link \"1\" \n",
       0},
  };
  services_.ServeClient(services_.SampleClient());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.auto_start_market);
    e2e::ClearProductState();
    std::error_code ec;
    fs::remove_all(options_.download_dir, ec);
    options_.config["auto_start_market"] = c.auto_start_market;
    const e2e::InstallerResult run = e2e::RunInstaller(options_);
    ASSERT_EQ(run.exit_code, 0) << run.log;

    // Each component unpacked into its folder beside its archive, and its
    // setup run once with the fixed options.
    EXPECT_EQ(e2e::FolderEntries(options_.download_dir),
              (std::vector<std::string>{"Application", "Application.7z", "Engine", "Engine.7z",
                                        "Image", "Image.7z"}));
    for (const char* name : {"Application", "Engine", "Image"}) {
      EXPECT_EQ(testsupport::ReadFile(options_.download_dir / name / "setup_args.txt"),
                c.setup_line)
          << name;
    }
    for (const char* file : {"QuorvexLauncher.exe", "Uninstall.exe", "resources/icon/apk.ico"}) {
      EXPECT_TRUE(fs::exists(options_.download_dir / "Application" / file)) << file;
    }

    using e2e::RegQword;
    using e2e::RegString;
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"InstallPath"), kInstallPath);
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"QuorvexData"),
              L"C:\\QuorvexData");
    EXPECT_EQ(RegQword(HKEY_CURRENT_USER, e2e::kApplicationKey, L"BrandCode"), 0);
    // Engine and image both installed: the full client type.
    EXPECT_EQ(RegQword(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"ClientType"), 0);
    EXPECT_EQ(RegQword(HKEY_CURRENT_USER, e2e::kProductKey, L"ClientType"), 0);
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"ExperimentId"), L"e2e");
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version"), L"5.2.0.1");
    EXPECT_EQ(RegQword(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"ChannelId"), 2000);

    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, e2e::kUninstallKey, L"DisplayName"),
              L"MorvathPellory");
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, e2e::kUninstallKey, L"DisplayVersion"), L"5.2.0.1");
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, e2e::kUninstallKey, L"DisplayIcon"),
              kAppDir + L"\\Uninstall.exe");
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, e2e::kUninstallKey, L"UninstallString"),
              L"\"" + kAppDir + L"\\Uninstall.exe\" --oem-uninstall=0");
    EXPECT_TRUE(RegString(HKEY_LOCAL_MACHINE, e2e::kUninstallKey, L"Publisher").has_value());

    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, L"Quorvex", L""), L"Quorvex class");
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, L"Quorvex\\shell\\open\\command", L""),
              L"\"" + kAppDir + L"\\QuorvexLauncher.exe\" \"%1\"");

    EXPECT_EQ(RegQword(HKEY_LOCAL_MACHINE, e2e::kStoreSettingsKey, L"QuorvexAutoStartSwitch"),
              c.switches);
    EXPECT_EQ(RegQword(HKEY_LOCAL_MACHINE, e2e::kStoreSettingsKey, L"AppStoreAutoStartSwitch"),
              c.switches);

    EXPECT_THAT(run.log, HasSubstr("install comps success"));
    EXPECT_THAT(run.log, HasSubstr("NotifyComplete"));
  }
}

}  // namespace
