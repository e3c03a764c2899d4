// What the installer program does at start-up before any install: the
// device id it records, the environment it reports, and the single-instance
// guard of a download-only run, which is per channel.
#include "installer_harness.h"

#include "platform/scoped_handle.h"
#include "support/folder_acl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace {

using ::testing::IsEmpty;
namespace fs = std::filesystem;

// The events of one code that reached a collector port, once `ready` holds
// for them (or the time is up).
std::vector<nlohmann::json> EventsOf(const e2e::LoopbackServices& services, int port,
                                     const std::string& code,
                                     const std::function<bool(const std::vector<nlohmann::json>&)>& ready) {
  std::vector<nlohmann::json> found;
  testsupport::WaitUntil(
      [&] {
        found.clear();
        for (const auto& request : services.CollectorRequests(port)) {
          for (const auto& event : request.value("events", nlohmann::json::array())) {
            if (event["event_code"] == code) found.push_back(event["params"]);
          }
        }
        return ready(found);
      },
      std::chrono::seconds(10));
  return found;
}

class InstallerStartUpE2e : public ::testing::Test {
 protected:
  void SetUp() override { e2e::ClearProductState(); }
  void TearDown() override {
    e2e::ClearProductState();
    std::error_code ec;
    for (const auto& folder : folders_) fs::remove_all(folder, ec);
  }
  // A download-only run of `channel` (nothing is installed, so the guard applies).
  e2e::InstallerOptions DownloadOnly(uint64_t channel) {
    e2e::InstallerOptions options(services_);
    options.config["channel_id"] = channel;
    options.args.push_back(L"--install-action=1");
    folders_.push_back(options.download_dir);
    return options;
  }

  e2e::LoopbackServices services_;
  std::vector<fs::path> folders_;
};

TEST_F(InstallerStartUpE2e, RecordsTheDeviceIdInBothHivesAndReportsTheEnvironmentOnce) {
  services_.ServeClient(services_.SampleClient());
  e2e::InstallerOptions options = DownloadOnly(e2e::kChannel);
  options.collector_port = services_.OpenCollector();
  const e2e::InstallerResult run = e2e::RunInstaller(options);
  ASSERT_EQ(run.exit_code, 0) << run.log;

  const std::wstring env_key = e2e::kProductKey + L"\\Env";
  const auto machine = e2e::RegString(HKEY_LOCAL_MACHINE, env_key, L"svid");
  const auto user = e2e::RegString(HKEY_CURRENT_USER, env_key, L"svid");
  ASSERT_TRUE(machine.has_value());
  EXPECT_EQ(user, machine);
  const std::string svid(machine->begin(), machine->end());
  EXPECT_TRUE(std::regex_match(svid, std::regex("[0-9a-f]{32}"))) << svid;

  const auto reports = EventsOf(services_, options.collector_port, "env_status",
                                [](const auto& found) { return !found.empty(); });
  ASSERT_EQ(reports.size(), 1u);
  const nlohmann::json& params = reports[0];
  EXPECT_EQ(params.value("source", ""), "QuorvexInstaller.exe") << params.dump();
  for (const char* flag : {"hyperv_state", "vt_state", "vt_support", "ept_state"}) {
    EXPECT_THAT(params.value(flag, "missing"), ::testing::AnyOf("0", "1")) << flag;
  }
  EXPECT_TRUE(params.contains("base_board_vendor")) << params.dump();
  // The same device id names the machine in every event.
  EXPECT_EQ(params.value("A3", ""), svid) << params.dump();
}

TEST_F(InstallerStartUpE2e, DownloadOnlyRunBlocksOnlyDownloadOnlyRunsOfItsChannel) {
  constexpr uint64_t kOwn = 2412;
  constexpr uint64_t kOther = 2413;
  // The first run's first archive arrives slowly (about 50 s); everybody
  // else gets it at once.
  auto client = services_.SampleClient();
  client[0].url = services_.FileUrl("Application.7z", "throttle=10000&throttletimes=1");
  services_.ServeClient(client, kOther);
  nlohmann::json scenario = services_.LastScenario();
  scenario["channels"][std::to_string(kOwn)] = scenario["channels"][std::to_string(kOther)];
  services_.SetScenario(scenario);

  e2e::InstallerProcess first(DownloadOnly(kOwn));
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !e2e::LinesWith(first.LogSoFar(), "start download").empty(); },
                        std::chrono::seconds(30)));

  struct Case {
    const char* what;
    uint64_t channel;
    int action;
    bool blocked;
  } cases[] = {
      {"download-only run of the same channel", kOwn, 1, true},
      {"download-only run of another channel", kOther, 1, false},
      // Last: it installs the client, after which no guard applies.
      {"install of the same channel", kOwn, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::InstallerOptions options = DownloadOnly(c.channel);
    options.args.back() = L"--install-action=" + std::to_wstring(c.action);
    options.collector_port = services_.OpenCollector();
    const e2e::InstallerResult run = e2e::RunInstaller(options);
    // A blocked installer still ends with 0.
    EXPECT_EQ(run.exit_code, 0) << run.log;
    const auto errors = EventsOf(services_, options.collector_port, "dt_error",
                                 [&](const auto& found) { return !c.blocked || !found.empty(); });
    if (c.blocked) {
      EXPECT_THAT(e2e::FolderEntries(options.download_dir), IsEmpty());
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].dump().find("101"), std::string::npos) << errors[0].dump();
    } else {
      EXPECT_THAT(errors, IsEmpty());
      EXPECT_THAT(e2e::FolderEntries(options.download_dir), ::testing::Contains("Engine.7z"));
    }
  }
  // The first run was never disturbed.
  EXPECT_FALSE(e2e::LinesWith(first.LogSoFar(), "start download Application").empty());
  first.Kill();
}

// Any user may make a mutex of the installer's name before the installer
// runs. One the installer may not open, and one that belongs to somebody
// else (open to all), are no installer: the run goes on and says why.
TEST_F(InstallerStartUpE2e, AMutexAnotherUserMadeFirstBlocksNoRun) {
  constexpr uint64_t kChannelOfTest = 2414;
  services_.ServeClient(services_.SampleClient(), kChannelOfTest);
  testsupport::ForeignMutexSecurity foreign;
  ASSERT_TRUE(foreign.made());

  struct Case {
    const char* what;
    PSID owner;
    PACL dacl;
    const char* log_text;
  } cases[] = {
      {"only SYSTEM may open it", nullptr, foreign.system_only(), "exists but cannot be opened"},
      {"another user's, open to all", foreign.other_user(), nullptr, "belongs to another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::ScopedHandle squatter(testsupport::CreateMutexWithSecurity(
        "Global\\QuorvexInstaller.exe-" + std::to_string(kChannelOfTest), c.owner, c.dacl));
    ASSERT_TRUE(squatter.IsValid()) << ::GetLastError();

    e2e::InstallerOptions options = DownloadOnly(kChannelOfTest);
    options.collector_port = services_.OpenCollector();
    const e2e::InstallerResult run = e2e::RunInstaller(options);
    EXPECT_EQ(run.exit_code, 0) << run.log;
    EXPECT_THAT(e2e::FolderEntries(options.download_dir), ::testing::Contains("Engine.7z"));
    EXPECT_FALSE(e2e::LinesWith(run.log, c.log_text).empty()) << run.log;
  }
}

}  // namespace
