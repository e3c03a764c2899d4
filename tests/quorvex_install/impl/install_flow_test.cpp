// The install variant end to end against the loopback file server: archives
// made by 7zz, the stand-in setup program, the real registry and 7-Zip.
#include "config/global_config.h"
#include "impl/install.h"
#include "impl/publish_install_status.h"
#include "impl/reinstall.h"
#include "platform/client_paths.h"
#include "platform/registry.h"
#include "support/test_support.h"
#include "wrapper/install_silent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class RecordingFrontEnd : public InstallWrapper {
 public:
  void PostInstallEvent(const InstallEvent& event) override { OnInstallEvent(event); }
  void PostAppState(const AppInstallState&) override {}
  void OnInstallEvent(const InstallEvent& event) override {
    std::lock_guard lock(mutex);
    if (event.kind != 3) kinds.push_back(event.kind);
  }
  void OnAppState(const AppInstallState&) override {}
  void Exec() override {}
  std::vector<int32_t> Kinds() {
    std::lock_guard lock(mutex);
    return kinds;
  }

 private:
  std::mutex mutex;
  std::vector<int32_t> kinds;
};

class FakeSource : public flow::ClientUpdateSource {
 public:
  explicit FakeSource(flow::ClientUpdateInfo answer) : info(std::move(answer)) {}
  std::optional<flow::ClientUpdateInfo> Request() override { return info; }
  std::optional<flow::ClientUpdateInfo> GetCached(std::optional<uint64_t>) override {
    return std::nullopt;
  }
  void SetCached(std::optional<uint64_t>, const flow::ClientUpdateInfo&) override {}
  void DeleteCached(std::optional<uint64_t>) override {}
  void MarkOemChannel(const std::string&) override {}
  HttpResult HttpDownloadFile(const std::string&, const std::wstring&,
                              const std::function<void(double)>&) override {
    return {12029, 0};
  }
  void QueryStopDownload(std::optional<uint64_t>) override {}
  flow::ClientUpdateInfo info;
};

std::mutex g_statuses_mutex;
std::vector<std::string> g_statuses;

const std::wstring kProductKey = L"SOFTWARE\\Morvath\\Quorvex";
const std::wstring kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex";

void ClearProductRegistry() {
  RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, kProductKey);
  RegDeleteTreeRecursive(HKEY_CURRENT_USER, kProductKey);
  RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, kUninstallKey);
}

class InstallFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearProductRegistry();
    ClientPaths::Instance().Init(L"Quorvex");
    GlobalConfig& config = *g_global_config;
    config.install_dir = (root_ / "Install").wstring();
    config.data_dir = (root_ / "Data").wstring();
    config.component_dir = (root_ / "Data" / "Component").wstring();
    config.engine_type = 1;
    config.install_action = 0;
    config.install_config.create_desktop_link = 0;
    config.install_config.create_start_menu_link = 0;
    config.install_config.pullup_type = 0;
    SetInstallStateSinks({[](const json& doc) {
                            std::lock_guard lock(g_statuses_mutex);
                            g_statuses.push_back(doc["status"].get<std::string>());
                          },
                          {}});
    manifest_ = json::parse(testsupport::ReadFile(testsupport::FixturesDir() / "install" /
                                                  "manifest.json"));
  }
  void TearDown() override { ClearProductRegistry(); }

  flow::Component ComponentOf(const json& entry, int port) const {
    flow::Component c;
    c.name = entry["name"];
    c.type = entry["type"];
    c.size = entry["size"];
    c.md5 = entry["md5"];
    c.version = "1.0";
    c.url = "http://127.0.0.1:" + std::to_string(port) + "/files/" + c.name + ".7z";
    return c;
  }

  flow::ClientUpdateInfo Answer(int port) const {
    flow::ClientUpdateInfo info;
    info.version = "9.1.0";
    info.exp_id = "exp7";
    for (const auto& entry : manifest_["components"]) info.components.push_back(ComponentOf(entry, port));
    return info;
  }

  int32_t RunInstall(std::shared_ptr<RecordingFrontEnd>& front_end, flow::ClientUpdateInfo info) {
    front_end = std::make_shared<RecordingFrontEnd>();
    Install install(front_end, std::make_unique<FakeSource>(std::move(info)));
    return install.Run();
  }

  fs::path ComponentFolder(const std::string& name) const {
    return root_ / "Data" / "Component" / name;
  }

  testsupport::TempDir root_;
  json manifest_;
  int port_ = testsupport::ServerPort("install_files");
};

