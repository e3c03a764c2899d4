// The real installer program and its IPC peers: the host application that
// follows an install, the client store that gets its link, the assistant, and
// stop requests from a host or from a second installer.
#include "installer_harness.h"
#include "ipc_peer.h"

#include "platform/client_paths.h"
#include "platform/process_util.h"
#include "platform/scoped_handle.h"
#include "platform/shell_link.h"
#include "support/cached_update_answer.h"
#include "support/product_shortcuts.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using nlohmann::json;
namespace fs = std::filesystem;

// With an SDK product the installer keeps the update answer per channel and
// prefers it to asking the service: every run here starts without one (the
// elevated installer keeps it in the machine hive, an unelevated one in the
// user's table).
void ForgetCachedUpdateAnswer() {
  ClientPaths::Instance().Init(L"Quorvex");
  testsupport::ForgetCachedUpdateAnswer(e2e::kChannel);
}

const fs::path kAppDir = L"C:\\Program Files\\Morvath\\Quorvex\\Application";

fs::path PeerProgram() { return testsupport::ProgramDir() / "install_ipc_peer.exe"; }

// Argument text for the Windows command line of a peer.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  return quoted + "\"";
}

std::vector<std::string> ValueNames(HKEY root, const std::wstring& key) {
  std::vector<std::string> names;
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS)
    return names;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = 256;
    if (::RegEnumValueW(handle, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    names.push_back(WideToUtf8(std::wstring(name, size)));
  }
  ::RegCloseKey(handle);
  return names;
}

std::vector<std::string> Statuses(const std::vector<json>& docs) {
  std::vector<std::string> statuses;
  for (const json& d : docs) {
    if (d.contains("status")) statuses.push_back(d["status"].get<std::string>());
  }
  return statuses;
}

std::vector<std::string> WithoutRepeats(std::vector<std::string> items) {
  items.erase(std::unique(items.begin(), items.end()), items.end());
  return items;
}

bool HasStatus(const std::vector<json>& docs, const std::string& status) {
  return std::any_of(docs.begin(), docs.end(),
                     [&](const json& d) { return d.value("status", "") == status; });
}

// Milliseconds of the day of a log line's "[MM-DD HH:MM:SS.mmm] " start, -1
// for another line.
int64_t LogLineTime(const std::string& line) {
  int month = 0, day = 0, h = 0, m = 0, sec = 0, ms = 0;
  if (std::sscanf(line.c_str(), "[%d-%d %d:%d:%d.%d]", &month, &day, &h, &m, &sec, &ms) != 6)
    return -1;
  return ((static_cast<int64_t>(h) * 60 + m) * 60 + sec) * 1000 + ms;
}

// How long the install task took from its line with `marker` to its next
// line (the same thread's "[<tid>."), -1 when either is missing.
int64_t GapAfter(const std::string& log, const std::string& marker) {
  std::istringstream in(log);
  std::string line, thread;
  int64_t from = -1;
  while (std::getline(in, line)) {
    if (from < 0) {
      if (line.find(marker) == std::string::npos) continue;
      const size_t open = line.find("] [");
      if (open == std::string::npos) return -1;
      thread = line.substr(open + 2, line.find('.', open + 3) - open - 1);
      from = LogLineTime(line);
      continue;
    }
    if (line.find(thread) == std::string::npos) continue;
    const int64_t to = LogLineTime(line);
    return to < 0 || from < 0 ? -1 : (to - from + 86400000) % 86400000;
  }
  return -1;
}

class InstallerIpcE2e : public e2e::InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    ForgetCachedUpdateAnswer();
    options_.config["app_id"] = "com.demo.app";
    options_.args.push_back(L"--sdk-product=demo");
  }
  void TearDown() override {
    InstallerTest::TearDown();
    ForgetCachedUpdateAnswer();
    std::error_code ec;
    for (const fs::path& p : cleanup_) fs::remove_all(p, ec);
  }

  // Runs the installer, which must succeed, while a store stand-in listens;
  // `got` takes what the store was sent.
  void RunWithTheStoreListening(e2e::InstallerResult& run, std::vector<json>& got) {
    const fs::path store_exe = dir_ / "QuorvexStore.exe";
    fs::copy_file(PeerProgram(), store_exe);
    IpcPeer store("store", dir_ / "store.jsonl", "", store_exe);
    ASSERT_TRUE(store.WaitReady());
    run = e2e::RunInstaller(options_);
    ASSERT_EQ(run.exit_code, 0) << run.log;
    WaitForRecords(dir_ / "store.jsonl", 1);
    EXPECT_EQ(store.Stop(), 0);
    got = ReadJsonLines(dir_ / "store.jsonl");
  }

  testsupport::TempDir dir_;
  std::vector<fs::path> cleanup_;
};

