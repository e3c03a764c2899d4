// The install flow on the real IPC layer, with peer processes in the roles of
// the host application and the client store.
#include "boot/install_ipc.h"

#include "config/global_config.h"
#include "impl/install_notify.h"
#include "impl/publish_install_status.h"
#include "impl/reinstall.h"
#include "ipc/ipc_context.h"
#include "platform/client_paths.h"
#include "platform/registry.h"
#include "tool/launch_market.h"

#include "ipc_peer.h"
#include "support/product_registry_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Runs the installer's IPC endpoint inside the test process and trades messages with peers that
// are processes of their own. Incoming messages go from SendAsHost through the endpoint to the
// connected front end, which copies what it gets into static lists that the tests poll. Outgoing
// ones are recorded by a peer as JSON lines in the fixture's folder, and the tests read them back.
// Callbacks come on other threads, so the lists are touched only under the shared mutex. Nothing
// here clears them, so a test that counts entries relies on finding them empty.
class RecordingFrontEnd : public IInstallNotify {
 public:
  static inline std::mutex mutex;
  static inline std::vector<int32_t> codes;
  // Atomic because it is read without the mutex. It falls back to 0 only when the last strong
  // reference is gone, which shows whether the IPC side keeps one.
  static inline std::atomic<int> alive{0};
  static inline std::vector<std::string> apps;
  static inline std::vector<AppInstallState> app_states;
  static inline std::vector<std::string> protocols;

  RecordingFrontEnd() { ++alive; }
  ~RecordingFrontEnd() override { --alive; }
  void PostInstallEvent(const InstallEvent&) override {}
  void PostAppState(const AppInstallState& state) override {
    std::lock_guard lock(mutex);
    // The "-" keeps a missing engine name apart from an empty one: app "a" at "0.5" gives
    // "a/0.5/-" without the key and "a/0.5/" with an empty name.
    apps.push_back(state.app_id + "/" + state.progress + "/" + state.engine_name.value_or("-"));
    app_states.push_back(state);
  }
  void PostInstallerParams(const InstallerParams& params) override {
    std::lock_guard lock(mutex);
    protocols.push_back(params.pseudo_protocol);
  }
  void OnInstallEvent(const InstallEvent&) override {}
  void OnAppState(const AppInstallState&) override {}
  // Control codes are expected through this On call, while app states and parameters are expected
  // through the Post calls above.
  void OnUserInstallCtrl(const InstallCtrl& ctrl) override {
    std::lock_guard lock(mutex);
    codes.push_back(ctrl.code);
  }
};

// Returns a copy taken under the lock, so the caller can compare it while callbacks go on adding.
std::vector<int32_t> RecordedCodes() {
  std::lock_guard lock(RecordingFrontEnd::mutex);
  return RecordingFrontEnd::codes;
}

int SendAsHost(ipc::ClientType to, int32_t msg_id, const json& data) {
  return SendAsHostApplication(static_cast<int32_t>(to), msg_id, data);
}

// Each test gets a freshly started endpoint. TearDown stops it before the folder is deleted, since
// members are destroyed only after TearDown.
class InstallIpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientPaths::Instance().Init(L"Quorvex");
    // Action 0 belongs to ClientType::Installer, the endpoint the tests address; action 1 would
    // belong to the downloader's.
    g_global_config->install_action = 0;
    StartInstallerIpc(0);
  }
  void TearDown() override { StopInstallerIpc(); }
  testsupport::TempDir dir;
};

