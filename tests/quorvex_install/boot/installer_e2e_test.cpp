// The real installer program end to end under Wine, against the loopback
// services: what it installs, what it writes to the registry and how each
// failure ends. The install flow's own paths are shown in-process by
// tests/quorvex_install/impl; these cases are about the program as a whole.
#include "boot/loopback_services.h"
#include "common/remote/oem_table.h"
#include "installer_harness.h"
#include "ipc_peer.h"
#include "platform/client_paths.h"
#include "platform/registry.h"
#include "support/cached_update_answer.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace fs = std::filesystem;

const std::wstring kInstallPath = L"C:\\Program Files\\Morvath\\Quorvex";
const std::wstring kAppDir = kInstallPath + L"\\Application";

class InstallerE2e : public e2e::InstallerTest {};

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
    bool download_directory;
    const char* setup_line;
    int64_t switches;
    std::optional<int64_t> oem_counter_before;  // absent: no value
    int64_t oem_counter;  // the channels marked: bit 1 is this installer's "kvq"
  } cases[] = {
      {1, true,
       "--install \"1\" --no-create-desktop-link \"1\" --no-create-start-menu-link \"1\" \n", 1,
       std::nullopt, 1},
      // Marks of other channels (2 and 4) stay beside it.
      {0, false,
       "--install \"1\" --no-create-desktop-link \"1\" --no-create-service \"\" "
       "--no-create-start-menu-link \"1\" \n",
       0, 6, 7},
  };
  services_.ServeClient(services_.SampleClient());
  const fs::path download_dir = options_.download_dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.auto_start_market);
    e2e::ClearProductState();
    std::error_code ec;
    fs::remove_all(download_dir, ec);
    options_.config["auto_start_market"] = c.auto_start_market;
    options_.download_dir = c.download_directory ? download_dir : fs::path();
    if (c.oem_counter_before) {
      ASSERT_TRUE(RegWriteQword(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"OemCounter",
                                *c.oem_counter_before));
    }
    const fs::path temp_library = e2e::InstallLogPath().parent_path() / "install-resources" / "7za.dll";
    fs::remove(temp_library, ec);
    const e2e::InstallerResult run = e2e::RunInstaller(options_);
    ASSERT_EQ(run.exit_code, 0) << run.log;
    // The 7-Zip library it loaded was not written into the user's temporary folder.
    EXPECT_FALSE(fs::exists(temp_library));

    // Each component unpacked into its folder in the data folder, its
    // archive in the download folder (the same folder by default), and its
    // setup run once with the fixed options.
    const std::vector<std::string> folders{"Application", "Engine", "Image"};
    const std::vector<std::string> archives{"Application.7z", "Engine.7z", "Image.7z"};
    if (c.download_directory) {
      EXPECT_EQ(e2e::FolderEntries(download_dir), archives);
      EXPECT_EQ(e2e::FolderEntries(e2e::kDataComponentDir), folders);
    } else {
      EXPECT_FALSE(fs::exists(download_dir));
      EXPECT_EQ(e2e::FolderEntries(e2e::kDataComponentDir),
                (std::vector<std::string>{"Application", "Application.7z", "Engine", "Engine.7z",
                                          "Image", "Image.7z"}));
    }
    for (const std::string& name : folders) {
      EXPECT_EQ(testsupport::ReadFile(e2e::kDataComponentDir / name / "setup_args.txt"),
                c.setup_line)
          << name;
    }
    for (const char* file : {"QuorvexLauncher.exe", "Uninstall.exe", "resources/icon/apk.ico"}) {
      EXPECT_TRUE(fs::exists(e2e::kDataComponentDir / "Application" / file)) << file;
    }
    // Each attempt's result is one record whose text ends in its own line
    // break, so an empty line follows it.
    const std::string attempt_line = "]: download 1 times, result 0\n\n";
    size_t attempts = 0;
    for (size_t at = run.log.find(attempt_line); at != std::string::npos;
         at = run.log.find(attempt_line, at + 1)) {
      ++attempts;
    }
    EXPECT_EQ(attempts, archives.size()) << run.log;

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
    EXPECT_EQ(RegQword(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"OemCounter"), c.oem_counter);
    EXPECT_FALSE(RegQword(HKEY_CURRENT_USER, e2e::kProductKey, L"OemCounter").has_value());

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


