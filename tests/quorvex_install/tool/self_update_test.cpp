#include "tool/self_update.h"

#include "config/global_config.h"
#include "platform/client_paths.h"
#include "platform/private_folder.h"
#include "common/remote/service_hosts.h"
#include "platform/scoped_handle.h"
#include "platform/windows_helpers.h"
#include "recording_sdk_client.h"
#include "service_standin.h"
#include "support/folder_acl.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

constexpr const char* kPolicy = "/pc_kvq/pckvq_get_downloader_policy";

json Policy(const json& need_update, const std::string& url, const char* msg = "SUCCESS") {
  return {{"msg", msg},
          {"data", {{"need_update", need_update}, {"policy_id", 3}, {"supply_id", true}, {"download_url", url}}}};
}

// The command line the stand-in installer at `path` recorded once started;
// empty when it did not start within 10 s.
std::string StartedCommandLine(const std::wstring& path) {
  std::string command_line;
  testsupport::WaitUntil(
      [&] { return !(command_line = testsupport::ReadFile(path + L".cmdline")).empty(); },
      std::chrono::seconds(10), std::chrono::milliseconds(100));
  return command_line;
}

// The started installer runs on for a moment after it wrote its command
// line, and its image cannot be deleted until it has gone.
void RemoveStartedInstaller(const std::wstring& path) {
  std::error_code ignored;
  std::filesystem::remove(path + L".cmdline", ignored);
  const bool removed = testsupport::WaitUntil(
      [&] {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return !std::filesystem::exists(path, ec);
      },
      std::chrono::seconds(30), std::chrono::milliseconds(100));
  EXPECT_TRUE(removed) << "the started installer's file is still in use after 30 s";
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
    remote::SetReleaseRulesForTesting(false);
    SetRunningInstallerForTesting(L"");
    SetBetweenDownloadAndLockForTesting({});
    const ClientPaths& paths = ClientPaths::Instance();
    std::error_code ignored;
    std::filesystem::remove_all(paths.program_dir(), ignored);
    std::filesystem::remove_all(paths.appdata_dir(), ignored);
  }
  std::string InstallerUrl() const { return standin.Origin() + "/files/quorvex_installer.exe"; }
  // The program that the download of a newer installer brings here.
  static std::string StandinInstaller() {
    return testsupport::ReadFile(testsupport::ProgramDir() / "standin_installer.exe");
  }
  // The policy names InstallerUrl() as the newer installer, whose path
  // answers `installer` in turn.
  void AnswerPolicyAndInstaller(const json& installer) {
    standin.SetScenario({{"responses",
                          {{kPolicy, {{{"json", Policy(1, InstallerUrl())}}}},
                           {"/files/quorvex_installer.exe", installer}}}});
  }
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
  standin.PutFile("quorvex_installer.exe", StandinInstaller());
  standin.Respond(kPolicy, {{{"json", Policy(1, InstallerUrl())}}});
  ASSERT_TRUE(RunSelfUpdateAtStartup());  // the process would now exit with 0

  const std::wstring path = UpdatedInstallerPath();
  const std::wstring name = std::filesystem::path(path).filename().wstring();
  EXPECT_EQ(name.rfind(L"quorvex_installer_", 0), 0u);
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  // A folder of its own, new and named at random, in the temporary folder.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  EXPECT_EQ(folder.parent_path(), std::filesystem::path(temp).parent_path());
  EXPECT_EQ(folder.filename().wstring().rfind(L"quorvex_update_", 0), 0u);
  EXPECT_EQ(folder.filename().wstring().size(), std::wstring(L"quorvex_update_").size() + 32);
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
  standin.PutFile("quorvex_installer.exe", StandinInstaller());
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
  const std::string standin_installer = StandinInstaller();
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
  const std::string standin_installer = StandinInstaller();
  standin.PutFile("quorvex_installer.exe", standin_installer);
  AnswerPolicyAndInstaller({{{"close", true}}, {{"default", true}}});
  ASSERT_TRUE(RunSelfUpdateAtStartup());
  EXPECT_EQ(standin.RequestsTo("/files/quorvex_installer.exe").size(), 2u);  // libcurl, then WinHttp
  const std::wstring path = UpdatedInstallerPath();
  const std::string command_line = StartedCommandLine(path);
  EXPECT_NE(command_line.find("--disable-self-update \"1\""), std::string::npos) << command_line;
  RemoveStartedInstaller(path);
}