TEST_F(InstallFlow, FreshInstallLandsComponentsRegistryAndEventsThenReusesArchives) {
  std::shared_ptr<RecordingFrontEnd> front_end;
  ASSERT_EQ(RunInstall(front_end, Answer(port_)), 0);
  EXPECT_EQ(front_end->Kinds(), (std::vector<int32_t>{1, 5, 6, 6, 6, 7, 8}));
  for (const auto& entry : manifest_["components"]) {
    const fs::path folder = ComponentFolder(entry["name"]);
    EXPECT_EQ(testsupport::ReadFile(folder / "setup_args.txt"),
              "--install \"1\" --no-create-desktop-link \"1\" --no-create-start-menu-link \"1\" \n")
        << entry["name"];
  }
  EXPECT_TRUE(fs::exists(ComponentFolder("Application") / "resources" / "icon" / "apk.ico"));
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L""),
            g_global_config->install_dir);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kProductKey, L"Version", L""), L"9.1.0");
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, kProductKey, L"ClientType", -1), 0);
  EXPECT_EQ(RegReadQword(HKEY_CURRENT_USER, kProductKey + L"\\Quorvex", L"BrandCode", -1), 0);
  const std::wstring app = ClientPaths::Instance().GetComponentDir(ComponentKind::kApplication);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString", L""),
            L"\"" + app + L"\\Uninstall.exe\" --oem-uninstall=0");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion", L""), L"9.1.0");
  EXPECT_EQ(RegReadString(HKEY_CLASSES_ROOT, L"Quorvex\\shell\\open\\command", L"", L"").empty(),
            false);
  const std::wstring store = ClientPaths::Instance().GetStoreSettingsKey();
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, store, L"QuorvexAutoStartSwitch", -1), 1);
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, store, L"AppStoreAutoStartSwitch", -1), 1);
  {
    std::lock_guard lock(g_statuses_mutex);
    ASSERT_FALSE(g_statuses.empty());
    EXPECT_EQ(g_statuses.front(), "INIT");
    EXPECT_EQ(g_statuses.back(), "Installed");
  }

  // A second run finds every archive by its digest: nothing is fetched (the
  // answer points at a closed port).
  std::shared_ptr<RecordingFrontEnd> again;
  EXPECT_EQ(RunInstall(again, Answer(1)), 0);
  EXPECT_EQ(again->Kinds().back(), 8);
}

TEST_F(InstallFlow, DigestMismatchAfterDownloadEndsWithCode7AndRollsBackTheFirstInstall) {
  auto info = Answer(port_);
  info.components[0].md5 = "00000000000000000000000000000000";
  std::shared_ptr<RecordingFrontEnd> front_end;
  EXPECT_EQ(RunInstall(front_end, info), 7);
  EXPECT_EQ(front_end->Kinds().back(), 100);
  const FailureDetails failure = g_global_config->GetFailureDetails();
  EXPECT_EQ(failure.error_message, info.components[0].url);
  EXPECT_EQ(failure.error_message_1, manifest_["components"][0]["md5"].get<std::string>());
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L"none"), L"none");
}

TEST_F(InstallFlow, ComponentNameThatLeavesTheFolderIsABadAnswer) {
  testsupport::WriteFile(root_ / "Data" / "keep.txt", "keep");
  for (const char* bad : {"..", "a\\..\\..\\x", ""}) {
    g_global_config->exit_code = 0;
    auto info = Answer(port_);
    info.components[1].name = bad;
    std::shared_ptr<RecordingFrontEnd> front_end;
    EXPECT_EQ(RunInstall(front_end, info), 6) << bad;
  }
  EXPECT_TRUE(fs::exists(root_ / "Data" / "keep.txt"));
}

TEST_F(InstallFlow, FailingSetupEndsWithCode3AndItsExitCode) {
  auto info = Answer(port_);
  info.components.push_back(ComponentOf(manifest_["failing"], port_));
  std::shared_ptr<RecordingFrontEnd> front_end;
  EXPECT_EQ(RunInstall(front_end, info), 3);
  const FailureDetails failure = g_global_config->GetFailureDetails();
  EXPECT_EQ(failure.detail_codes[0], 1);
  EXPECT_EQ(failure.current_component, "BadSetup");
  EXPECT_EQ(front_end->Kinds().back(), 100);
  // A first install that failed leaves no registration behind.
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L"none"), L"none");
}