TEST_F(InstallIpcTest, InstallStateDocumentsReachTheHostInPublishingOrder) {
  // A host running elevated listens in the Global namespace, one without
  // administrator rights in the Local one.
  IpcPeer host("host", dir / "host.jsonl");
  IpcPeer local_host("local-host", dir / "local_host.jsonl");
  // Both hosts must listen before the first publish, because the whole list of documents is
  // compared below.
  ASSERT_TRUE(host.WaitReady());
  ASSERT_TRUE(local_host.WaitReady());
  PublishInstallStatus("INIT", false, "demo", "com.app", "rid", 0, "", "");
  PublishInstallStatus("active", false, "demo", "com.app", "rid", 37.5f, "5", "10");
  PublishInstallStatus("complete", true, "demo", "com.app", "rid", 0, "", "");
  // This wait covers only the expected three. A document sent twice to one host could come after
  // it, and is caught because the lists are read once the hosts have stopped.
  WaitForRecords(dir / "host.jsonl", 3);
  WaitForRecords(dir / "local_host.jsonl", 3);
  // The host records what its channel still holds when it stops.
  EXPECT_EQ(host.Stop(), 0);
  EXPECT_EQ(local_host.Stop(), 0);

  for (const char* file : {"host.jsonl", "local_host.jsonl"}) {
    SCOPED_TRACE(file);
    const auto docs = ReadJsonLines(dir / file);
    std::vector<std::string> statuses;
    for (const json& d : docs) statuses.push_back(d.at("status").get<std::string>());
    // Sent to the Global and then the Local namespace; a host in one of them
    // sees each document once.
    ASSERT_EQ(statuses, (std::vector<std::string>{"INIT", "active", "complete"}));
    // Comparing the whole text also catches an added or missing key. The JSON library sorts keys
    // by name, so the order is stable, and the number 37.5 travels as the text "37.500000".
    EXPECT_EQ(docs[1].dump(),
              R"({"actualPkgname":"","completedLength":"5","downloadSpeed":"","engineProgress":false,)"
              R"("gameType":0,"installing_market":true,"notify_source":2,"percent":"37.500000",)"
              R"("pkgname":"com.app","recommend_id":"rid","source":"demo","status":"active",)"
              R"("totalLength":"10"})");
    // The third call passed "com.app" as well, but with true as its second argument; its document
    // carries a name that ends in the source "demo" instead.
    EXPECT_EQ(docs[2].at("pkgname"), "com.vezozive.install.demo");
  }
}