// libcurl follows no redirect here: a 302's own body is no installer, and
// the WinHttp download, which follows the redirect, brings the installer.
TEST_F(SelfUpdateTest, MovedInstallerIsFetchedWhereItWasMovedTo) {
  const std::string standin_installer = StandinInstaller();
  standin.PutFile("moved_installer.exe", standin_installer);
  AnswerPolicyAndInstaller(
      {{{"status", 302},
        {"headers", {{"Location", standin.Origin() + "/files/moved_installer.exe"}}},
        {"body", "moved"}}});
  ASSERT_TRUE(RunSelfUpdateAtStartup());
  EXPECT_EQ(standin.RequestsTo("/files/quorvex_installer.exe").size(), 2u);  // libcurl, then WinHttp
  EXPECT_EQ(standin.RequestsTo("/files/moved_installer.exe").size(), 1u);
  const std::wstring path = UpdatedInstallerPath();
  EXPECT_TRUE(testsupport::ReadFile(path) == standin_installer);
  EXPECT_FALSE(StartedCommandLine(path).empty());
  RemoveStartedInstaller(path);
}

TEST_F(SelfUpdateTest, DisabledSelfUpdateSendsNothing) {
  GlobalConfig::Instance().disable_self_update = true;
  EXPECT_FALSE(RunSelfUpdateAtStartup());
  EXPECT_TRUE(standin.Requests().empty());
  EXPECT_TRUE(UpdateEvents().empty());
}

// A release-configured run takes the newer installer over verified https
// only: a plain http URL is refused before anything is fetched.
TEST_F(SelfUpdateTest, ReleaseRulesTakeTheInstallerOverVerifiedHttpsOnly) {
  const std::string standin_installer = StandinInstaller();
  standin.PutFile("quorvex_installer.exe", standin_installer);
  remote::SetReleaseRulesForTesting(true);

  standin.Respond(kPolicy, {{{"json", Policy(1, InstallerUrl())}}});
  EXPECT_FALSE(RunSelfUpdateAtStartup());
  EXPECT_TRUE(standin.RequestsTo("/files/quorvex_installer.exe").empty());
  EXPECT_FALSE(std::filesystem::exists(UpdatedInstallerPath()));

  // A server whose certificate no trusted CA issued is refused as well.
  standin.Respond(kPolicy,
                  {{{"json", Policy(1, standin.HttpsOrigin(false) + "/files/quorvex_installer.exe")}}});
  EXPECT_FALSE(RunSelfUpdateAtStartup());
  EXPECT_TRUE(standin.RequestsTo("/files/quorvex_installer.exe").empty());

  remote_test::TrustedRoot root(standin.CaPem());
  ASSERT_TRUE(root.ok());
  standin.Respond(kPolicy,
                  {{{"json", Policy(1, standin.HttpsOrigin(true) + "/files/quorvex_installer.exe")}}});
  ASSERT_TRUE(RunSelfUpdateAtStartup());
  const std::wstring path = UpdatedInstallerPath();
  EXPECT_FALSE(StartedCommandLine(path).empty());
  const auto requests = standin.RequestsTo("/files/quorvex_installer.exe");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["listener"], "trusted");
  RemoveStartedInstaller(path);
}

// The folder the installer lands in lets only this installer's side write:
// administrators and the system for an elevated installer, the user and the
// system otherwise, no one else and nothing inherited; its owner gets read
// rights only. The list is checked as the folder is given it: Wine keeps no
// access list on files (it reports one made from the Unix mode) and enforces
// none, which Windows alone shows.
TEST_F(SelfUpdateTest, DownloadFolderAccessListLetsOnlyThisSideWrite) {
  struct Case {
    bool elevated;
    std::wstring writer;
  };
  const std::wstring user = testsupport::CurrentUserSid();
  ASSERT_FALSE(user.empty());
  for (const Case& c : {Case{true, L"S-1-5-32-544"}, Case{false, user}}) {
    const std::wstring sddl = platform::PrivateFolderAccessList(c.elevated, user);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                     &descriptor, nullptr))
        << sddl;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << sddl;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl);
    std::vector<std::wstring> full_control;
    bool owner_rights = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      ACCESS_ALLOWED_ACE* ace = nullptr;
      ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
      ASSERT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
      EXPECT_EQ(ace->Header.AceFlags & INHERITED_ACE, 0);
      EXPECT_EQ(ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);  // the file inside gets the same
      LPWSTR sid = nullptr;
      ASSERT_TRUE(ConvertSidToStringSidW(&ace->SidStart, &sid));
      const std::wstring name = sid;
      LocalFree(sid);
      if (name == L"S-1-3-4") {
        owner_rights = true;
        EXPECT_EQ(ace->Mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | WRITE_DAC |
                               WRITE_OWNER | DELETE),
                  0u);
      } else {
        EXPECT_EQ(ace->Mask, static_cast<DWORD>(FILE_ALL_ACCESS)) << name;
        full_control.push_back(name);
      }
    }
    LocalFree(descriptor);
    EXPECT_TRUE(owner_rights);
    EXPECT_EQ(full_control, (std::vector<std::wstring>{c.writer, L"S-1-5-18"}));
  }
}