// What a failed first install must not leave behind: no registration the
// next run or the user could mistake for an installed client.
void ExpectNoRegistration() {
  // Start-up's detached probes (virtualisation, image disk) record machine
  // facts under the product key whenever they end, also after a rollback:
  // only what the install and start-up write must be gone.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    const std::string contents = e2e::RegKeyContents(root, e2e::kProductKey);
    for (const char* name : {"InstallPath ", "QuorvexData ", "Version ", "ClientType ",
                             "ExperimentId ", "ChannelId ", "InstallSource ", "OemCounter ",
                             "Quorvex\\ ", "Settings\\ ", "Env\\ "}) {
      EXPECT_THAT(contents, Not(HasSubstr(name))) << (root == HKEY_CURRENT_USER ? "HKCU" : "HKLM");
    }
  }
  EXPECT_FALSE(e2e::RegKeyExists(HKEY_LOCAL_MACHINE, e2e::kUninstallKey));
  EXPECT_FALSE(e2e::RegKeyExists(HKEY_CLASSES_ROOT, L"Quorvex"));
}

size_t FileGets(const nlohmann::json& requests, size_t from = 0) {
  size_t n = 0;
  for (size_t i = from; i < requests.size(); ++i) {
    const std::string path = requests[i]["path"];
    if (requests[i]["method"] == "GET" && path.rfind("/files/", 0) == 0) ++n;
  }
  return n;
}