TEST_F(InstallerIpcE2e, HostFollowsASilentInstallThroughItsStateDocumentsInOrder) {
  const auto client = services_.SampleClient();
  services_.ServeClient(client);
  IpcPeer host("host", dir_ / "host.jsonl");
  // A host application that runs without administrator rights listens in
  // the Local namespace.
  IpcPeer local_host("local-host", dir_ / "local_host.jsonl");
  ASSERT_TRUE(host.WaitReady());
  ASSERT_TRUE(local_host.WaitReady());

  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  ASSERT_EQ(run.exit_code, 0) << run.log;
  for (const char* file : {"host.jsonl", "local_host.jsonl"}) {
    WaitForRecords(dir_ / file, [](const auto& docs) { return HasStatus(docs, "Installed"); });
  }
  EXPECT_EQ(host.Stop(), 0);
  EXPECT_EQ(local_host.Stop(), 0);
  const std::vector<json> docs = ReadJsonLines(dir_ / "host.jsonl");
  // Each host gets every document once, the same ones in the same order.
  EXPECT_EQ(ReadJsonLines(dir_ / "local_host.jsonl"), docs);

  const std::vector<std::string> statuses = Statuses(docs);
  EXPECT_EQ(WithoutRepeats(statuses),
            (std::vector<std::string>{"INIT", "active", "complete", "BeginInstall", "Installing",
                                      "Installed"}));
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Installing"), 3);
  uint64_t total = 0;
  for (const auto& c : client) total += c.size;
  for (const json& d : docs) {
    EXPECT_EQ(d["pkgname"], "com.demo.app");
    EXPECT_EQ(d["source"], "demo");
    EXPECT_EQ(d["notify_source"], 2);
    EXPECT_EQ(d["installing_market"], true);
    EXPECT_EQ(d["gameType"], 0);
    EXPECT_FALSE(d.contains("engine_name") || d.contains("code") || d.contains("progress_info"));
  }
  // The download stage ends with the whole size at 100 percent.
  const auto last_active = std::find_if(docs.rbegin(), docs.rend(),
                                        [](const json& d) { return d["status"] == "active"; });
  ASSERT_NE(last_active, docs.rend());
  EXPECT_EQ((*last_active)["percent"], "100.000000");
  EXPECT_EQ((*last_active)["completedLength"], std::to_string(total));
  EXPECT_EQ((*last_active)["totalLength"], std::to_string(total));
  // No download-only installer ran: the stop query failed at once, where an
  // unanswered one runs into its 5 s time-out.
  const int64_t query_ms = GapAfter(run.log, "request compinfo success");
  EXPECT_GE(query_ms, 0) << run.log;
  EXPECT_LT(query_ms, 5000) << run.log;
}