// Nobody else can open the file for writing while it downloads; what is
// started is exactly what the server sent.
TEST_F(SelfUpdateTest, FileCannotBeWrittenWhileItDownloads) {
  const std::string standin_installer = StandinInstaller();
  standin.PutFile("quorvex_installer.exe", standin_installer);
  // The body as one byte per character, as the stand-in sends it.
  std::string latin1;
  for (unsigned char c : standin_installer) {
    if (c < 0x80) {
      latin1 += static_cast<char>(c);
    } else {
      latin1 += static_cast<char>(0xC0 | (c >> 6));
      latin1 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  AnswerPolicyAndInstaller({{{"body_latin1", latin1}, {"split", 4096}, {"pause", 2.0}}});
  ASSERT_TRUE(IsNeedSelfUpdate());

  // While the server pauses after the first bytes, try what another program
  // could: open the file for writing and put its own program there.
  std::atomic<int> write_opens{0};
  std::atomic<bool> seen{false};
  std::thread intruder([&] {
    testsupport::WaitUntil(
        [&] {
          std::error_code ec;
          for (auto it = std::filesystem::recursive_directory_iterator(temp_dir.path(), ec);
               !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::wstring name = it->path().filename().wstring();
            if (name.rfind(L"quorvex_installer_", 0) != 0 || it->path().extension() != L".exe")
              continue;
            std::error_code size_ec;
            if (std::filesystem::file_size(it->path(), size_ec) < 4096) continue;
            seen = true;
            const platform::ScopedHandle writer(
                ::CreateFileW(it->path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (writer) {
              ++write_opens;
              DWORD written = 0;
              ::WriteFile(writer.Get(), "MZ planted", 10, &written, nullptr);
            }
            return true;
          }
          return false;
        },
        std::chrono::seconds(20));
  });
  const bool updated = Update();
  intruder.join();
  EXPECT_TRUE(seen.load()) << "the download was never seen in progress";
  EXPECT_EQ(write_opens.load(), 0);
  ASSERT_TRUE(updated);
  EXPECT_TRUE(testsupport::ReadFile(UpdatedInstallerPath()) == standin_installer);
  ASSERT_TRUE(LaunchUpdatedInstaller());
  RemoveStartedInstaller(UpdatedInstallerPath());
}

// A file changed after the download's write handle went and before the lock
// took hold is found out and never started.
TEST_F(SelfUpdateTest, FileChangedBeforeTheLockIsNotStarted) {
  standin.PutFile("quorvex_installer.exe", StandinInstaller());
  standin.Respond(kPolicy, {{{"json", Policy(1, InstallerUrl())}}});
  SetBetweenDownloadAndLockForTesting([](const std::wstring& path) {
    const platform::ScopedHandle writer(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ::SetFilePointer(writer.Get(), 0x480, nullptr, FILE_BEGIN);
    ::WriteFile(writer.Get(), "\xCC\xCC", 2, &written, nullptr);
  });
  EXPECT_FALSE(RunSelfUpdateAtStartup());
  const std::wstring path = UpdatedInstallerPath();
  EXPECT_FALSE(std::filesystem::exists(path + L".cmdline"));  // refused before any start
  const auto events = UpdateEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].params.at("result"), "0");
}

// From its creation to the start, the folder the installer lands in is held:
// nobody can rename it away and put another folder under its name (Wine, like
// Windows, refuses to rename a folder that is held open, but lets one be
// renamed while a file in it is open).
TEST_F(SelfUpdateTest, DownloadFolderCannotBeRenamedBeforeTheStart) {
  standin.PutFile("quorvex_installer.exe", StandinInstaller());
  standin.Respond(kPolicy, {{{"json", Policy(1, InstallerUrl())}}});
  ASSERT_TRUE(IsNeedSelfUpdate());
  std::wstring renamed_in_hook;
  SetBetweenDownloadAndLockForTesting([&](const std::wstring& path) {
    const std::wstring folder = std::filesystem::path(path).parent_path().wstring();
    if (::MoveFileExW(folder.c_str(), (folder + L".moved").c_str(), 0)) {
      renamed_in_hook = folder;
      ::MoveFileExW((folder + L".moved").c_str(), folder.c_str(), 0);
    }
  });
  ASSERT_TRUE(Update());
  EXPECT_EQ(renamed_in_hook, L"") << "renamed while the download was unlocked";
  const std::wstring folder = std::filesystem::path(UpdatedInstallerPath()).parent_path().wstring();
  const bool renamed = ::MoveFileExW(folder.c_str(), (folder + L".moved").c_str(), 0) != FALSE;
  if (renamed) ::MoveFileExW((folder + L".moved").c_str(), folder.c_str(), 0);
  EXPECT_FALSE(renamed) << "renamed after the download";
  ASSERT_TRUE(LaunchUpdatedInstaller());
  RemoveStartedInstaller(UpdatedInstallerPath());
}

// A temporary path that cannot be read (here longer than the platform takes)
// leaves no folder to download into: nothing is made elsewhere instead, at the
// drive's root, and nothing is fetched or started.
TEST_F(SelfUpdateTest, UnreadableTemporaryPathMakesNoFolderAndFetchesNothing) {
  standin.PutFile("quorvex_installer.exe", testsupport::ReadFile(testsupport::ProgramDir() / "standin_installer.exe"));
  standin.Respond(kPolicy, {{{"json", Policy(1, InstallerUrl())}}});
  ASSERT_TRUE(IsNeedSelfUpdate());
  const auto update_folders_at_root = [] {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(L"\\quorvex_update_*", &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  };
  const std::vector<std::wstring> before = update_folders_at_root();
  const std::wstring too_long = temp_dir.path().wstring() + L"\\" + std::wstring(300, L'a');
  for (const wchar_t* name : {L"TMP", L"TEMP"}) temp_env.Set(name, too_long);
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  ASSERT_TRUE(length == 0 || length > MAX_PATH) << "the temporary path was read";

  EXPECT_FALSE(Update());
  EXPECT_EQ(update_folders_at_root(), before);
  EXPECT_TRUE(standin.RequestsTo("/files/quorvex_installer.exe").empty());
}

// What is locked must be the very file that was written: another file put
// in its place while it was unlocked is refused, even one with the same
// bytes (its own writers, links or access list came with it).
TEST_F(SelfUpdateTest, AnotherFileInTheDownloadsPlaceIsNotStarted) {
  standin.PutFile("quorvex_installer.exe", StandinInstaller());
  standin.Respond(kPolicy, {{{"json", Policy(1, InstallerUrl())}}});
  bool swapped = false;
  SetBetweenDownloadAndLockForTesting([&](const std::wstring& path) {
    const std::wstring aside = path + L".written";
    swapped = ::MoveFileExW(path.c_str(), aside.c_str(), 0) &&
              ::CopyFileW(aside.c_str(), path.c_str(), TRUE);
  });
  EXPECT_FALSE(RunSelfUpdateAtStartup());
  ASSERT_TRUE(swapped);
  EXPECT_FALSE(std::filesystem::exists(UpdatedInstallerPath() + L".cmdline"));  // refused before any start
  const auto events = UpdateEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].params.at("result"), "0");
}

// The running installer's signature is read from its own file as it was
// opened at start-up: a running program's file can be renamed by anybody who
// may write its folder and another, unsigned, put under its name, which must
// not switch the check off.
TEST_F(SelfUpdateTest, RunningInstallerRenamedAfterItsStartKeepsTheCheck) {
  const std::filesystem::path fixtures = testsupport::FixturesDir() / "self_update";
  remote_test::TrustedRoot root(testsupport::ReadFile(fixtures / "ca.crt"));
  ASSERT_TRUE(root.ok());
  const std::filesystem::path running = temp_dir.path() / "running_installer.exe";
  std::filesystem::copy_file(fixtures / "signed_a.exe", running);
  SetRunningInstallerForTesting(running.wstring());  // as at start-up
  std::error_code ec;
  std::filesystem::rename(running, temp_dir.path() / "running_installer.old", ec);
  if (!ec) std::filesystem::copy_file(fixtures / "unsigned.exe", running);
  RecordProperty("running_image_renamed", ec ? "refused" : "yes");

  struct Case {
    const char* served;
    bool started;
  };
  for (const Case& c : {Case{"unsigned.exe", false}, Case{"signed_b.exe", false},
                        Case{"signed_a.exe", true}}) {
    standin.PutFile("quorvex_installer.exe", testsupport::ReadFile(fixtures / c.served));
    standin.Respond(kPolicy, {{{"json", Policy(1, InstallerUrl())}}});
    EXPECT_EQ(RunSelfUpdateAtStartup(), c.started) << c.served;
    const std::wstring path = UpdatedInstallerPath();
    if (c.started) {
      EXPECT_FALSE(StartedCommandLine(path).empty()) << c.served;
      RemoveStartedInstaller(path);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path + L".cmdline")) << c.served;
    }
  }
}