TEST_F(InstallerE2e, SecondRunReusesArchivesWhoseDigestMatchesAndFetchesTheOthers) {
  services_.ServeClient(services_.SampleClient());
  ASSERT_EQ(e2e::RunInstaller(options_).exit_code, 0);
  const size_t first_requests = services_.Requests().size();
  ASSERT_GT(FileGets(services_.Requests()), 0u);

  // One cached archive damaged since: only that one is fetched again.
  e2e::ClearProductState();
  testsupport::WriteFile(options_.download_dir / "Image.7z", "not the archive");
  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  ASSERT_EQ(run.exit_code, 0) << run.log;
  const auto requests = services_.Requests();
  size_t image_gets = 0;
  for (size_t i = first_requests; i < requests.size(); ++i) {
    const std::string path = requests[i]["path"];
    if (requests[i]["method"] != "GET" || path.rfind("/files/", 0) != 0) continue;
    EXPECT_EQ(path, "/files/Image.7z");
    ++image_gets;
  }
  EXPECT_GT(image_gets, 0u);
  EXPECT_EQ(e2e::LinesWith(run.log, "already download md5").size(), 2u) << run.log;
  EXPECT_EQ(e2e::LinesWith(run.log, "start download Image").size(), 1u);
  EXPECT_EQ(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version"), L"5.2.0.1");

  // All three in place: nothing is fetched at all.
  e2e::ClearProductState();
  const size_t before_third = services_.Requests().size();
  const e2e::InstallerResult third = e2e::RunInstaller(options_);
  ASSERT_EQ(third.exit_code, 0) << third.log;
  EXPECT_EQ(FileGets(services_.Requests(), before_third), 0u);
  EXPECT_EQ(e2e::LinesWith(third.log, "already download md5").size(), 3u);
}

TEST_F(InstallerE2e, DigestMismatchAfterDownloadEndsWithCode7AndItsLogLine) {
  auto client = services_.SampleClient();
  const std::string served = client[1].md5;
  client[1].md5 = "00112233445566778899AABBCCDDEEFF";
  services_.ServeClient(client);
  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  EXPECT_EQ(run.exit_code, 7);
  // The digest the installer computed is the served archive's.
  std::string computed = served;
  for (auto& ch : computed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const auto lines = e2e::LinesWith(run.log, "compare md5 fail");
  ASSERT_EQ(lines.size(), 1u) << run.log;
  std::string line = lines[0];
  for (auto& ch : line) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_THAT(line, HasSubstr("local md5 " + computed + ", expect md5 00112233445566778899aabbccddeeff"));
  EXPECT_THAT(run.log, HasSubstr("download fail"));
  ExpectNoRegistration();
  // Nothing was unpacked: the install stage never began.
  for (const char* name : {"Application", "Engine", "Image"}) {
    EXPECT_FALSE(fs::exists(e2e::kDataComponentDir / name)) << name;
  }
}

// Network, answer and archive faults: each ends with its exit code; a
// failure leaves no registration and no archive under its final name that
// is not the served one; a recovered fault leaves a complete install. A host
// application that follows the run hears how it ended: "Installed", or the
// failure of the stage it failed in ("error" before the install stage,
// "InstallError" in it) as the last document. (An update service that never
// answers ends with 1 only after a minute of retries; the fetcher's own
// tests show that road.)
TEST_F(InstallerE2e, FaultsEndWithTheirCodeAndLeaveNoHalfWrittenState) {
  struct Case {
    const char* what;
    nlohmann::json update_responses;  // null: the built-in answer
    std::string engine_query;         // switches on the Engine archive
    const char* engine_name;          // null: "Engine"
    bool corrupt_image;
    int exit_code;
    const char* log_line;
    const char* host_end;               // the status of the host's last document
    const char* application = nullptr;  // a fixture in place of the Application archive
  } cases[] = {
      {"update service stalls, then answers the retry",
       {{{"stall", 1}}, {{"default", true}}}, "", nullptr, false, 0, "request compinfo success",
       "Installed"},
      {"update connection dropped, then answered",
       {{{"close", true}}, {{"default", true}}}, "", nullptr, false, 0,
       "request compinfo success", "Installed"},
      {"update answer with an error code", {{{"json", {{"code", 3}, {"msg", "busy"}}}}}, "",
       nullptr, false, 6, "request compinfo fail", "error"},
      {"component name that climbs out of the folder", nullptr, "", "..", false, 6,
       "bad component name", "error"},
      {"archive connection dropped half-way once", nullptr, "drop=200000&droptimes=1", nullptr,
       false, 0, "download success Engine", "Installed"},
      {"archive stalls half-way once", nullptr, "stall=200000&stalltimes=1&stallfor=2", nullptr,
       false, 0, "download success Engine", "Installed"},
      {"corrupt archive", nullptr, "", nullptr, true, 5, "extract file fail", "InstallError"},
      {"application archive without its uninstaller", nullptr, "", nullptr, false, 9,
       "file not found, Uninstall.exe", "InstallError", "no_uninstall"},
  };
  const testsupport::TempDir host_dir;
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path host_file = host_dir / ("host_" + std::to_string(row++) + ".jsonl");
    IpcPeer host("host", host_file);
    ASSERT_TRUE(host.WaitReady());
    e2e::ClearProductState();
    std::error_code ec;
    fs::remove_all(options_.download_dir, ec);
    // Must survive whatever a component name says.
    testsupport::WriteFile(options_.download_dir / "keep.txt", "keep");
    auto client = services_.SampleClient();
    client[1].url = services_.FileUrl("Engine.7z", c.engine_query);
    if (c.engine_name) client[1].name = c.engine_name;
    if (c.corrupt_image) client[2] = services_.Fixture("corrupt");
    if (c.application) client[0] = services_.Fixture(c.application);
    services_.ServeClient(client);
    if (!c.update_responses.is_null()) {
      nlohmann::json scenario = services_.LastScenario();
      scenario["responses"] = {{"/v3/pckvq_client_update", c.update_responses}};
      services_.SetScenario(scenario);
    }
    const e2e::InstallerResult run = e2e::RunInstaller(options_);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.log;
    EXPECT_THAT(run.log, HasSubstr(c.log_line));
    // Every document the run sent is in the host's channel once it ended.
    EXPECT_EQ(host.Stop(), 0);
    std::vector<std::string> statuses;
    for (const nlohmann::json& doc : ReadJsonLines(host_file)) {
      statuses.push_back(doc.value("status", ""));
    }
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), "INIT");
    EXPECT_EQ(statuses.back(), c.host_end) << ::testing::PrintToString(statuses);
    // Only the last document ends the run.
    for (const char* end : {"Installed", "InstallError", "error"}) {
      EXPECT_EQ(std::count(statuses.begin(), statuses.end(), end),
                end == std::string(c.host_end) ? 1 : 0)
          << end;
    }
    // "InstallError" belongs to a run that began to install.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "BeginInstall"),
              std::string(c.host_end) == "error" ? 0 : 1);
    EXPECT_EQ(testsupport::ReadFile(options_.download_dir / "keep.txt"), "keep");
    for (const auto& component : client) {
      const fs::path archive = options_.download_dir / (component.name + ".7z");
      if (fs::exists(archive)) {
        EXPECT_EQ(fs::file_size(archive), component.size) << component.name;
      }
    }
    if (c.exit_code == 0) {
      EXPECT_EQ(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version"), L"5.2.0.1");
      EXPECT_TRUE(fs::exists(e2e::kDataComponentDir / "Engine" / "setup_args.txt"));
    } else {
      ExpectNoRegistration();
    }
  }
}

