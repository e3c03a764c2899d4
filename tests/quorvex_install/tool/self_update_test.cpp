#include "tool/self_update.h"

#include "config/global_config.h"
#include "platform/client_paths.h"
#include "platform/scoped_handle.h"
#include "recording_sdk_client.h"
#include "service_standin.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

constexpr const char* kPolicy = "/pc_kvq/pckvq_get_downloader_policy";

json Policy(const json& need_update, const std::string& url, const char* msg = "SUCCESS") {
  return {{"msg", msg},
          {"data", {{"need_update", need_update}, {"policy_id", 3}, {"supply_id", true}, {"download_url", url}}}};
}

std::string ReadWide(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The command line the stand-in installer at `path` recorded once started;
// empty when it did not start within 10 s.
std::string StartedCommandLine(const std::wstring& path) {
  std::string command_line;
  for (int i = 0; i < 100 && command_line.empty(); ++i) {
    command_line = ReadWide(path + L".cmdline");
    if (command_line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return command_line;
}

// The started installer runs on for a moment after it wrote its command
// line, and its image cannot be deleted until it has gone.
void RemoveStartedInstaller(const std::wstring& path) {
  std::error_code ignored;
  std::filesystem::remove(path + L".cmdline", ignored);
  for (int i = 0; i < 300; ++i) {
    std::filesystem::remove(path, ignored);
    if (!std::filesystem::exists(path)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the started installer's file is still in use after 30 s";
}

class SelfUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A product of its own per test: the debug-mode value one test sets must
    // not reach the tests running beside it.
    const std::string product = testsupport::UniqueName("QuorvexToolTests");
    ClientPaths::Instance().Init(std::wstring(product.begin(), product.end()));
    ASSERT_TRUE(standin.available());
    standin.UseForServices();
    GlobalConfig::Instance().disable_self_update = false;
    // A temporary folder of its own: the downloaded installer's name has
    // only 10,000 values, and files that other tests and runs left in the
    // shared one would answer for this test's "nothing was written".
    for (const wchar_t* name : {L"TMP", L"TEMP"}) temp_env.Set(name, temp_dir.path().wstring());
  }
  void TearDown() override {
    const ClientPaths& paths = ClientPaths::Instance();
    std::error_code ignored;
    std::filesystem::remove_all(paths.program_dir(), ignored);
    std::filesystem::remove_all(paths.appdata_dir(), ignored);
  }
  std::string InstallerUrl() const { return standin.Origin() + "/files/quorvex_installer.exe"; }
  std::vector<telemetry_test::RecordedEvent> UpdateEvents() {
    std::vector<telemetry_test::RecordedEvent> out;
    for (const auto& e : sdk.events())
      if (e.code == "installer_update") out.push_back(e);
    return out;
  }

  telemetry_test::RecordingSdkClient sdk;
  remote_test::ServiceStandIn standin;
  testsupport::TempDir temp_dir;
  testsupport::ScopedEnvironment temp_env;
};

TEST_F(SelfUpdateTest, PolicyRequestCarriesEnvironmentReportDataAndVersion) {
  GlobalConfig::Instance().report_data_text = R"({"channel_id":2000})";
  GlobalConfig::Instance().install_config.version = "3.2.1.0";
  standin.Respond(kPolicy, {{{"json", Policy(0, "http://x/y.exe")}}});
  EXPECT_FALSE(IsNeedSelfUpdate());
  EXPECT_EQ(SelfUpdateUrl(), "http://x/y.exe");  // stored whatever need_update says
  const auto requests = standin.RequestsTo(kPolicy);
  ASSERT_EQ(requests.size(), 1u);
  const std::string body = requests[0]["body"];
  EXPECT_EQ(body.substr(body.find("},\"report_data\"")),
            R"(},"report_data":"{\"channel_id\":2000}","version":"3.2.1.0"})");
  EXPECT_EQ(body.rfind("{\"env_info\":{", 0), 0u);
  EXPECT_EQ(json::parse(body)["env_info"].size(), 29u);
  EXPECT_EQ(remote_test::HeaderValue(requests[0], "Ual-Access-Businessid"), "pc_kvq");
  EXPECT_TRUE(standin.RequestsTo("/files/quorvex_installer.exe").empty());
}

TEST_F(SelfUpdateTest, PolicyAnswerRules) {
  struct Case {
    const char* name;
    json response;
    bool update;
  };
  json missing_policy = Policy(1, "u");
  missing_policy["data"].erase("policy_id");
  const Case cases[] = {
      {"need 1", {{"json", Policy(1, "u")}}, true},
      {"need true", {{"json", Policy(true, "u")}}, true},
      {"need 2", {{"json", Policy(2, "u")}}, false},
      {"lower-case msg", {{"json", Policy(1, "u", "success")}}, false},
      {"no policy id", {{"json", missing_policy}}, false},
      {"not json", {{"body", "<html>"}}, false},
  };
  for (const Case& c : cases) {
    standin.Respond(kPolicy, {c.response});
    EXPECT_EQ(IsNeedSelfUpdate(), c.update) << c.name;
  }
}

TEST_F(SelfUpdateTest, EmptyPolicyAnswerIsAskedAgainThroughWinHttp) {
  standin.Respond(kPolicy, {{{"status", 200}, {"body", ""}}, {{"json", Policy(1, "u")}}});
  EXPECT_TRUE(IsNeedSelfUpdate());
  const auto requests = standin.RequestsTo(kPolicy);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(remote_test::HeaderValue(requests[1], "User-Agent"), "quorvex_install");
}

TEST_F(SelfUpdateTest, NewerInstallerIsDownloadedAndStartedWithSelfUpdateOff) {
  standin.PutFile("quorvex_installer.exe", testsupport::ReadFile(testsupport::ProgramDir() / "standin_installer.exe"));
  standin.Respond(kPolicy, {{{"json", Policy(1, InstallerUrl())}}});
  ASSERT_TRUE(RunSelfUpdateAtStartup());  // the process would now exit with 0

  const std::wstring path = UpdatedInstallerPath();
  const std::wstring name = std::filesystem::path(path).filename().wstring();
  EXPECT_EQ(name.rfind(L"quorvex_installer_", 0), 0u);
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(temp).parent_path());
  const std::string command_line = StartedCommandLine(path);
  EXPECT_NE(command_line.find("--disable-self-update \"1\" "), std::string::npos) << command_line;

  const auto events = UpdateEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].params.at("update_step"), "0");
  EXPECT_EQ(events[0].params.at("result"), "1");
  EXPECT_EQ(events[1].params.at("update_step"), "1");
  EXPECT_EQ(events[1].params.at("result"), "1");
  RemoveStartedInstaller(path);
}