// A running installer whose headers name a certificate table that yields no
// signer may be a signed one whose table was spoilt: it hands over to
// nothing rather than take itself for an unsigned build.
TEST_F(SelfUpdateTest, RunningInstallerWithAnUnreadableSignatureHandsOverToNothing) {
  const std::filesystem::path fixtures = testsupport::FixturesDir() / "self_update";
  std::string image = testsupport::ReadFile(fixtures / "unsigned.exe");
  ASSERT_GT(image.size(), 0x200u);
  uint32_t nt = 0;
  std::memcpy(&nt, image.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), sizeof(nt));
  const size_t entry = nt + 4 + sizeof(IMAGE_FILE_HEADER) + offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) +
                       IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY);
  ASSERT_LT(entry + sizeof(IMAGE_DATA_DIRECTORY), image.size());
  const IMAGE_DATA_DIRECTORY table{static_cast<DWORD>(image.size()), 16};
  std::memcpy(image.data() + entry, &table, sizeof(table));
  image.append(16, '\xff');  // no certificate entry a signer could be read from
  const std::filesystem::path running = temp_dir.path() / "spoilt_installer.exe";
  testsupport::WriteFile(running, image);
  SetRunningInstallerForTesting(running.wstring());

  standin.PutFile("quorvex_installer.exe", testsupport::ReadFile(fixtures / "unsigned.exe"));
  standin.Respond(kPolicy, {{{"json", Policy(1, InstallerUrl())}}});
  EXPECT_FALSE(RunSelfUpdateAtStartup());
  EXPECT_FALSE(std::filesystem::exists(UpdatedInstallerPath() + L".cmdline"));
}