// A plain web server (python3 -m http.server is one) sends no "Accept-Ranges"
// and answers every range with the whole file. The client still installs
// from it at once: each archive in one GET, the one above the size of one
// slice included, without a failed attempt or the WinHttp fallback.
TEST_F(InstallerE2e, ServerThatIgnoresRangesGivesEachArchiveInOneGet) {
  auto client = services_.SampleClient("ranges=ignore");
  client[2] = services_.Fixture("large", "ranges=ignore");
  ASSERT_GT(client[2].size, 15u * 1048576u);
  services_.ServeClient(client);
  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_THAT(run.log, Not(HasSubstr("curl download error")));
  EXPECT_THAT(run.log, Not(HasSubstr("winhttp download error")));
  EXPECT_EQ(e2e::LinesWith(run.log, "download 1 times, result 0").size(), client.size()) << run.log;
  EXPECT_THAT(e2e::LinesWith(run.log, "download 2 times"), IsEmpty());
  for (const auto& component : client) {
    SCOPED_TRACE(component.name);
    EXPECT_EQ(services_.RangesOf(component.name + ".7z").size(), 1u);
    EXPECT_EQ(fs::file_size(options_.download_dir / (component.name + ".7z")), component.size);
  }
  EXPECT_TRUE(fs::exists(e2e::kDataComponentDir / "Large" / "setup_args.txt"));
  EXPECT_EQ(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version"), L"5.2.0.1");
}

// The slices of a download's index file (after its header), or none while
// it cannot be read.
std::optional<nlohmann::json> IndexSlices(const fs::path& index) {
  const std::string text = testsupport::ReadFile(index);
  constexpr size_t kHeader = 29;  // "RANGEDL:SLICED-DOWNLOADS(2.0)"
  if (text.size() <= kHeader) return std::nullopt;
  try {
    return nlohmann::json::parse(text.substr(kHeader)).at("slices");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int64_t BytesKept(const nlohmann::json& slices) {
  int64_t kept = 0;
  for (const auto& slice : slices) kept += slice["capacity"].get<int64_t>();
  return kept;
}

TEST_F(InstallerE2e, KilledInstallerRunAgainCompletesFromItsPartialDownload) {
  // The Engine archive crawls on its first request, long enough for the
  // download to write its index with the bytes it has (every 10 s), and is
  // served at full speed to the run after the kill. The URLs stay the same:
  // an index is only resumed for the URL it was written for.
  auto client = services_.SampleClient();
  client[1].url = services_.FileUrl("Engine.7z", "throttle=25000&throttletimes=1");
  services_.ServeClient(client);
  const fs::path index = options_.download_dir / "Engine.7z.dlindex";
  {
    e2e::InstallerProcess first(options_);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
          const auto slices = IndexSlices(index);
          return slices && BytesKept(*slices) > 0;
        },
        std::chrono::seconds(40)))
        << first.LogSoFar();
    first.Kill();
  }
  ASSERT_TRUE(fs::exists(options_.download_dir / "Application.7z"));
  ASSERT_FALSE(fs::exists(options_.download_dir / "Engine.7z"));
  EXPECT_FALSE(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version").has_value());
  const std::optional<nlohmann::json> kept = IndexSlices(index);
  ASSERT_TRUE(kept.has_value());
  const size_t before = services_.Requests().size();
  const size_t engine_gets_before = services_.RangesOf("Engine.7z").size();

  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  ASSERT_EQ(run.exit_code, 0) << run.log;
  // The archive the killed run finished is taken as it is; the rest come now.
  std::vector<std::string> fetched;
  const auto requests = services_.Requests();
  for (size_t i = before; i < requests.size(); ++i) {
    if (requests[i]["method"] == "GET") fetched.push_back(requests[i]["path"]);
  }
  EXPECT_THAT(fetched, Not(::testing::Contains("/files/Application.7z")));
  EXPECT_THAT(fetched, ::testing::Contains("/files/Engine.7z"));
  EXPECT_THAT(run.log, HasSubstr("Application.7z already download md5"));
  // The half-downloaded archive goes on from its kept slices: each slice
  // the index left unfinished is asked for from its first missing byte, and
  // none from the start of the file.
  const std::vector<std::string> all_ranges = services_.RangesOf("Engine.7z");
  const std::vector<std::string> ranges(all_ranges.begin() + static_cast<std::ptrdiff_t>(engine_gets_before),
                                        all_ranges.end());
  std::vector<std::string> expected;
  for (const auto& slice : *kept) {
    const int64_t first = slice["begin"].get<int64_t>() + slice["capacity"].get<int64_t>();
    const int64_t last = slice["end"].get<int64_t>();
    if (first <= last) expected.push_back("bytes=" + std::to_string(first) + "-" + std::to_string(last));
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ranges, expected) << kept->dump();
  for (const std::string& range : ranges) EXPECT_NE(range.rfind("bytes=0-", 0), 0u) << range;
  EXPECT_EQ(testsupport::ReadFile(options_.download_dir / "Engine.7z").size(), client[1].size);
  for (const char* name : {"Application", "Engine", "Image"}) {
    EXPECT_TRUE(fs::exists(e2e::kDataComponentDir / name / "setup_args.txt")) << name;
  }
  EXPECT_EQ(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version"), L"5.2.0.1");
}

TEST_F(InstallerE2e, SecondSilentInstallerExitsZeroAndReportsTheErrorEvent) {
  services_.ServeClient(services_.SampleClient("throttle=40000"));
  e2e::InstallerProcess first(options_);
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !e2e::LinesWith(first.LogSoFar(), "start download").empty(); },
                      std::chrono::seconds(20)));

  e2e::InstallerOptions second_options(services_);
  second_options.collector_port = services_.OpenCollector();
  const e2e::InstallerResult second = e2e::RunInstaller(second_options);
  EXPECT_EQ(second.exit_code, 0) << second.log;
  EXPECT_THAT(second.log, Not(HasSubstr("NotifyStart")));
  EXPECT_TRUE(e2e::FolderEntries(second_options.download_dir).empty());

  bool reported = false;
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] {
        for (const auto& request : services_.CollectorRequests(second_options.collector_port)) {
          for (const auto& event : request.value("events", nlohmann::json::array())) {
            if (event["event_code"] == "dt_error" &&
                event["params"].value("error_code", "") == "101") {
              reported = true;
            }
          }
        }
        return reported;
      },
      std::chrono::seconds(10)));
  first.Kill();
}