TEST_F(SelfUpdateTest, FailedDownloadOnBothBackEndsContinuesStartUp) {
  standin.Respond(kPolicy, {{{"json", Policy(1, standin.Origin() + "/files/missing.exe")}}});
  EXPECT_FALSE(RunSelfUpdateAtStartup());
  EXPECT_EQ(standin.RequestsTo("/files/missing.exe").size(), 2u);  // libcurl, then WinHttp
  const auto events = UpdateEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].params.at("update_step"), "1");
  EXPECT_EQ(events[1].params.at("result"), "0");
}

// The program that takes over comes only from a web server: libcurl would
// also copy a local file or a share's file and this would start it.
TEST_F(SelfUpdateTest, OnlyHttpAndHttpsInstallersAreFetched) {
  standin.PutFile("quorvex_installer.exe", testsupport::ReadFile(testsupport::ProgramDir() / "standin_installer.exe"));
  std::string local = (testsupport::ProgramDir() / "standin_installer.exe").string();
  for (char& c : local)
    if (c == '\\') c = '/';
  const std::string host_path = standin.Origin().substr(standin.Origin().find("://") + 3) +
                                "/files/quorvex_installer.exe";
  struct Case {
    std::string url;
    bool started;
  };
  const Case cases[] = {
      {"file:///" + local, false},
      {"FILE:///" + local, false},
      {"ftp://" + host_path, false},
      {host_path, false},  // libcurl would guess http
      {"http://", false},
      {"", false},
      {"HTTP://" + host_path, true},
  };
  for (const Case& c : cases) {
    standin.Respond(kPolicy, {{{"json", Policy(1, c.url)}}});
    EXPECT_EQ(RunSelfUpdateAtStartup(), c.started) << c.url;
    const std::wstring path = UpdatedInstallerPath();
    if (c.started) {
      EXPECT_FALSE(StartedCommandLine(path).empty()) << c.url;
      RemoveStartedInstaller(path);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path)) << c.url;
    }
  }
  EXPECT_EQ(standin.RequestsTo("/files/quorvex_installer.exe").size(), 1u);
}