TEST_F(InstallFlow, StopDuringTheDownloadCancelsWithCode102) {
  flow::ClientUpdateInfo info = Answer(port_);
  info.components.resize(1);
  info.components[0].size = 20'000'000;
  info.components[0].url = "http://127.0.0.1:" + std::to_string(port_) +
                           "/f/20000000/slow.bin?throttle=400000";
  auto front_end = std::make_shared<RecordingFrontEnd>();
  front_end->SetImpl(std::make_unique<Install>(front_end, std::make_unique<FakeSource>(info)));
  Install* install = static_cast<Install*>(front_end->impl_ptr());
  std::atomic<int32_t> result{-1};
  std::thread task([&] { result = install->Run(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto started = std::chrono::steady_clock::now();
  install->Stop();
  task.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_EQ(result, 102);
  EXPECT_EQ(front_end->Kinds().back(), 101);
}

TEST_F(InstallFlow, SilentFrontEndRunsTheInstallAndEndsWithItsCode) {
  auto info = Answer(port_);
  info.components.push_back(ComponentOf(manifest_["failing"], port_));
  auto front_end = std::make_shared<InstallSilent>();
  front_end->SetImpl(std::make_unique<Install>(front_end, std::make_unique<FakeSource>(info)));
  front_end->Exec();
  EXPECT_EQ(g_global_config->exit_code, 3);
}

// An installed client as a previous install leaves it: version, programs
// and brand code. Brand code 10 without the store UI library asks for the
// switch to the normal mode.
class PreparedInstallation : public InstallFlow {
 protected:
  void Prepare(int64_t brand_code) {
    RegWriteString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", g_global_config->install_dir);
    RegWriteString(HKEY_CURRENT_USER, kProductKey + L"\\Quorvex", L"Version", L"5.0.0.1");
    RegWriteQword(HKEY_CURRENT_USER, kProductKey + L"\\Quorvex", L"BrandCode", brand_code);
    app_ = root_ / "Install" / "Application" / "5.0.0.1";
    testsupport::WriteFile(app_ / "QuorvexStore.exe", "store");
    testsupport::WriteFile(app_ / "Quorvex.exe", "client");
    ASSERT_TRUE(g_global_config->IsInstalled());
  }
  fs::path app_;
};

TEST_F(PreparedInstallation, FailedUpdateLeavesTheWorkingRegistrationAlone) {
  Prepare(0);
  ASSERT_FALSE(g_global_config->IsReinstall());
  auto info = Answer(port_);
  info.components.push_back(ComponentOf(manifest_["failing"], port_));
  std::shared_ptr<RecordingFrontEnd> front_end;
  EXPECT_EQ(RunInstall(front_end, info), 3);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L"none"),
            g_global_config->install_dir);
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kProductKey + L"\\Quorvex", L"Version", L""),
            L"5.0.0.1");
}

TEST_F(PreparedInstallation, SwitchToNormalModeRestoresTheStoreLibraryAndTellsTheStore) {
  Prepare(10);
  ASSERT_TRUE(g_global_config->IsReinstall());
  g_global_config->install_config.pullup_type = 2;
  testsupport::WriteFile(store_ui::support::GetStoreUiBackupPath(), "store ui");
  std::vector<json> sent;
  SetReinstallMessengers({[&](const json& options) { sent.push_back(options); }, {}});
  auto front_end = std::make_shared<RecordingFrontEnd>();
  Reinstall reinstall(front_end);
  EXPECT_EQ(reinstall.Run(), 0);
  EXPECT_EQ(front_end->Kinds(), (std::vector<int32_t>{1, 5, 7, 8}));
  EXPECT_EQ(testsupport::ReadFile(app_ / "store_ui_dll.dll"), "store ui");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].dump(), R"({"show_main_window":false,"show_tray":true})");
  EXPECT_FALSE(RegReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString", L"").empty());
}

TEST_F(PreparedInstallation, FailedSwitchEndsWithCode9AndKeepsTheInstallation) {
  Prepare(10);
  fs::remove(store_ui::support::GetStoreUiBackupPath());
  auto front_end = std::make_shared<RecordingFrontEnd>();
  Reinstall reinstall(front_end);
  reinstall.restore_interval_ms = 10;
  EXPECT_EQ(reinstall.Run(), 9);
  EXPECT_EQ(front_end->Kinds().back(), 100);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L"none"),
            g_global_config->install_dir);
}

// The shell finds a bare program name in the working folder first: a
// "regsvr32.exe" planted there must never run in the elevated installer.
TEST(ShellExtensions, Regsvr32RunsFromTheSystemFolder) {
  testsupport::TempDir dir;
  const fs::path planted = dir / L"regsvr32.exe";
  fs::copy_file(testsupport::ProgramDir() / L"standin_installer.exe", planted);
  wchar_t old[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, old);
  ASSERT_TRUE(::SetCurrentDirectoryW(dir.path().c_str()));
  const bool registered = RegisterShellExtensions();
  ::SetCurrentDirectoryW(old);
  // The stand-in records its command line before it exits, and the
  // registration waits for the program it starts.
  EXPECT_FALSE(fs::exists(dir / L"regsvr32.exe.cmdline"));
  EXPECT_FALSE(registered);  // the system's regsvr32 finds no extension library to register
}

TEST(ReinstallOptions, WindowOptionsFollowThePullUpType) {
  struct Case {
    int32_t pullup;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{1, R"({"show_main_window":true,"show_tray":true})"},
                                         {2, R"({"show_main_window":false,"show_tray":true})"},
                                         {3, R"({"show_main_window":false,"show_tray":false})"}}) {
    g_global_config->install_config.pullup_type = c.pullup;
    Reinstall reinstall{std::weak_ptr<IInstallNotify>()};
    EXPECT_EQ(json(reinstall.OptionsFromConfig().window).dump(), c.text) << c.pullup;
  }
}

}  // namespace