TEST_F(InstallerIpcE2e, StopRequestFromTheHostDuringTheDownloadCancelsWithoutALeftover) {
  // Slow archives keep the download going until the stop arrives.
  services_.ServeClient(services_.SampleClient("throttle=100000"));
  const json stop = {{"code", 2}, {"app_id", "com.demo.app"}, {"source", "demo"}};
  IpcPeer host("host", dir_ / "host.jsonl", "active 10008 " + Quoted(stop.dump()));
  ASSERT_TRUE(host.WaitReady());

  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  WaitForRecords(dir_ / "host.jsonl", [](const auto& docs) { return HasStatus(docs, "removed"); });
  EXPECT_EQ(host.Stop(), 0);
  const std::vector<json> docs = ReadJsonLines(dir_ / "host.jsonl");
  EXPECT_EQ(run.exit_code, 102) << run.log;
  EXPECT_THAT(run.log, HasSubstr("[user-ctrl] stop"));
  EXPECT_THAT(run.log, HasSubstr("install_task exit, success"));
  EXPECT_THAT(run.log, HasSubstr("NotifyCancel"));
  EXPECT_THAT(run.log, Not(HasSubstr("NotifyInstallStart")));
  ASSERT_FALSE(docs.empty());
  EXPECT_EQ(docs.back().value("status", ""), "removed");
  EXPECT_TRUE(std::any_of(docs.begin(), docs.end(),
                          [](const json& d) { return d.value("stop_sent", false); }));

  // A first install that was cancelled leaves no registration and nothing
  // unpacked; at most the partial download of the current archive, which a
  // later run resumes.
  EXPECT_FALSE(e2e::RegKeyExists(HKEY_LOCAL_MACHINE, e2e::kProductKey));
  // Shut-down keeps the IPC statistics under the user's product key; nothing
  // else is left there.
  EXPECT_THAT(ValueNames(HKEY_CURRENT_USER, e2e::kProductKey),
              ::testing::IsSubsetOf({"ipc_recv_analysis", "ipc_send_analysis"}));
  EXPECT_FALSE(e2e::RegKeyExists(HKEY_CURRENT_USER, e2e::kApplicationKey));
  EXPECT_FALSE(e2e::RegKeyExists(HKEY_LOCAL_MACHINE, e2e::kUninstallKey));
  for (const std::string& entry : e2e::FolderEntries(options_.download_dir)) {
    EXPECT_TRUE(entry.find(".rangedl") != std::string::npos ||
                entry.find(".dlindex") != std::string::npos)
        << entry;
  }
  EXPECT_THAT(e2e::FolderEntries(e2e::kDataComponentDir), ::testing::IsEmpty());
}

// A stop from the host while a setup program runs far longer than the stop
// waits for the task: the install window, locked for the install stage,
// still closes and the installer ends with 103 instead of staying hidden.
TEST_F(InstallerIpcE2e, StopFromTheHostDuringALongSetupClosesTheWindowAndEndsWith103) {
  auto client = services_.SampleClient();
  client.insert(client.begin(), services_.Fixture("slow"));
  services_.ServeClient(client);
  options_.config["install_mode"] = 1;  // the install window starts at once
  const json stop = {{"code", 2}, {"app_id", "com.demo.app"}, {"source", "demo"}};
  IpcPeer host("host", dir_ / "host.jsonl", "Installing 10008 " + Quoted(stop.dump()));
  ASSERT_TRUE(host.WaitReady());

  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  EXPECT_EQ(host.Stop(), 0);
  EXPECT_EQ(run.exit_code, 103) << run.log;
  EXPECT_THAT(run.log, HasSubstr("install_task exit, error_code: 0"));
  EXPECT_THAT(run.log, Not(HasSubstr("NotifyComplete")));
  // The setup outlives the installer: the next run must find its folder free.
  for (HANDLE setup : OpenProcessesByName(L"Setup.exe")) {
    const platform::ScopedHandle guard(setup);
    ::WaitForSingleObject(setup, 30000);
  }
}

TEST_F(InstallerIpcE2e, DownloadOnlyInstallerStopsWhenAnInstallerOfItsChannelAsks) {
  services_.ServeClient(services_.SampleClient("throttle=50000"));
  e2e::InstallerOptions downloader = options_;
  downloader.args.push_back(L"--install-action=1");
  downloader.download_dir = fs::path(options_.download_dir).concat(L"-only");
  cleanup_.push_back(downloader.download_dir);
  IpcPeer host("host", dir_ / "host.jsonl");
  ASSERT_TRUE(host.WaitReady());

  e2e::InstallerProcess first(downloader);
  ASSERT_TRUE(first.started());
  // Ask only once the first one is downloading.
  WaitForRecords(dir_ / "host.jsonl", [](const auto& docs) { return Statuses(docs).size() >= 2; });
  ForgetCachedUpdateAnswer();
  services_.ServeClient(services_.SampleClient());
  const e2e::InstallerResult second = e2e::RunInstaller(options_);
  const int first_code = first.Wait(std::chrono::milliseconds(20000));
  const std::string first_log = first.LogSoFar();
  EXPECT_EQ(host.Stop(), 0);

  EXPECT_EQ(first_code, 102) << first_log;
  EXPECT_THAT(first_log, HasSubstr("[user-ctrl] stop"));
  EXPECT_EQ(second.exit_code, 0) << second.log;
  EXPECT_THAT(second.log, HasSubstr("install comps success"));
}