// What is started is the file this process downloaded: nothing after a
// failed download, and nobody can swap the file between download and start.
TEST_F(SelfUpdateTest, OnlyItsOwnDownloadIsStarted) {
  const std::string standin_installer =
      testsupport::ReadFile(testsupport::ProgramDir() / "standin_installer.exe");
  standin.Respond(kPolicy, {{{"json", Policy(1, standin.Origin() + "/files/missing.exe")}}});
  ASSERT_TRUE(IsNeedSelfUpdate());
  EXPECT_FALSE(Update());
  const std::wstring failed_path = UpdatedInstallerPath();
  testsupport::WriteFile(failed_path, standin_installer);  // planted under the same name
  EXPECT_FALSE(LaunchUpdatedInstaller());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(std::filesystem::exists(failed_path + L".cmdline"));
  std::filesystem::remove(failed_path);

  standin.PutFile("quorvex_installer.exe", standin_installer);
  standin.Respond(kPolicy, {{{"json", Policy(1, InstallerUrl())}}});
  ASSERT_TRUE(IsNeedSelfUpdate());
  ASSERT_TRUE(Update());
  const std::wstring path = UpdatedInstallerPath();
  const std::wstring other = path + L".other";
  testsupport::WriteFile(other, "not the installer");
  EXPECT_FALSE(::DeleteFileW(path.c_str()));
  EXPECT_FALSE(::MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  const platform::ScopedHandle writer(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_FALSE(writer);
  EXPECT_TRUE(testsupport::ReadFile(path) == standin_installer);  // still what was downloaded
  ASSERT_TRUE(LaunchUpdatedInstaller());
  const std::string command_line = StartedCommandLine(path);
  EXPECT_NE(command_line.find("--disable-self-update \"1\""), std::string::npos) << command_line;
  EXPECT_FALSE(LaunchUpdatedInstaller());  // started once; a second start needs a new download
  std::filesystem::remove(other);
  RemoveStartedInstaller(path);
}

TEST_F(SelfUpdateTest, InstallerFetchedThroughWinHttpAfterALibcurlFailureIsStarted) {
  const std::string standin_installer =
      testsupport::ReadFile(testsupport::ProgramDir() / "standin_installer.exe");
  standin.PutFile("quorvex_installer.exe", standin_installer);
  standin.SetScenario(
      {{"responses",
        {{kPolicy, {{{"json", Policy(1, InstallerUrl())}}}},
         {"/files/quorvex_installer.exe", {{{"close", true}}, {{"default", true}}}}}}});
  ASSERT_TRUE(RunSelfUpdateAtStartup());
  EXPECT_EQ(standin.RequestsTo("/files/quorvex_installer.exe").size(), 2u);  // libcurl, then WinHttp
  const std::wstring path = UpdatedInstallerPath();
  const std::string command_line = StartedCommandLine(path);
  EXPECT_NE(command_line.find("--disable-self-update \"1\""), std::string::npos) << command_line;
  RemoveStartedInstaller(path);
}

TEST_F(SelfUpdateTest, DisabledSelfUpdateSendsNothing) {
  GlobalConfig::Instance().disable_self_update = true;
  EXPECT_FALSE(RunSelfUpdateAtStartup());
  EXPECT_TRUE(standin.Requests().empty());
  EXPECT_TRUE(UpdateEvents().empty());
}

}  // namespace
