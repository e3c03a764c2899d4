// The real installer's start-up hand-over to a newer installer: found,
// downloaded and started (this one then ends with 0 before any install), a
// newer installer that cannot be downloaded (this one goes on), and the
// switch that skips the check.
#include "installer_harness.h"

#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kPolicyPath = "/pc_kvq/pckvq_get_downloader_policy";

fs::path TempFolder() {
  wchar_t temp[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, temp);
  return temp;
}

class InstallerSelfUpdateE2e : public e2e::InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    auto& args = options_.args;
    args.erase(std::remove(args.begin(), args.end(), L"--disable-self-update=1"), args.end());
  }

  // The sample client for the channel, and the policy answer that names
  // `installer_url` as the newer installer.
  void ServePolicy(const std::string& installer_url) {
    json list = json::array();
    for (const auto& c : services_.SampleClient()) {
      list.push_back({{"size", c.size}, {"type", c.type}, {"name", c.name}, {"url", c.url},
                      {"md5", c.md5}, {"version", "1.0.0"}});
    }
    const json policy = {{"msg", "SUCCESS"},
                         {"data",
                          {{"need_update", 1},
                           {"policy_id", 7},
                           {"supply_id", 8},
                           {"download_url", installer_url}}}};
    services_.SetScenario(
        {{"channels",
          {{std::to_string(e2e::kChannel),
            {{"version", "5.2.0.1"}, {"exp_id", "e2e"}, {"components", list}}}}},
         {"responses", {{kPolicyPath, json::array({{{"json", policy}}})}}}});
  }

  size_t PolicyRequests() const {
    const json requests = services_.Requests();
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [](const json& r) {
      return r["path"] == kPolicyPath;
    }));
  }
};

TEST_F(InstallerSelfUpdateE2e, NewerInstallerIsStartedWithoutSelfUpdateAndThisOneEnds) {
  // The stand-in "newer installer" records its command line beside itself.
  services_.PutFile("newer_installer.exe",
                    testsupport::ReadFile(testsupport::ProgramDir() / "install_ipc_peer.exe"));
  ServePolicy(services_.FileUrl("newer_installer.exe"));
  // The newer installer lands in a new folder of its own in the temporary
  // folder, and the stand-in records its command line beside itself.
  const auto update_folders = [] {
    std::set<fs::path> folders;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(TempFolder(), ec))
      if (entry.path().filename().wstring().rfind(L"quorvex_update_", 0) == 0) folders.insert(entry.path());
    return folders;
  };
  const std::set<fs::path> before = update_folders();

  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  EXPECT_EQ(run.exit_code, 0) << run.log;
  EXPECT_THAT(run.log, HasSubstr("self update, exit..."));
  EXPECT_THAT(run.log, Not(HasSubstr("NotifyStart")));
  EXPECT_EQ(PolicyRequests(), 1u);
  std::set<fs::path> added;
  for (const fs::path& folder : update_folders())
    if (!before.count(folder)) added.insert(folder);
  ASSERT_EQ(added.size(), 1u);
  const fs::path record = *added.begin() / "store_cmdline.txt";
  std::error_code ec;
  std::string line;
  testsupport::WaitUntil([&] { return !(line = testsupport::ReadFile(record)).empty(); });
  EXPECT_THAT(line, HasSubstr("quorvex_installer_"));
  EXPECT_THAT(line, HasSubstr("--disable-self-update \"1\""));
  fs::remove(record, ec);
  // Nothing was installed by this one.
  EXPECT_FALSE(e2e::RegKeyExists(HKEY_LOCAL_MACHINE, e2e::kUninstallKey));
}

TEST_F(InstallerSelfUpdateE2e, NewerInstallerThatCannotBeDownloadedIsPassedOver) {
  ServePolicy(services_.FileUrl("missing_installer.exe"));
  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  EXPECT_EQ(run.exit_code, 0) << run.log;
  EXPECT_THAT(run.log, Not(HasSubstr("self update, exit...")));
  EXPECT_THAT(run.log, HasSubstr("install comps success"));
}

TEST_F(InstallerSelfUpdateE2e, SwitchedOffNoPolicyIsAsked) {
  ServePolicy(services_.FileUrl("missing_installer.exe"));
  options_.args.push_back(L"--disable-self-update=1");
  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  EXPECT_EQ(run.exit_code, 0) << run.log;
  EXPECT_EQ(PolicyRequests(), 0u);
}

}  // namespace