TEST_F(InstallerIpcE2e, CompletedInstallOpensTheStoreWithItsLink) {
  services_.ServeClient(services_.SampleClient());
  options_.config["pullup_type"] = 1;
  const std::string link =
      "quorvex://app/callAppAutoAdaptiveEnv?kvq_downloader_channel_id=2000&pkgname=com.demo.app";

  {
    SCOPED_TRACE("store running: the link goes over IPC");
    e2e::InstallerResult run;
    std::vector<json> got;
    ASSERT_NO_FATAL_FAILURE(RunWithTheStoreListening(run, got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["msg_id"], 10003);
    EXPECT_THAT(got[0]["data"]["content"].get<std::string>(), ::testing::StartsWith(link));
  }
  {
    SCOPED_TRACE("no store running: the store program is started with the link");
    e2e::ClearProductState();
    ForgetCachedUpdateAnswer();
    std::error_code ec;
    fs::remove_all(options_.download_dir, ec);
    // The stand-in setups register no component version: the default one.
    const fs::path store_dir = kAppDir / L"1.0.0.0";
    fs::create_directories(store_dir);
    cleanup_.push_back(store_dir);
    fs::copy_file(PeerProgram(), store_dir / "QuorvexStore.exe",
                  fs::copy_options::overwrite_existing);
    fs::remove(store_dir / "store_cmdline.txt", ec);
    const e2e::InstallerResult run = e2e::RunInstaller(options_);
    ASSERT_EQ(run.exit_code, 0) << run.log;
    std::string line;
    testsupport::WaitUntil([&] {
      line = testsupport::ReadFile(store_dir / "store_cmdline.txt");
      return line.find('\n') != std::string::npos;
    });
    EXPECT_THAT(line, HasSubstr("--from \"1002\" --pseudo-protocol \"" + link));
    // Pull-up type 1 shows the store: no "silent" switch.
    EXPECT_THAT(line, Not(HasSubstr("--silent")));
  }
}

// The interactive window's last step in the real program: after the install
// it creates the shortcuts and hands the configured app over to the store.
TEST_F(InstallerIpcE2e, CompletedInstallInTheWindowCreatesTheShortcutsAndOpensTheStore) {
  services_.ServeClient(services_.SampleClient());
  options_.config["install_mode"] = 1;  // the install window starts at once
  options_.config["pullup_type"] = 1;
  options_.config["create_desktop_link"] = 1;
  options_.config["create_start_menu_link"] = 1;
  const testsupport::ProductShortcuts shortcuts;

  e2e::InstallerResult run;
  std::vector<json> got;
  ASSERT_NO_FATAL_FAILURE(RunWithTheStoreListening(run, got));
  EXPECT_EQ(got.size(), 1u);
  if (!got.empty()) {
    EXPECT_EQ(got[0]["msg_id"], 10003);
    EXPECT_THAT(got[0]["data"]["content"].get<std::string>(),
                ::testing::StartsWith("quorvex://app/callAppAutoAdaptiveEnv?"
                                      "kvq_downloader_channel_id=2000&pkgname=com.demo.app"));
  }

  const std::wstring launcher = kAppDir.wstring() + L"\\QuorvexLauncher.exe";
  using testsupport::ProductShortcuts;
  ASSERT_TRUE(fs::is_regular_file(ProductShortcuts::Desktop())) << run.log;
  EXPECT_EQ(testsupport::ReadShellLink(ProductShortcuts::Desktop()).target, launcher);
  ASSERT_TRUE(fs::is_regular_file(ProductShortcuts::StartMenu())) << run.log;
  EXPECT_EQ(testsupport::ReadShellLink(ProductShortcuts::StartMenu()).target, launcher);
  EXPECT_NE(e2e::RegQword(HKEY_CURRENT_USER, e2e::kProductKey + L"\\Mark",
                          L"pckvq.sdk.desktop_link.mark")
                .value_or(0),
            0);
}

}  // namespace