TEST_F(InstallerE2e, DownloadOnlyRunLeavesArchivesThatAnInstallOnlyRunInstallsOnce) {
  constexpr uint64_t kOwnChannel = 2412;
  ClientPaths::Instance().Init(L"Quorvex");
  oem::MachineUpdateCache().Delete(oem::ClientUpdateInfoKey(kOwnChannel));
  services_.ServeClient(services_.SampleClient(), kOwnChannel);
  options_.config["channel_id"] = kOwnChannel;
  options_.args.push_back(L"--sdk-product=E2eHost");

  auto download_only = options_;
  download_only.args.push_back(L"--install-action=1");
  const e2e::InstallerResult first = e2e::RunInstaller(download_only);
  ASSERT_EQ(first.exit_code, 0) << first.log;
  EXPECT_EQ(e2e::FolderEntries(options_.download_dir),
            (std::vector<std::string>{"Application.7z", "Engine.7z", "Image.7z"}));
  EXPECT_FALSE(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version").has_value());

  // The install-only run asks nobody: the answer the first run cached and
  // the archives it left are all it needs.
  const size_t before = services_.Requests().size();
  auto install_only = options_;
  install_only.args.push_back(L"--install-action=2");
  const e2e::InstallerResult second = e2e::RunInstaller(install_only);
  ASSERT_EQ(second.exit_code, 0) << second.log;
  EXPECT_EQ(services_.Requests().size(), before);
  EXPECT_EQ(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version"), L"5.2.0.1");
  for (const char* name : {"Application", "Engine", "Image"}) {
    EXPECT_TRUE(fs::exists(e2e::kDataComponentDir / name / "setup_args.txt")) << name;
  }

  // The cached answer served exactly one install.
  e2e::ClearProductState();
  const e2e::InstallerResult third = e2e::RunInstaller(install_only);
  EXPECT_EQ(third.exit_code, 1) << third.log;
  EXPECT_THAT(third.log, HasSubstr("request compinfo fail"));
  ExpectNoRegistration();
}

// The channel's cached answer in the user's own OTable.db, which any program
// of the user may rewrite: one that names an archive of the planter's own
// (here a copy of the sample's application archive, with its digest).
class PlantedAnswer : public InstallerE2e {
 protected:
  static constexpr uint64_t kOwnChannel = 2413;
  void SetUp() override {
    InstallerE2e::SetUp();
    ClientPaths::Instance().Init(L"Quorvex");
    services_.ServeClient(services_.SampleClient(), kOwnChannel);
    options_.config["channel_id"] = kOwnChannel;
    options_.args.push_back(L"--sdk-product=E2eHost");
    const e2e::Component own = services_.SampleClient()[0];
    data::ClientUpdateInfo planted;
    planted.version = "6.6.6.6";
    planted.components.push_back({own.size, own.type, "Planted", own.url, own.md5, "6.6.6.6"});
    oem::OemTable().SetClientUpdateInfo(kOwnChannel, planted);
    oem::MachineUpdateCache().Delete(oem::ClientUpdateInfoKey(kOwnChannel));
  }
  void TearDown() override {
    testsupport::ForgetCachedUpdateAnswer(kOwnChannel);
    InstallerE2e::TearDown();
  }
  size_t UpdateRequests() const {
    size_t n = 0;
    for (const auto& request : services_.Requests()) {
      if (request["path"] == "/v3/pckvq_client_update") ++n;
    }
    return n;
  }
};

// The elevated installer neither installs what the planted answer names nor
// lets it stand in for the service's answer.
TEST_F(PlantedAnswer, IsNotInstalledAndTheServiceIsAsked) {
  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_GE(UpdateRequests(), 1u);
  EXPECT_FALSE(fs::exists(e2e::kDataComponentDir / "Planted"));
  EXPECT_FALSE(fs::exists(options_.download_dir / "Planted.7z"));
  EXPECT_EQ(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version"), L"5.2.0.1");
  for (const char* name : {"Application", "Engine", "Image"}) {
    EXPECT_TRUE(fs::exists(e2e::kDataComponentDir / name / "setup_args.txt")) << name;
  }
}

// An install-only run reads nothing but the cache: the user's table is no
// cache of its, so it finds no answer, even with the planted archive in the
// download folder.
TEST_F(PlantedAnswer, GivesAnInstallOnlyRunNoAnswer) {
  fs::create_directories(options_.download_dir);
  fs::copy_file(testsupport::FixturesDir() / "install" / "Application.7z", options_.download_dir / "Planted.7z");
  options_.args.push_back(L"--install-action=2");
  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  EXPECT_EQ(run.exit_code, 1) << run.log;
  EXPECT_THAT(run.log, HasSubstr("request compinfo fail"));
  EXPECT_FALSE(fs::exists(e2e::kDataComponentDir / "Planted"));
  EXPECT_FALSE(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version").has_value());
}

// A client that a completed install recorded, whose programs are gone: the
// installer runs as for a first install, and when that fails the record of
// the existing installation stays.
TEST_F(InstallerE2e, FailedUpdateOfARecordedInstallationKeepsItsRegistry) {
  RegWriteString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version", L"5.0.0.1");
  RegWriteString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"InstallPath", kInstallPath);
  RegWriteQword(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"ClientType", 1);
  RegWriteString(HKEY_CURRENT_USER, e2e::kApplicationKey, L"Version", L"5.0.0.1");
  RegWriteString(HKEY_LOCAL_MACHINE, e2e::kUninstallKey, L"DisplayVersion", L"5.0.0.1");
  auto client = services_.SampleClient();
  client[2] = services_.Fixture("corrupt");
  services_.ServeClient(client);
  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  EXPECT_EQ(run.exit_code, 5) << run.log;
  EXPECT_EQ(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version"), L"5.0.0.1");
  EXPECT_EQ(e2e::RegQword(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"ClientType"), 1);
  EXPECT_EQ(e2e::RegString(HKEY_CURRENT_USER, e2e::kApplicationKey, L"Version"), L"5.0.0.1");
  EXPECT_EQ(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kUninstallKey, L"DisplayVersion"), L"5.0.0.1");
}

// The interactive install window: install mode 1 starts the install in it at
// once; a start on an installed client opens no window and only hands over.
bool InstallWindowShown() {
  HWND window = ::FindWindowW(L"quorvex_install", nullptr);
  return window != nullptr && ::IsWindowVisible(window);
}

TEST_F(InstallerE2e, InstallModeOneInstallsInTheWindow) {
  services_.ServeClient(services_.SampleClient());
  options_.config["install_mode"] = 1;
  {
    e2e::InstallerProcess installer(options_);
    ASSERT_TRUE(installer.started());
    const bool shown = testsupport::WaitUntil([] { return InstallWindowShown(); },
                                              std::chrono::seconds(30), std::chrono::milliseconds(50));
    const int exit_code = installer.Wait(std::chrono::seconds(90));
    EXPECT_TRUE(shown) << "the install window never showed";
    ASSERT_EQ(exit_code, 0) << installer.LogSoFar();
    EXPECT_THAT(installer.LogSoFar(), HasSubstr("install comps success"));
  }
  EXPECT_EQ(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version"), L"5.2.0.1");
  EXPECT_FALSE(InstallWindowShown());
}

TEST_F(InstallerE2e, InstalledClientOpensNoWindowAndOnlyHandsOver) {
  // A client in place, in the normal mode (brand code 0).
  ClientPaths::Instance().Init(L"Quorvex");
  testsupport::TempDir dir;
  const fs::path install_dir = dir / "Quorvex";
  const fs::path app_dir = install_dir / "Application" / "5.2.0.1";
  fs::create_directories(app_dir);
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
    EXPECT_NE(path.rfind("/files/", 0), 0u) << path;
  }
}

}  // namespace