// A signed installer hands over only to a validly signed installer of the
// same publisher; an unsigned one (a test build) skips the check. The served
// programs are copies of the stand-in installer signed at build time.
TEST_F(SelfUpdateTest, SignedInstallerHandsOverOnlyToItsPublisher) {
  const std::filesystem::path fixtures = testsupport::FixturesDir() / "self_update";
  // While the signer's CA is no trusted root, even its own publisher's
  // installer is refused.
  SetRunningInstallerForTesting((fixtures / "signed_a.exe").wstring());
  standin.PutFile("quorvex_installer.exe", testsupport::ReadFile(fixtures / "signed_a.exe"));
  standin.Respond(kPolicy, {{{"json", Policy(1, InstallerUrl())}}});
  EXPECT_FALSE(RunSelfUpdateAtStartup());
  EXPECT_FALSE(std::filesystem::exists(UpdatedInstallerPath() + L".cmdline"));

  remote_test::TrustedRoot root(testsupport::ReadFile(fixtures / "ca.crt"));
  ASSERT_TRUE(root.ok());
  struct Case {
    const char* running;  // empty: this test program, unsigned
    const char* served;
    bool started;
  };
  const Case cases[] = {
      {"", "unsigned.exe", true},
      {"", "signed_b.exe", true},
      {"unsigned.exe", "unsigned.exe", true},
      {"signed_a.exe", "signed_a.exe", true},
      {"signed_a.exe", "unsigned.exe", false},
      {"signed_a.exe", "signed_b.exe", false},
      {"signed_a.exe", "rogue_a.exe", false},
      {"signed_a.exe", "tampered_a.exe", false},
  };
  for (const Case& c : cases) {
    SetRunningInstallerForTesting(*c.running ? (fixtures / c.running).wstring() : std::wstring());
    standin.PutFile("quorvex_installer.exe", testsupport::ReadFile(fixtures / c.served));
    standin.Respond(kPolicy, {{{"json", Policy(1, InstallerUrl())}}});
    const bool started = RunSelfUpdateAtStartup();
    EXPECT_EQ(started, c.started) << c.running << " -> " << c.served;
    const std::wstring path = UpdatedInstallerPath();
    if (started) {
      EXPECT_FALSE(StartedCommandLine(path).empty()) << c.running << " -> " << c.served;
      RemoveStartedInstaller(path);
    } else {
      // Refused before any start: nothing ran that could have written it.
      EXPECT_FALSE(std::filesystem::exists(path + L".cmdline")) << c.running << " -> " << c.served;
    }
  }
}

}  // namespace