TEST_F(InstallIpcTest, ControlMessagesWaitForTheFrontEndAndNeverOutliveIt) {
  auto front_end = std::make_shared<RecordingFrontEnd>();
  // Arrives while the front end is not yet handed over: it waits for it.
  ASSERT_EQ(SendAsHost(ipc::ClientType::Installer, 50002, json{{"code", 1}}), 0);
  // Nothing signals that a message is being held back, so the test can only allow it time to
  // arrive wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(RecordedCodes().empty());
  ConnectInstallControl(front_end);
  ASSERT_TRUE(testsupport::WaitUntil([] { return RecordedCodes().size() == 1; }));
  EXPECT_EQ(RecordedCodes()[0], 1);

  // A document that breaks the reading rules never reaches it.
  ASSERT_EQ(SendAsHost(ipc::ClientType::Installer, 50002, json{{"code", "2"}}), 0);
  ASSERT_EQ(SendAsHost(ipc::ClientType::Installer, 50002, json{{"code", 2}}), 0);
  ASSERT_TRUE(testsupport::WaitUntil([] { return RecordedCodes().size() == 2; }));
  EXPECT_EQ(RecordedCodes()[1], 2);

  // Drops the test's only strong reference. If ConnectInstallControl had kept one, alive would
  // stay at 1.
  front_end.reset();
  EXPECT_EQ(RecordingFrontEnd::alive.load(), 0);
  ASSERT_EQ(SendAsHost(ipc::ClientType::Installer, 50002, json{{"code", 0}}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // Still two: the code sent after the release was dropped, and a string "2" wrongly read as a
  // number would have made a third entry.
  EXPECT_EQ(RecordedCodes().size(), 2u);
}

TEST_F(InstallIpcTest, AppStatesAndInstallerParametersReachTheFrontEnd) {
  auto front_end = std::make_shared<RecordingFrontEnd>();
  ConnectInstallControl(front_end);
  ASSERT_EQ(SendAsHost(ipc::ClientType::Installer, 50001,
                       json{{"app_id", "a"}, {"state", "s"}, {"progress", "0.5"},
                            {"completed_size", "1"}, {"total_size", "2"},
                            {"download_speed", "3"}, {"is_installing_engine", false}}),
            0);
  ASSERT_EQ(SendAsHost(ipc::ClientType::Installer, 50004,
                       json{{"app_id", "a"}, {"pseudo_protocol", "quorvex://x"}, {"show", true}}),
            0);
  // Copies both lists under one lock. The two messages may be handled in either order, so the wait
  // asks for both.
  auto got = [] {
    std::lock_guard lock(RecordingFrontEnd::mutex);
    return std::make_pair(RecordingFrontEnd::apps, RecordingFrontEnd::protocols);
  };
  ASSERT_TRUE(testsupport::WaitUntil([&] { return got().first.size() == 1 && got().second.size() == 1; }));
  EXPECT_EQ(got().first[0], "a/0.5/-");
  EXPECT_EQ(got().second[0], "quorvex://x");
}

// The client's app-state document as the client writes it: every key lands
// in its own field, the optional ones only when sent.
TEST_F(InstallIpcTest, AppStateDocumentFromTheClientFillsEveryFieldByItsKey) {
  auto front_end = std::make_shared<RecordingFrontEnd>();
  ConnectInstallControl(front_end);
  // The three sizes and speeds differ from each other, so two keys read into each other's fields
  // would show.
  const json full = json::parse(
      R"({"app_id":"com.example.game","state":"app_downloading","progress":"0.25",)"
      R"("completed_size":"1024","total_size":"4096","download_speed":"512",)"
      R"("is_installing_engine":true,"app_type":3,"engine_name":"VIRoz"})");
  // Derived from the full document, so the two differ only in the four keys changed here. The new
  // state also tells the two apart once they arrive.
  json bare = full;
  bare.erase("app_type");
  bare.erase("engine_name");
  bare["state"] = "quorvex_store_exit";
  bare["is_installing_engine"] = false;
  ASSERT_EQ(SendAsHost(ipc::ClientType::Installer, 50001, full), 0);
  ASSERT_EQ(SendAsHost(ipc::ClientType::Installer, 50001, bare), 0);
  auto got = [] {
    std::lock_guard lock(RecordingFrontEnd::mutex);
    return RecordingFrontEnd::app_states;
  };
  ASSERT_TRUE(testsupport::WaitUntil([&] { return got().size() == 2; }));
  std::vector<AppInstallState> states = got();
  // Each document is handed over on a thread of its own: order them by state.
  if (states[0].state != "app_downloading") std::swap(states[0], states[1]);

  // What differs between the two documents; the rest both carry alike.
  struct Expected {
    const char* state;
    bool is_installing_engine;
    // An absent key must stay nullopt; a default such as 0 or "" would pass for a value the client
    // sent.
    std::optional<int32_t> app_type;
    std::optional<std::string> engine_name;
  };
  const Expected expected[] = {
      {"app_downloading", true, 3, "VIRoz"},
      {"quorvex_store_exit", false, std::nullopt, std::nullopt},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    const AppInstallState& got_state = states[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.state);
    EXPECT_EQ(got_state.app_id, "com.example.game");
    EXPECT_EQ(got_state.state, e.state);
    EXPECT_EQ(got_state.progress, "0.25");
    EXPECT_EQ(got_state.completed_size, "1024");
    EXPECT_EQ(got_state.total_size, "4096");
    EXPECT_EQ(got_state.download_speed, "512");
    EXPECT_EQ(got_state.is_installing_engine, e.is_installing_engine);
    EXPECT_EQ(got_state.app_type, e.app_type);
    EXPECT_EQ(got_state.engine_name, e.engine_name);
  }
}

TEST_F(InstallIpcTest, StoreLinkGoesToARunningStoreOverIpc) {
  // The store is found by its program name.
  const fs::path store_exe = dir / "QuorvexStore.exe";
  fs::copy_file(testsupport::ProgramDir() / "install_ipc_peer.exe", store_exe);
  IpcPeer store("store", dir / "store.jsonl", "", store_exe);
  ASSERT_TRUE(store.WaitReady());
  EXPECT_TRUE(LaunchMarketEx("quorvex://client/windowActive?silent=0"));
  // The record proves the IPC road: this program, started with just a link, would write
  // store_cmdline.txt instead and leave store.jsonl empty.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !ReadJsonLines(dir / "store.jsonl").empty(); }));
  EXPECT_EQ(store.Stop(), 0);
  EXPECT_EQ(ReadJsonLines(dir / "store.jsonl")[0].dump(),
            R"({"data":{"content":"quorvex://client/windowActive?silent=0"},"msg_id":10003})");
}

// The switch to the normal mode reaches the running store and the assistant
// through the messengers start-up connects.
TEST_F(InstallIpcTest, SwitchToNormalModeTellsTheStoreAndTheAssistant) {
  // Lays out an installed client: the version folder on disk and the registry values must name the
  // same place and version, as the library is expected back in that folder.
  const fs::path install_dir = dir / "Quorvex";
  const fs::path app_dir = install_dir / "Application" / "5.2.0.1";
  fs::create_directories(app_dir);
  RegWriteString(HKEY_LOCAL_MACHINE, testsupport::kProductKey, L"InstallPath", install_dir.wstring());
  RegWriteString(HKEY_CURRENT_USER, testsupport::kApplicationKey, L"Version", L"5.2.0.1");
  const fs::path backup = store_ui::support::GetStoreUiBackupPath();
  testsupport::WriteFile(backup, "store ui library");
  auto& config = g_global_config->install_config;
  config.pullup_type = 2;
  config.create_desktop_link = 0;
  config.create_start_menu_link = 0;
  config.quorvex_main_version = "5.2.0.1";

  const fs::path store_exe = dir / "QuorvexStore.exe";
  fs::copy_file(testsupport::ProgramDir() / "install_ipc_peer.exe", store_exe);
  IpcPeer store("store", dir / "store.jsonl", "", store_exe);
  IpcPeer assistant("assistant", dir / "assistant.jsonl");
  // Both peers signal ready only after registering their handlers, so neither message can come too
  // early to be recorded.
  ASSERT_TRUE(store.WaitReady());
  ASSERT_TRUE(assistant.WaitReady());
  // An empty weak pointer: the run has no front end to notify and must succeed without one.
  Reinstall reinstall{std::weak_ptr<IInstallNotify>()};
  const int32_t result = reinstall.Run();
  WaitForRecords(dir / "store.jsonl", 1);
  WaitForRecords(dir / "assistant.jsonl", 1);
  EXPECT_EQ(store.Stop(), 0);
  EXPECT_EQ(assistant.Stop(), 0);
  // Read and cleaned up before the checks, because a failing ASSERT_EQ below leaves the test at
  // once and would skip the cleanup. The error code keeps remove from throwing.
  const std::string restored = testsupport::ReadFile(app_dir / "store_ui_dll.dll");
  std::error_code ec;
  fs::remove(backup, ec);
  testsupport::ClearProductKeys();

  EXPECT_EQ(result, 0);
  EXPECT_EQ(restored, "store ui library");
  const auto to_store = ReadJsonLines(dir / "store.jsonl");
  ASSERT_EQ(to_store.size(), 1u);
  EXPECT_EQ(to_store[0].dump(),
            R"({"data":{"show_main_window":false,"show_tray":true},"msg_id":10011})");
  const auto to_assistant = ReadJsonLines(dir / "assistant.jsonl");
  ASSERT_EQ(to_assistant.size(), 1u);
  // The assistant is queried without data, which it records as null.
  EXPECT_EQ(to_assistant[0].dump(), R"({"query":null})");
}

// Of the three actions only 1 gets an endpoint of its own; 0 and 2 share the installer's.
TEST(InstallIpcClientType, DownloadOnlyRunsAsTheDownloaderEndpoint) {
  EXPECT_EQ(InstallerClientType(1), ipc::ClientType::InstallerDownloader);
  EXPECT_EQ(InstallerClientType(0), ipc::ClientType::Installer);
  EXPECT_EQ(InstallerClientType(2), ipc::ClientType::Installer);
}

}  // namespace
