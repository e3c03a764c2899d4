// The install variant end to end against the loopback file server: archives
// made by 7zz, the stand-in setup program, the real registry and 7-Zip.
#include "common/remote/http_request.h"
#include "config/global_config.h"
#include "download/task_launch.h"
#include "archive/arc_exception.h"
#include "impl/install.h"
#include "impl/install_comps.h"
#include "impl/publish_install_status.h"
#include "impl/reinstall.h"
#include "tool/launch_market.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/file_tree.h"
#include "platform/install_logger.h"
#include "platform/md5.h"
#include "platform/protected_files.h"
#include "platform/windows_helpers.h"
#include "platform/work_folder.h"
#include "platform/registry.h"
#include "platform/scoped_handle.h"
#include "platform/shell_link.h"
#include "platform/windows_helpers.h"
#include "support/folder_acl.h"
#include "support/forwarding_proxy.h"
#include "support/machine_proxy_setting.h"
#include "support/product_registry_fixture.h"
#include "support/product_shortcuts.h"
#include "service_standin.h"
#include "support/test_support.h"
#include "support/unix_link.h"
#include "tool/self_update.h"
#include "recording_sdk_client.h"
#include "wrapper/install_silent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <set>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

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
  void StartTask() { StartInstallTask(); }
  std::vector<int32_t> Kinds() {
    std::lock_guard lock(mutex);
    return kinds;
  }
  // Runs the variant on the install task thread, as the front ends do.
  bool RunTask() {
    StartInstallTask();
    const bool ended = WaitForTaskEnd(std::chrono::steady_clock::now() + std::chrono::seconds(60));
    install_task.join();
    return ended;
  }

 private:
  std::mutex mutex;
  std::vector<int32_t> kinds;
};

// The per-channel answer cache, kept across runs as the real one is, and
// the number of times the update service was asked.
struct FakeCache {
  std::map<std::optional<uint64_t>, flow::ClientUpdateInfo> answers;
  int requests = 0;
};

class FakeSource : public flow::ClientUpdateSource {
 public:
  explicit FakeSource(flow::ClientUpdateInfo answer, FakeCache* cache = nullptr)
      : info(std::move(answer)), cache_(cache) {}
  std::optional<flow::ClientUpdateInfo> Request() override {
    if (cache_) ++cache_->requests;
    ThrowIn("request");
    return info;
  }
  std::optional<flow::ClientUpdateInfo> GetCached(std::optional<uint64_t> channel) override {
    if (!cache_) return std::nullopt;
    const auto it = cache_->answers.find(channel);
    if (it == cache_->answers.end()) return std::nullopt;
    return it->second;
  }
  void SetCached(std::optional<uint64_t> channel, const flow::ClientUpdateInfo& answer) override {
    if (cache_) cache_->answers[channel] = answer;
  }
  void DeleteCached(std::optional<uint64_t> channel) override {
    if (cache_) cache_->answers.erase(channel);
  }
  void MarkOemChannel(const std::string&) override { ThrowIn("mark"); }
  HttpResult HttpDownloadFile(const std::string& url, const std::wstring& path,
                              const std::function<void(double)>&) override {
    ++fallback_calls;
    ThrowIn("fallback");
    if (during_fallback) during_fallback();
    if (!real_fallback) return {12029, 0};
    const HttpResponse response = ::HttpDownloadFile(url, path);
    return {response.error_code, response.http_code};
  }
  void QueryStopDownload(std::optional<uint64_t>) override {
    ThrowIn("stop query");
    std::this_thread::sleep_for(stop_query_time);
  }
  void ThrowIn(const std::string& where) const {
    if (throw_in == where) throw std::runtime_error("thrown in " + where);
  }
  flow::ClientUpdateInfo info;
  bool real_fallback = false;  // the plain download over WinHttp, else a failing one
  std::function<void()> during_fallback;  // runs as the fallback starts
  std::string throw_in;  // "request", "stop query", "fallback" or "mark": throws there
  std::atomic<int> fallback_calls{0};
  std::chrono::milliseconds stop_query_time{0};

 private:
  FakeCache* cache_;
};

// Requests of one key that the file server logged, by method.
size_t RequestCount(const std::string& key, const std::string& method) {
  std::ifstream in(testsupport::BuildDir() / "servers" / "install_files_log" / (key + ".log"));
  size_t count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(method + " ", 0) == 0) ++count;
  }
  return count;
}

std::mutex g_statuses_mutex;
std::vector<std::string> g_statuses;

using testsupport::kProductKey;
using testsupport::kUninstallKey;

// Makes the key (when missing) and refuses every writer its values and
// sub-keys; it can still be read and deleted.
bool DenyValueWrites(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_READ | WRITE_DAC | KEY_WOW64_64KEY,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  bool ok = ::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                       &everyone) != FALSE;
  std::vector<BYTE> acl_bytes(512);
  auto* acl = reinterpret_cast<ACL*>(acl_bytes.data());
  SECURITY_DESCRIPTOR descriptor;
  ok = ok && ::InitializeAcl(acl, static_cast<DWORD>(acl_bytes.size()), ACL_REVISION) &&
       ::AddAccessDeniedAce(acl, ACL_REVISION, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, everyone) &&
       ::AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, everyone) &&
       ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
       ::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
       ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
  if (everyone) ::FreeSid(everyone);
  ::RegCloseKey(key);
  return ok;
}

class InstallFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ClearProductKeys();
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
  void TearDown() override {
    testsupport::ClearProductKeys();
    // What shut-down does for the program: the 7-Zip library's folder goes.
    platform::RemoveWorkFolder();
  }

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

  int32_t RunInstall(std::shared_ptr<RecordingFrontEnd>& front_end, flow::ClientUpdateInfo info,
                     FakeCache* cache = nullptr) {
    front_end = std::make_shared<RecordingFrontEnd>();
    Install install(front_end, std::make_unique<FakeSource>(std::move(info), cache));
    return install.Run();
  }

  // A generated file of the server as the one component of an answer, the
  // server's switches in its URL; its digest from a clean download.
  flow::ClientUpdateInfo GeneratedAnswer(int64_t size, const std::string& key,
                                         const std::string& query) {
    const std::string base = "http://127.0.0.1:" + std::to_string(port_) + "/f/" +
                             std::to_string(size) + "/Gen.bin";
    std::string& md5 = reference_md5_[size];
    if (md5.empty()) {
      rangedl::Downloader reference;
      const fs::path copy = root_ / "reference.bin";
      EXPECT_EQ(reference.start(base, WideToUtf8(copy.wstring())).get(), rangedl::SUCCESSED);
      md5 = Md5FileHex(copy);
    }
    flow::ClientUpdateInfo info;
    info.version = "9.1.0";
    flow::Component c;
    c.name = "Gen";
    c.type = 1;
    c.size = static_cast<uint64_t>(size);
    c.md5 = md5;
    c.version = "1.0";
    c.url = base + "?key=" + key + (query.empty() ? "" : "&" + std::string(query));
    info.components.push_back(c);
    return info;
  }

  fs::path ComponentFolder(const std::string& name) const {
    return root_ / "Data" / "Component" / name;
  }

  // An install-only run of the host's SDK for `channel`, whose answer a
  // download-only run kept in `cache`, and whose download folder holds the
  // archives that run checked, but for Image.7z, replaced since by the
  // manifest's failing archive.
  void PrepareInstallOnlyRunWithImageReplaced(uint64_t channel, FakeCache& cache) {
    const fs::path downloads = root_ / "Downloads";
    g_global_config->component_dir = downloads.wstring();
    g_global_config->sdk_product = "FlowHost";
    g_global_config->install_config.channel_id = channel;
    g_global_config->install_action = 2;
    const fs::path fixtures = testsupport::FixturesDir() / "install";
    fs::create_directories(downloads);
    for (const auto& entry : manifest_["components"]) {
      const std::string name = entry["name"];
      fs::copy_file(fixtures / (name + ".7z"), downloads / (name + ".7z"));
    }
    const std::string swapped_name = manifest_["failing"]["name"];
    fs::remove(downloads / "Image.7z");
    fs::copy_file(fixtures / (swapped_name + ".7z"), downloads / "Image.7z");
    cache.answers[channel] = Answer(port_);
  }

  testsupport::TempDir root_;
  json manifest_;
  std::map<int64_t, std::string> reference_md5_;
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

// The failures of the install road, each set up on a good answer: every one
// ends with its exit code and the error event, records what failed, and
// rolls the first install's registration back.
TEST_F(InstallFlow, FailuresEndWithTheirCodeAndRollBackTheFirstInstall) {
  testsupport::WriteFile(root_ / "Data" / "keep.txt", "keep");
  testsupport::WriteFile(ComponentFolder("Engine") / "keep.txt", "keep");
  const std::string served_md5 = manifest_["components"][0]["md5"];
  const fs::path blocked_library = root_ / "blocked" / "7za.dll";
  // Some failures are told only by their log line.
  InstallLogger::Instance().Start(testsupport::UniqueName("flow"), std::ios::trunc);
  const fs::path log_path = InstallLogger::Instance().path();
  const auto logged = [&](const std::string& line) {
    return testsupport::WaitUntil(
        [&] { return testsupport::ReadFile(log_path).find(line) != std::string::npos; });
  };
  // What each component's setup program leaves, gone before a case whose
  // check asks whether the setups ran.
  const auto setup_records = [&] {
    std::vector<fs::path> records;
    for (const auto& entry : manifest_["components"]) {
      records.push_back(ComponentFolder(entry["name"]) / "setup_args.txt");
    }
    return records;
  };
  const auto forget_setups = [&] {
    for (const fs::path& record : setup_records()) fs::remove(record);
  };
  const std::wstring component_root = (root_ / "Data" / "Component").wstring();
  struct Case {
    const char* what;
    std::function<void(flow::ClientUpdateInfo&)> answer;  // changes to the good answer
    std::function<void(Install&)> prepare;                 // before the run
    int32_t exit_code;
    std::function<void(const flow::ClientUpdateInfo&, const FailureDetails&)> check;
  };
  const Case cases[] = {
      {"digest mismatch after the download",
       [](flow::ClientUpdateInfo& info) { info.components[0].md5 = std::string(32, '0'); }, {}, 7,
       [&](const flow::ClientUpdateInfo& info, const FailureDetails& failure) {
         EXPECT_EQ(failure.error_message, info.components[0].url);
         EXPECT_EQ(failure.error_message_1, served_md5);
       }},
      {"component name that climbs out of the folder",
       [](flow::ClientUpdateInfo& info) { info.components[1].name = ".."; }, {}, 6, {}},
      {"component name with a climbing path",
       [](flow::ClientUpdateInfo& info) { info.components[1].name = "a\\..\\..\\x"; }, {}, 6, {}},
      {"empty component name", [](flow::ClientUpdateInfo& info) { info.components[1].name = ""; },
       {}, 6, {}},
      // Windows drops trailing points and blanks: these name the folder
      // Engine, which would be emptied; CON names a device.
      {"component name with a trailing point",
       [](flow::ClientUpdateInfo& info) { info.components[1].name = "Engine."; }, {}, 6,
       [&](const flow::ClientUpdateInfo&, const FailureDetails&) {
         EXPECT_TRUE(fs::exists(ComponentFolder("Engine") / "keep.txt"));
       }},
      {"component name with a trailing blank",
       [](flow::ClientUpdateInfo& info) { info.components[1].name = "Engine "; }, {}, 6,
       [&](const flow::ClientUpdateInfo&, const FailureDetails&) {
         EXPECT_TRUE(fs::exists(ComponentFolder("Engine") / "keep.txt"));
       }},
      {"component name of a device",
       [](flow::ClientUpdateInfo& info) { info.components[1].name = "CON"; }, {}, 6, {}},
      {"setup program that fails",
       [&](flow::ClientUpdateInfo& info) {
         info.components.push_back(ComponentOf(manifest_["failing"], port_));
       },
       {}, 3,
       [](const flow::ClientUpdateInfo&, const FailureDetails& failure) {
         EXPECT_EQ(failure.detail_codes[0], 1);
         EXPECT_EQ(failure.current_component, "BadSetup");
       }},
      {"application component without its uninstaller",
       [&](flow::ClientUpdateInfo& info) {
         info.components[0] = ComponentOf(manifest_["no_uninstall"], port_);
       },
       {}, 9,
       [&](const flow::ClientUpdateInfo&, const FailureDetails& failure) {
         EXPECT_EQ(failure.error_message, "Uninstall.exe");
         EXPECT_EQ(failure.current_component, "NoUninstall");
         // Unpacked, and found incomplete before its setup ran.
         EXPECT_TRUE(fs::exists(ComponentFolder("NoUninstall") / "QuorvexLauncher.exe"));
         EXPECT_FALSE(fs::exists(ComponentFolder("NoUninstall") / "setup_args.txt"));
       }},
      {"archive library that cannot be written",
       {},
       [&](Install& install) {
         fs::create_directories(blocked_library);  // a folder where the file goes
         install.seven_zip_path = blocked_library.wstring();
       },
       8,
       [](const flow::ClientUpdateInfo&, const FailureDetails& failure) {
         EXPECT_EQ(failure.error_message, "7za.dll");
         EXPECT_NE(failure.detail_codes[0], 0);
       }},
      {"registry write refused",
       {}, [](Install&) { ASSERT_TRUE(DenyValueWrites(HKEY_LOCAL_MACHINE, kProductKey)); },
       4, {}},
      // The first registry write after the components: every setup ran.
      {"version write refused after the components were installed",
       {},
       [&](Install&) {
         forget_setups();
         SetExtractionObserver([](const std::wstring&) {
           ASSERT_TRUE(DenyValueWrites(HKEY_LOCAL_MACHINE, kProductKey));
         });
       },
       4,
       [&](const flow::ClientUpdateInfo&, const FailureDetails&) {
         for (const fs::path& record : setup_records()) EXPECT_TRUE(fs::exists(record)) << record;
         EXPECT_TRUE(logged("set post registery fail"));
         EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayName", L"none"),
                   L"none");
       }},
      // Setup programs run elevated from the components' folder: unpacking
      // into one that ordinary users may still change is refused.
      {"component folder that cannot be protected",
       {},
       [&](Install&) {
         forget_setups();
         // The archives go elsewhere: only the components' folder is refused.
         g_global_config->component_dir = (root_ / "Downloads").wstring();
         platform::SetFolderProtectionRefusal([component_root](const std::wstring& folder) {
           return folder == component_root ? static_cast<unsigned long>(ERROR_PRIVILEGE_NOT_HELD)
                                           : 0ul;
         });
       },
       5,
       [&](const flow::ClientUpdateInfo&, const FailureDetails& failure) {
         EXPECT_EQ(failure.detail_codes[0], static_cast<int32_t>(ERROR_PRIVILEGE_NOT_HELD));
         EXPECT_TRUE(logged("protect folder fail, " + WideToUtf8(component_root) + ", error 1314"));
         for (const fs::path& record : setup_records()) EXPECT_FALSE(fs::exists(record)) << record;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ClearProductKeys();
    SetExtractionObserver({});
    platform::SetFolderProtectionRefusal({});
    g_global_config->component_dir = component_root;
    g_global_config->exit_code = 0;
    for (size_t i = 0; i < 4; ++i) g_global_config->SetDetailCode(i, 0);
    for (size_t i = 0; i < 3; ++i) g_global_config->SetErrorMessage(i, "");
    g_global_config->SetCurrentComponent("");
    flow::ClientUpdateInfo info = Answer(port_);
    if (c.answer) c.answer(info);
    auto front_end = std::make_shared<RecordingFrontEnd>();
    Install install(front_end, std::make_unique<FakeSource>(info));
    if (c.prepare) c.prepare(install);
    EXPECT_EQ(install.Run(), c.exit_code);
    const std::vector<int32_t> kinds = front_end->Kinds();
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), 100);
    EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L"none"), L"none");
    EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kProductKey, L"Version", L"none"), L"none");
    if (c.check) c.check(info, g_global_config->GetFailureDetails());
  }
  SetExtractionObserver({});
  platform::SetFolderProtectionRefusal({});
  EXPECT_TRUE(fs::exists(root_ / "Data" / "keep.txt"));
}

// With an SDK product the channel's answer is kept for later runs: an answer
// that fails the name check must never be kept, and one kept by an earlier
// installer must not fail every run that follows.
TEST_F(InstallFlow, SdkRunKeepsOnlyAnInstallableAnswerForItsChannel) {
  constexpr uint64_t kChannel = 2412;
  g_global_config->sdk_product = "FlowHost";
  g_global_config->install_config.channel_id = kChannel;
  auto bad = Answer(port_);
  bad.components[1].name = "..";
  FakeCache cache;
  std::shared_ptr<RecordingFrontEnd> front_end;

  EXPECT_EQ(RunInstall(front_end, bad, &cache), 6);
  EXPECT_TRUE(cache.answers.empty());

  g_global_config->exit_code = 0;
  ASSERT_EQ(RunInstall(front_end, Answer(port_), &cache), 0);
  EXPECT_EQ(cache.requests, 2);
  ASSERT_EQ(cache.answers.count(kChannel), 1u);
  EXPECT_EQ(cache.answers[kChannel].components[1].name, Answer(port_).components[1].name);

  // A bad answer left in the cache is dropped and the service asked again.
  cache.answers[kChannel] = bad;
  testsupport::ClearProductKeys();
  ASSERT_EQ(RunInstall(front_end, Answer(port_), &cache), 0);
  EXPECT_EQ(cache.requests, 3);
  ASSERT_EQ(cache.answers.count(kChannel), 1u);
  EXPECT_EQ(cache.answers[kChannel].components[1].name, Answer(port_).components[1].name);

  // A good kept answer is used as it is.
  testsupport::ClearProductKeys();
  EXPECT_EQ(RunInstall(front_end, bad, &cache), 0);
  EXPECT_EQ(cache.requests, 3);
}

// The unpacked components' folder, whose setup programs run elevated, is
// locked against ordinary users; so is a download folder the installer makes,
// while one the user named and made keeps its own list. (Wine keeps no list
// for a file, so the folders given the protected list are watched as well.)
TEST_F(InstallFlow, ComponentFolderIsLockedAndANamedDownloadFolderKeepsItsAcl) {
  struct Case {
    const char* download_folder;  // under the test root; null: the default
    bool exists_before;
    bool download_locked;
  };
  const Case cases[] = {{nullptr, false, true}, {"NewDownloads", false, true},
                        {"MyDownloads", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.download_folder ? c.download_folder : "default");
    testsupport::ClearProductKeys();
    std::error_code ec;
    fs::remove_all(root_ / "Data", ec);
    const fs::path component_root = root_ / "Data" / "Component";
    const fs::path downloads = c.download_folder ? root_ / c.download_folder : component_root;
    if (c.exists_before) fs::create_directories(downloads);
    const testsupport::FileAcl before = testsupport::ReadFileAcl(downloads.wstring());
    g_global_config->component_dir = downloads.wstring();
    std::map<std::wstring, platform::UsersAccess> protected_folders;
    platform::SetFolderProtectionObserver(
        [&](const std::wstring& folder, platform::UsersAccess users) {
          protected_folders[fs::path(folder).wstring()] = users;
        });
    std::shared_ptr<RecordingFrontEnd> front_end;
    const int32_t code = RunInstall(front_end, Answer(port_));
    platform::SetFolderProtectionObserver({});
    ASSERT_EQ(code, 0);
    // The data folder (which lies at a drive's root) with the two folders the
    // client writes as the user, the components' folder, the install folder
    // (outside Program Files here) and a download folder made here; never a
    // component's own folder.
    using platform::UsersAccess;
    std::map<std::wstring, UsersAccess> expected = {
        {(root_ / "Data").wstring(), UsersAccess::kReadExecute},
        {(root_ / "Data" / "app").wstring(), UsersAccess::kModify},
        {(root_ / "Data" / "mivra_data").wstring(), UsersAccess::kModify},
        {component_root.wstring(), UsersAccess::kReadExecute},
        {(root_ / "Install").wstring(), UsersAccess::kReadExecute}};
    if (c.download_locked) expected[downloads.wstring()] = UsersAccess::kReadExecute;
    EXPECT_EQ(protected_folders, expected);
    if (!c.download_locked) {
      EXPECT_TRUE(testsupport::SameAcl(testsupport::ReadFileAcl(downloads.wstring()), before));
    }
  }
}

// The data folder lies at a drive's root, where any user may create a folder
// or a link first; its Component folder and an install folder outside
// Program Files are where the setup programs run and install. One that is a
// link, or belongs to someone else, is refused before anything is unpacked
// there: exit code 5 with its reason as detail code. Wine shows links to
// folders; junctions and owners come through the probes.
TEST_F(InstallFlow, FoldersThatAreLinksOrSomeoneElsesAreRefused) {
  const std::wstring user = L"S-1-5-21-1004336348-1177238915-682003330-1001";
  const fs::path data = root_ / "Data";
  const fs::path elsewhere = root_ / "elsewhere";
  struct Case {
    const char* what;
    fs::path link;      // made a link to `elsewhere`
    fs::path owned;     // reported as the user's
    fs::path junction;  // reported as a reparse point
    fs::path install;   // the install folder, when not the default
    bool named_downloads;  // archives outside the data folder: refused at the install stage
    int32_t detail;
  };
  const Case cases[] = {
      {"data folder is a link", data, {}, {}, {}, false, 681},
      {"data folder is a link, archives elsewhere", data, {}, {}, {}, true, 681},
      {"Component is a link", data / "Component", {}, {}, {}, false, 681},
      {"data folder is a junction", {}, {}, data, {}, false, 681},
      {"data folder is the user's", {}, data, {}, {}, false, ERROR_INVALID_OWNER},
      {"Component is the user's", {}, data / "Component", {}, {}, true, ERROR_INVALID_OWNER},
      {"install folder is a link", root_ / "Install", {}, {}, {}, false, 681},
      {"install folder is the user's", {}, root_ / "Install", {}, {}, false, ERROR_INVALID_OWNER},
      {"folder above the install folder is a link", root_ / "Above", {}, {}, root_ / "Above" / "Quorvex",
       false, 681},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ClearProductKeys();
    g_global_config->exit_code = 0;
    g_global_config->SetDetailCode(0, 0);
    std::error_code ec;
    fs::remove_all(data, ec);
    fs::remove_all(root_ / "Install", ec);
    fs::remove_all(elsewhere, ec);
    fs::create_directories(elsewhere);
    if (!c.link.empty()) fs::create_directories(c.link.parent_path());
    std::optional<testsupport::UnixLink> link;
    if (!c.link.empty()) {
      link.emplace(c.link, elsewhere);
      ASSERT_TRUE(link->made());
    }
    for (const fs::path& folder : {c.owned, c.junction}) {
      if (!folder.empty()) fs::create_directories(folder);
    }
    platform::SetFolderOwnerProbeForTesting([&](const std::wstring& path) {
      return fs::path(path) == c.owned ? std::optional<std::wstring>(user) : std::nullopt;
    });
    platform::SetReparsePointProbeForTesting(
        [&](const std::wstring& path) { return !c.junction.empty() && fs::path(path) == c.junction; });
    g_global_config->install_dir = (c.install.empty() ? root_ / "Install" : c.install).wstring();
    g_global_config->component_dir =
        (c.named_downloads ? root_ / "Downloads" : data / "Component").wstring();
    std::shared_ptr<RecordingFrontEnd> front_end;
    const int32_t code = RunInstall(front_end, Answer(port_));
    platform::SetFolderOwnerProbeForTesting({});
    platform::SetReparsePointProbeForTesting({});
    EXPECT_EQ(code, 5);
    EXPECT_EQ(g_global_config->GetFailureDetails().detail_codes[0], c.detail);
    EXPECT_EQ(front_end->Kinds().back(), 100);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    for (const auto& entry : manifest_["components"]) {
      EXPECT_FALSE(fs::exists(data / "Component" / entry["name"].get<std::string>() / "setup_args.txt"));
    }
  }
  g_global_config->install_dir = (root_ / "Install").wstring();
  g_global_config->component_dir = (data / "Component").wstring();
}

// An install folder outside Program Files (a drive other than the system's)
// is made with the protected list, and so is every folder above it that the
// install makes.
TEST_F(InstallFlow, InstallFolderOutsideProgramFilesIsBornProtected) {
  g_global_config->install_dir = (root_ / "D" / "Program Files" / "Morvath" / "Quorvex").wstring();
  std::map<std::wstring, platform::UsersAccess> protected_folders;
  platform::SetFolderProtectionObserver([&](const std::wstring& folder, platform::UsersAccess users) {
    protected_folders[fs::path(folder).wstring()] = users;
  });
  std::shared_ptr<RecordingFrontEnd> front_end;
  const int32_t code = RunInstall(front_end, Answer(port_));
  platform::SetFolderProtectionObserver({});
  ASSERT_EQ(code, 0);
  for (const fs::path& folder : {root_ / "D", root_ / "D" / "Program Files",
                                 root_ / "D" / "Program Files" / "Morvath",
                                 root_ / "D" / "Program Files" / "Morvath" / "Quorvex"}) {
    ASSERT_EQ(protected_folders.count(folder.wstring()), 1u) << folder;
    EXPECT_EQ(protected_folders[folder.wstring()], platform::UsersAccess::kReadExecute);
  }
  EXPECT_EQ(protected_folders.count(root_.path().wstring()), 0u);
  g_global_config->install_dir = (root_ / "Install").wstring();
}

// Each component's setup program runs elevated: it is started only as the
// file unpacked, held against writers until it ends, never through a link
// that leads elsewhere.
TEST_F(InstallFlow, SetupProgramReachedThroughALinkIsNotStarted) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::copy_file(testsupport::ProgramDir() / "install_setup_stub.exe", elsewhere / "Setup.exe");
  fs::create_directories(root_ / "Data" / "Component");
  const testsupport::UnixLink link(ComponentFolder("Engine"), elsewhere);
  ASSERT_TRUE(link.made());
  g_global_config->exit_code = 0;
  EXPECT_FALSE(ExecuteSetup(ComponentFolder("Engine").wstring()));
  EXPECT_EQ(g_global_config->exit_code, 3);
  EXPECT_EQ(g_global_config->GetFailureDetails().detail_codes[0], 681);
  EXPECT_FALSE(fs::exists(elsewhere / "setup_args.txt"));
  g_global_config->exit_code = 0;
  // The same program where it was unpacked runs.
  EXPECT_TRUE(ExecuteSetup(elsewhere.wstring()));
  EXPECT_TRUE(fs::exists(elsewhere / "setup_args.txt"));
}

// Between the digest check and the end of the extraction nobody can write or
// replace the archive, even in a download folder outside the locked one.
TEST_F(InstallFlow, ArchiveIsHeldAgainstWritersFromItsCheckThroughItsExtraction) {
  const std::wstring writer = (testsupport::ProgramDir() / "archive_writer.exe").wstring();
  // The data folder's own Component folder, a download folder the installer
  // makes, archives that a second run finds already there, and a download
  // folder that was there before (whose archives are digested again).
  for (const char* folder : {"Data\\Component", "Downloads", "Downloads", "MyDownloads"}) {
    SCOPED_TRACE(folder);
    testsupport::ClearProductKeys();
    const fs::path downloads = root_ / folder;
    fs::create_directories(root_ / "MyDownloads");
    g_global_config->component_dir = downloads.wstring();
    std::vector<std::pair<std::string, int>> attempts;
    SetExtractionObserver([&](const std::wstring& archive) {
      attempts.emplace_back(WideToUtf8(fs::path(archive).filename().wstring()),
                            testsupport::RunProcess(L"\"" + writer + L"\" \"" + archive + L"\""));
    });
    std::shared_ptr<RecordingFrontEnd> front_end;
    const int32_t code = RunInstall(front_end, Answer(port_));
    SetExtractionObserver({});
    ASSERT_EQ(code, 0);
    ASSERT_EQ(attempts.size(), manifest_["components"].size());
    for (const auto& [name, result] : attempts) EXPECT_EQ(result, 0) << name;
    // Once the install is done the archive is free again: the writer can.
    EXPECT_EQ(testsupport::RunProcess(L"\"" + writer + L"\" \"" +
                                      (downloads / "Engine.7z").wstring() + L"\""),
              3);
  }
}

// A download folder that ordinary users can write can be renamed away and
// put back with other archives while one is held: what is unpacked is still
// the archive whose digest was checked (Windows refuses that rename while the
// archive is open; Wine allows it).
TEST_F(InstallFlow, ArchiveFolderSwappedAfterTheCheckDoesNotChangeWhatIsUnpacked) {
  const fs::path downloads = root_ / "Downloads";
  g_global_config->component_dir = downloads.wstring();
  const fs::path fixtures = testsupport::FixturesDir() / "install";
  const std::string other = manifest_["failing"]["name"];
  bool swapped = false;
  SetExtractionObserver([&](const std::wstring& archive) {
    if (swapped || fs::path(archive).filename() != "Application.7z") return;
    std::error_code ec;
    fs::rename(downloads, root_ / "Downloads.old", ec);
    if (ec) return;
    fs::create_directories(downloads);
    for (const auto& entry : manifest_["components"]) {
      const std::string name = entry["name"];
      fs::copy_file(fixtures / ((name == "Application" ? other : name) + ".7z"),
                    downloads / (name + ".7z"));
    }
    swapped = true;
  });
  std::shared_ptr<RecordingFrontEnd> front_end;
  const int32_t code = RunInstall(front_end, Answer(port_));
  SetExtractionObserver({});
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::exists(ComponentFolder("Application") / "QuorvexLauncher.exe"));
  EXPECT_FALSE(fs::exists(ComponentFolder("Application") / "exit_code.txt"));
  RecordProperty("folder_swapped", swapped ? "yes" : "no");
}

// An install-only run unpacks archives that an earlier download-only run
// checked; one replaced since then is refused before anything is unpacked.
TEST_F(InstallFlow, InstallOnlyRunRefusesAnArchiveReplacedAfterItsDownload) {
  FakeCache cache;
  PrepareInstallOnlyRunWithImageReplaced(2413, cache);
  std::shared_ptr<RecordingFrontEnd> front_end;
  EXPECT_EQ(RunInstall(front_end, Answer(port_), &cache), 7);
  const FailureDetails failure = g_global_config->GetFailureDetails();
  EXPECT_EQ(failure.current_component, "Image");
  EXPECT_EQ(failure.error_message_1, manifest_["failing"]["md5"].get<std::string>());
  EXPECT_FALSE(fs::exists(ComponentFolder("Image")));
  EXPECT_EQ(front_end->Kinds().back(), 100);
}

// An archive on another machine cannot be held: the file server may hand
// out other bytes on each read, and whoever may write the share may change
// the file meanwhile. A run that would unpack from a network folder refuses
// it, when elevated, before it fetches anything; a download-only run, which
// unpacks nothing, may still fill it, and so may a run without elevation,
// which unpacks nothing the user could not change anyway.
TEST_F(InstallFlow, ElevatedRunRefusesToUnpackFromANetworkFolder) {
  constexpr uint64_t kChannel = 2415;
  const std::string saved_product = g_global_config->sdk_product;
  g_global_config->sdk_product = "FlowHost";  // an install-only run takes the channel's answer
  g_global_config->install_config.channel_id = kChannel;
  struct Case {
    int32_t action;
    const wchar_t* folder;
    bool elevated;
    bool refused;
  } cases[] = {
      {0, L"\\\\127.0.0.1\\share\\Downloads", true, true},
      {0, L"//127.0.0.1/share/Downloads", true, true},
      {2, L"\\\\?\\UNC\\127.0.0.1\\share\\Downloads", true, true},
      {1, L"\\\\127.0.0.1\\share\\Downloads", true, false},
      {0, L"\\\\127.0.0.1\\share\\Downloads", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.folder) + ", install action " + std::to_string(c.action) +
                 (c.elevated ? ", elevated" : ", not elevated"));
    SetProcessElevatedForTesting(c.elevated);
    g_global_config->install_action = c.action;
    g_global_config->component_dir = c.folder;
    g_global_config->exit_code = 0;
    for (size_t i = 0; i < 3; ++i) g_global_config->SetDetailCode(i, 0);
    g_global_config->SetErrorMessage(0, "");
    const std::string key = testsupport::UniqueName("network");
    FakeCache cache;
    cache.answers[kChannel] = GeneratedAnswer(300000, key, "");
    auto front_end = std::make_shared<RecordingFrontEnd>();
    Install install(front_end, std::make_unique<FakeSource>(cache.answers[kChannel], &cache));
    install.retry_pause_ms = 1;
    const int32_t code = install.Run();
    const size_t fetches = RequestCount(key, "HEAD") + RequestCount(key, "GET");
    if (c.refused) {
      EXPECT_EQ(code, 5);
      const FailureDetails failure = g_global_config->GetFailureDetails();
      EXPECT_EQ(failure.detail_codes[0], static_cast<int32_t>(ERROR_NOT_SUPPORTED));
      EXPECT_EQ(failure.error_message, WideToUtf8(c.folder));
      EXPECT_EQ(fetches, 0u);
      EXPECT_FALSE(fs::exists(ComponentFolder("Gen")));
      EXPECT_EQ(front_end->Kinds().back(), 100);
    } else {
      EXPECT_NE(code, 5);
      EXPECT_GT(fetches, 0u);
    }
  }
  SetProcessElevatedForTesting(std::nullopt);
  g_global_config->sdk_product = saved_product;
  g_global_config->install_config.channel_id.reset();
}

// The 7-Zip library is loaded elevated, so it is not written into the user's
// temporary folder but into a folder this process makes new, with a random
// name (and a list only administrators may write, as self update's), held
// against writers while it is used and loaded from the file held; also when
// the temporary folder lies behind a link. The folder goes at shut-down.
TEST_F(InstallFlow, ArchiveLibraryGoesIntoAFreshFolderOfItsOwnAndIsHeldWhileUsed) {
  testsupport::TempDir temp;
  fs::create_directories(temp / "real");
  const testsupport::UnixLink linked(temp / "linked", temp / "real");
  ASSERT_TRUE(linked.made());
  for (const fs::path& tmp : {fs::path(), linked.path()}) {
    SCOPED_TRACE(tmp.wstring());
    testsupport::ClearProductKeys();
    g_global_config->exit_code = 0;
    testsupport::ScopedEnvironment environment;
    if (!tmp.empty()) {
      environment.Set(L"TMP", tmp.wstring() + L"\\");
      environment.Set(L"TEMP", tmp.wstring() + L"\\");
    }
    wchar_t base[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, base);
    const fs::path resources = fs::path(base) / "Morvath" / "Quorvex" / "install-resources";
    std::error_code ec;
    fs::remove(resources / "7za.dll", ec);  // left by an installer of another test
    auto front_end = std::make_shared<RecordingFrontEnd>();
    Install install(front_end, std::make_unique<FakeSource>(Answer(port_)));
    std::set<std::wstring> libraries;
    int writers_refused = 0;
    SetExtractionObserver([&](const std::wstring&) {
      libraries.insert(install.seven_zip_path);
      const platform::ScopedHandle writer(::CreateFileW(
          install.seven_zip_path.c_str(), GENERIC_WRITE,
          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
      if (!writer && ::GetLastError() == ERROR_SHARING_VIOLATION) ++writers_refused;
    });
    const int32_t code = install.Run();
    SetExtractionObserver({});
    ASSERT_EQ(code, 0);
    ASSERT_EQ(libraries.size(), 1u);
    const fs::path library = *libraries.begin();
    EXPECT_EQ(writers_refused, static_cast<int>(manifest_["components"].size()));
    EXPECT_EQ(library.filename(), "7za.dll");
    const std::wstring name = library.parent_path().filename().wstring();
    EXPECT_EQ(name.rfind(L"quorvex_work_", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::wstring(L"quorvex_work_").size() + 32);
    EXPECT_EQ(library.parent_path().parent_path(), fs::path(base).parent_path());
    EXPECT_FALSE(fs::exists(resources / "7za.dll"));
    platform::RemoveWorkFolder();
    EXPECT_FALSE(fs::exists(library.parent_path()));
  }
}

// Without elevation the library stays where it always went, the user's own
// temporary folder (the user can write there anyway); no working folder is made.
TEST_F(InstallFlow, UnelevatedInstallerWritesTheLibraryIntoItsTemporaryFolder) {
  SetProcessElevatedForTesting(false);
  auto front_end = std::make_shared<RecordingFrontEnd>();
  Install install(front_end, std::make_unique<FakeSource>(Answer(port_)));
  const bool released = ReleaseUnzipTool(install);
  SetProcessElevatedForTesting(std::nullopt);
  ASSERT_TRUE(released);
  EXPECT_TRUE(install.seven_zip_path.ends_with(L"\\Morvath\\Quorvex\\install-resources\\7za.dll"))
      << install.seven_zip_path;
  EXPECT_TRUE(fs::exists(install.seven_zip_path));
  EXPECT_TRUE(install.seven_zip_guard);
  EXPECT_TRUE(platform::ExistingWorkFolder().empty());
}

// An update whose archive is refused keeps the component that is installed:
// the archive is checked before the old folder goes.
TEST_F(InstallFlow, RefusedArchiveKeepsTheInstalledComponent) {
  FakeCache cache;
  PrepareInstallOnlyRunWithImageReplaced(2414, cache);
  testsupport::WriteFile(ComponentFolder("Image") / "system.vhd", "installed image");
  std::shared_ptr<RecordingFrontEnd> front_end;
  EXPECT_EQ(RunInstall(front_end, Answer(port_), &cache), 7);
  EXPECT_EQ(g_global_config->GetFailureDetails().current_component, "Image");
  EXPECT_EQ(testsupport::ReadFile(ComponentFolder("Image") / "system.vhd"), "installed image");
}

// The folder a component is unpacked into goes first, but never what a link
// in it leads to.
TEST_F(InstallFlow, OldComponentFolderGoesWithoutWhatALinkInItLeadsTo) {
  testsupport::WriteFile(root_ / "elsewhere" / "keep.log", "keep");
  testsupport::WriteFile(ComponentFolder("Engine") / "old.txt", "old");
  const testsupport::UnixLink planted(ComponentFolder("Engine") / "logs", root_ / "elsewhere");
  ASSERT_TRUE(planted.made());
  std::shared_ptr<RecordingFrontEnd> front_end;
  EXPECT_EQ(RunInstall(front_end, Answer(port_)), 0);
  EXPECT_EQ(testsupport::ReadFile(root_ / "elsewhere" / "keep.log"), "keep");
  EXPECT_FALSE(fs::exists(ComponentFolder("Engine") / "old.txt"));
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
  // Under way: the downloader has reported bytes of the archive (about fifty
  // seconds of them at this pace).
  const bool under_way = testsupport::WaitUntil([&] { return install->state == kTaskDownloading; });
  const auto started = std::chrono::steady_clock::now();
  install->Stop();
  task.join();
  if (!under_way) GTEST_SKIP() << "the download never got under way; the stop came before it";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_EQ(result, 102);
  EXPECT_EQ(front_end->Kinds().back(), 101);
}

TEST_F(InstallFlow, DownloadRecoveryRoadsEndInTheirCodes) {
  g_global_config->install_action = 1;  // the download stage alone
  struct Case {
    const char* what;
    const char* query;
    bool stalls_behind;     // three stalls already resumed, the fourth under way
    int failing_start;      // the n-th task start of the download engine fails (0: none)
    bool real_fallback;     // the fallback downloads over WinHttp, else it fails with 12029
    int32_t exit_code;
    int32_t detail0;        // the downloader's last result
    int32_t detail1;        // the fallback's transport error
    size_t heads;
    size_t gets;
    int fallback_calls;
  } cases[] = {
      {"every answer is 500: fifteen attempts, then a failing fallback", "status=500", false, 0,
       false, 2, rangedl::FETCH_FILE_INFO_FAILED, 12029, 30, 0, 1},
      {"file information refused: fifteen attempts, then WinHttp fetches it", "headstatus=500",
       false, 0, true, 0, 0, 0, 30, 1, 1},
      // The engine made its full-size temporary and index files each time.
      {"ranges refused: fifteen attempts, then WinHttp fetches it", "failfrom=0", false, 0, true, 0,
       0, 0, 15, 46, 1},
      {"the first job cannot start: the next attempt downloads", "", false, 1, false, 0, 0, 0, 1,
       1, 0},
      {"a stall the watchdog gives up on: a new attempt downloads", "stall=0&stalltimes=1", true,
       0, false, 0, 0, 0, 2, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(g_global_config->component_dir, ec);
    g_global_config->exit_code = 0;
    for (size_t i = 0; i < 3; ++i) g_global_config->SetDetailCode(i, 0);
    const std::string key = testsupport::UniqueName("recovery");
    auto source = std::make_unique<FakeSource>(GeneratedAnswer(300000, key, c.query));
    source->real_fallback = c.real_fallback;
    FakeSource* fake = source.get();
    auto front_end = std::make_shared<RecordingFrontEnd>();
    Install install(front_end, std::move(source));
    install.retry_pause_ms = 1;
    if (c.stalls_behind) {
      std::atomic<double> bonus{0.0};
      for (int tick = 0; tick < 3 * 31 + 30; ++tick) {
        ASSERT_FALSE(install.SpeedBasedRetryStrategy(0, &bonus));
      }
    }
    std::atomic<int> starts{0};
    if (c.failing_start) {
      rangedl::set_task_start_hook([&starts, n = c.failing_start] {
        if (++starts == n) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      });
    }
    const int32_t result = install.Run();
    rangedl::set_task_start_hook({});
    EXPECT_EQ(result, c.exit_code);
    const FailureDetails failure = g_global_config->GetFailureDetails();
    EXPECT_EQ(failure.detail_codes[0], c.detail0);
    EXPECT_EQ(failure.detail_codes[1], c.detail1);
    EXPECT_EQ(RequestCount(key, "HEAD"), c.heads);
    EXPECT_EQ(RequestCount(key, "GET"), c.gets);
    EXPECT_EQ(fake->fallback_calls, c.fallback_calls);
    if (c.exit_code == 0) {
      const fs::path archive = fs::path(g_global_config->component_dir) / "Gen.7z";
      EXPECT_EQ(Md5FileHex(archive), reference_md5_[300000]);
      EXPECT_EQ(front_end->Kinds().back(), 8);
      // Only the archive is left of the download.
      EXPECT_FALSE(fs::exists(archive.wstring() + L".rangedl"));
      EXPECT_FALSE(fs::exists(archive.wstring() + L".dlindex"));
    } else {
      EXPECT_EQ(front_end->Kinds().back(), 100);
    }
  }
}

// A stop that lands while the plain download of an archive runs: the
// fallback's success must not turn the run back into one that goes on.
TEST_F(InstallFlow, StopDuringTheFallbackDownloadStaysAStop) {
  g_global_config->install_action = 1;
  g_global_config->exit_code = 0;
  const std::string key = testsupport::UniqueName("fallbackstop");
  auto source = std::make_unique<FakeSource>(GeneratedAnswer(300000, key, "headstatus=500"));
  source->real_fallback = true;
  FakeSource* fake = source.get();
  auto front_end = std::make_shared<RecordingFrontEnd>();
  Install install(front_end, std::move(source));
  install.retry_pause_ms = 1;
  fake->during_fallback = [&] { install.Stop(); };
  EXPECT_EQ(install.Run(), 102);
  EXPECT_EQ(fake->fallback_calls, 1);
  EXPECT_EQ(front_end->Kinds().back(), 101);
  EXPECT_EQ(install.state, kTaskCancelled);
}

// A stop during the install stage: the stage looks at it between its steps,
// and an extraction that recovers after it does not undo it. A step that
// fails after the stop (its extraction, its file check, its setup program)
// leaves the stop's code and reports no engine failure. No setup program
// starts after the stop.
TEST_F(InstallFlow, StopDuringTheInstallStageStaysAStop) {
  struct Case {
    const char* what;
    const char* stop_in;       // the component whose first extraction attempt the stop lands in
    bool first_attempt_fails;  // that attempt fails, the retry would succeed
    bool stop_gave_up;         // the front end's wait for the task ran out meanwhile
    const char* first;         // a fixture that takes the first component's place, or none
    bool in_setup;             // the stop lands while the setup of `stop_in` runs, which then fails
    int32_t exit_code;
  } cases[] = {
      {"stop in a failing extraction", "Application", true, false, nullptr, false, 102},
      {"stop in a failing extraction the front end gave up on", "Application", true, true,
       nullptr, false, 103},
      {"stop in an extraction that succeeds", "Application", false, false, nullptr, false, 102},
      {"stop in a failing extraction of the engine", "Engine", true, false, nullptr, false, 102},
      {"stop before a file check that fails", "NoUninstall", false, false, "no_uninstall", false,
       102},
      {"stop before a file check that fails, the front end gave up", "NoUninstall", false, true,
       "no_uninstall", false, 103},
      {"stop while a setup program runs that then fails", "SlowSetup", false, false, nullptr, true,
       102},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ClearProductKeys();
    std::error_code ec;
    fs::remove_all(root_ / "Data", ec);
    g_global_config->exit_code = 0;
    telemetry_test::RecordingSdkClient sdk;
    flow::ClientUpdateInfo info = Answer(port_);
    if (c.first) info.components[0] = ComponentOf(manifest_[c.first], port_);
    if (c.in_setup) info.components.push_back(ComponentOf(manifest_["slow"], port_));
    auto front_end = std::make_shared<RecordingFrontEnd>();
    Install install(front_end, std::make_unique<FakeSource>(info));
    std::thread stopper;
    SetExtractAttemptHookForTesting([&](const flow::Component& component, int attempt) {
      if (attempt != 0 || component.name != c.stop_in) return;
      if (c.in_setup) {
        // Once its setup runs, the stand-in is told to fail and the stop comes.
        const fs::path folder = ComponentFolder(component.name);
        stopper = std::thread([&install, folder] {
          testsupport::WaitUntil([&] { return fs::exists(folder / "setup_args.txt"); },
                                 std::chrono::seconds(30));
          testsupport::WriteFile(folder / "exit_code.txt", "1");
          install.Stop();
        });
        return;
      }
      install.Stop();
      if (c.stop_gave_up) SetStopTimedOutExitCode();
      if (c.first_attempt_fails) throw arc::ArcException(std::string("locked"), 32);
    });
    const int32_t result = install.Run();
    SetExtractAttemptHookForTesting({});
    if (stopper.joinable()) stopper.join();
    EXPECT_EQ(result, c.exit_code);
    EXPECT_EQ(g_global_config->exit_code, c.exit_code);
    EXPECT_EQ(front_end->Kinds().back(), 101);
    // Setups before the stop ran; none from the stopped component on.
    bool stopped = false;
    for (const auto& component : info.components) {
      stopped = stopped || component.name == c.stop_in;
      if (stopped && !c.in_setup) {
        EXPECT_FALSE(fs::exists(ComponentFolder(component.name) / "setup_args.txt"))
            << component.name;
      }
    }
    for (const auto& event : sdk.events()) EXPECT_NE(event.code, "engine_install_failed");
    EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kProductKey, L"Version", L"none"), L"none");
  }
  g_global_config->exit_code = 0;
}

// The step that fails writes its code only where no stop wrote one: a stop's
// 102, or the 103 of a front end that gave up waiting, stays.
TEST_F(InstallFlow, AFailingStepKeepsTheCodeOfAStop) {
  const fs::path setup = root_ / "failing_setup";
  fs::create_directories(setup);
  fs::copy_file(testsupport::ProgramDir() / "install_setup_stub.exe", setup / "Setup.exe");
  testsupport::WriteFile(setup / "exit_code.txt", "1");
  const fs::path blocked_library = root_ / "blocked" / "7za.dll";
  fs::create_directories(blocked_library);
  struct Case {
    const char* what;
    std::function<bool()> step;
  } cases[] = {
      {"setup program", [&] { return ExecuteSetup(setup.wstring()); }},
      {"landed-file check", [&] { return WaitForFileLanded({(root_ / "missing.exe").wstring()}); }},
      {"7-Zip library", [&] {
         auto front_end = std::make_shared<RecordingFrontEnd>();
         Install install(front_end, std::make_unique<FakeSource>(Answer(port_)));
         install.seven_zip_path = blocked_library.wstring();
         return ReleaseUnzipTool(install);
       }},
  };
  for (const Case& c : cases) {
    for (const int32_t stop_code : {102, 103}) {
      SCOPED_TRACE(std::string(c.what) + " after " + std::to_string(stop_code));
      g_global_config->exit_code = stop_code;
      EXPECT_FALSE(c.step());
      EXPECT_EQ(g_global_config->exit_code, stop_code);
    }
  }
  g_global_config->exit_code = 0;
}

// The install-only road reads the answer that a download-only run kept for
// the channel: one that fails the name check fails this run as a bad answer
// and is dropped, so the next run does not fail the same way.
TEST_F(InstallFlow, InstallOnlyRunDropsABadCachedAnswer) {
  constexpr uint64_t kChannel = 2413;
  g_global_config->sdk_product = "FlowHost";
  g_global_config->install_config.channel_id = kChannel;
  g_global_config->install_action = 2;
  auto bad = Answer(port_);
  bad.components[1].name = "..";
  FakeCache cache;
  cache.answers[kChannel] = bad;
  std::shared_ptr<RecordingFrontEnd> front_end;
  g_global_config->exit_code = 0;
  EXPECT_EQ(RunInstall(front_end, Answer(port_), &cache), 6);
  EXPECT_EQ(front_end->Kinds().back(), 100);
  EXPECT_EQ(cache.answers.count(kChannel), 0u);
  EXPECT_EQ(cache.requests, 0);

  // Nothing kept any more: the next install-only run finds no answer.
  g_global_config->exit_code = 0;
  EXPECT_EQ(RunInstall(front_end, Answer(port_), &cache), 1);
  g_global_config->sdk_product.clear();
  g_global_config->install_config.channel_id = 2000;
  g_global_config->exit_code = 0;
}

// Whatever a step throws, the run ends as a failure with its exit code and
// its terminal event, and no exception leaves the variant.
TEST_F(InstallFlow, AnExceptionInAStepEndsTheRunAsAFailure) {
  struct Case {
    const char* throw_in;
    int32_t install_action;
    const char* query;  // of a generated archive; none: the fixtures' answer
    bool sdk;           // an SDK install, which asks a download-only installer to stop
    int32_t exit_code;  // that of the stage the step belongs to
  } cases[] = {
      {"request", 0, nullptr, false, 1},
      // After the component list, before any progress report.
      {"stop query", 0, nullptr, true, 2},
      {"fallback", 1, "status=500", false, 2},
      {"mark", 0, nullptr, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.throw_in);
    testsupport::ClearProductKeys();
    std::error_code ec;
    fs::remove_all(root_ / "Data", ec);
    g_global_config->exit_code = 0;
    g_global_config->install_action = c.install_action;
    g_global_config->sdk_product = c.sdk ? "FlowHost" : "";
    auto source = std::make_unique<FakeSource>(
        c.query ? GeneratedAnswer(300000, testsupport::UniqueName("throwing"), c.query)
                : Answer(port_));
    source->throw_in = c.throw_in;
    auto front_end = std::make_shared<RecordingFrontEnd>();
    Install install(front_end, std::move(source));
    install.retry_pause_ms = 1;
    int32_t result = -1;
    EXPECT_NO_THROW(result = install.Run());
    EXPECT_EQ(result, c.exit_code);
    EXPECT_EQ(g_global_config->exit_code, c.exit_code);
    EXPECT_EQ(install.state, kTaskFailed);
    ASSERT_FALSE(front_end->Kinds().empty());
    EXPECT_EQ(front_end->Kinds().back(), 100);
  }
  g_global_config->install_action = 0;
  g_global_config->sdk_product.clear();
  g_global_config->exit_code = 0;
}

TEST_F(InstallFlow, StallWatchdogResumesThreeTimesThenRestartsAndPassesOverPausedTicks) {
  struct Run {
    int64_t speed;
    int ticks;
    bool paused = false;  // paused by request meanwhile
  };
  struct Case {
    const char* what;
    std::vector<Run> runs;
    int restart_at;  // the tick (from 1) that asks for a restart, 0: none
    double bonus;    // one point per five zero ticks
  } cases[] = {
      // Three resumes (ticks 31, 62, 93), the fourth stall restarts; the
      // counts start again after the restart.
      {"standstill", {{0, 124}, {0, 123}}, 124, 48},
      // A tick with speed clears the zero count but not the resumes; the
      // first zero tick after it only takes the speed.
      {"speed in between", {{0, 31}, {500, 1}, {0, 32}, {0, 31}, {0, 31}}, 126, 24},
      // A pause the user asked for is no stall, however long.
      {"paused by request", {{0, 30}, {0, 40, true}, {0, 124}}, 194, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto front_end = std::make_shared<RecordingFrontEnd>();
    Install install(front_end, std::make_unique<FakeSource>(flow::ClientUpdateInfo{}));
    std::atomic<double> bonus{0.0};
    int tick = 0;
    std::vector<int> restarts;
    for (const auto& run : c.runs) {
      if (run.paused) install.Pause();
      for (int i = 0; i < run.ticks; ++i) {
        ++tick;
        if (install.SpeedBasedRetryStrategy(run.speed, &bonus)) restarts.push_back(tick);
      }
      if (run.paused) install.Resume();
    }
    EXPECT_EQ(restarts, c.restart_at ? std::vector<int>{c.restart_at} : std::vector<int>{});
    EXPECT_EQ(bonus.load(), c.bonus);
  }
}

TEST_F(InstallFlow, PauseSendsOnePausedDocumentAndResumeCarriesOn) {
  g_global_config->install_action = 1;
  auto statuses_since = [](size_t from) {
    std::lock_guard lock(g_statuses_mutex);
    return std::vector<std::string>(g_statuses.begin() + static_cast<std::ptrdiff_t>(from),
                                    g_statuses.end());
  };
  auto count = [] {
    std::lock_guard lock(g_statuses_mutex);
    return g_statuses.size();
  };
  // The position of the first `status` from `from` on, once it is there.
  auto wait_for_status = [&](size_t from, const std::string& status) -> std::optional<size_t> {
    std::optional<size_t> found;
    testsupport::WaitUntil([&] {
      const auto seen = statuses_since(from);
      const auto at = std::find(seen.begin(), seen.end(), status);
      if (at != seen.end()) found = from + static_cast<size_t>(at - seen.begin());
      return found.has_value();
    });
    return found;
  };
  struct Case {
    const char* what;
    // The user pauses while the stall watchdog holds the job for its own
    // second: the watchdog must leave the job paused.
    bool during_watchdog_pause;
  } cases[] = {
      {"pause while the job transfers", false},
      {"pause during the watchdog's pause", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard lock(g_statuses_mutex);
      g_statuses.clear();
    }
    std::error_code ec;
    fs::remove_all(g_global_config->component_dir, ec);
    const std::string key = testsupport::UniqueName("pause");
    // About four seconds of transfer (the server catches up after a pause).
    auto front_end = std::make_shared<RecordingFrontEnd>();
    Install install(front_end, std::make_unique<FakeSource>(
                                   GeneratedAnswer(1'000'000, key, "throttle=250000")));
    std::atomic<int32_t> result{-1};
    std::thread task([&] { result = install.Run(); });
    // The watchdog's tick that pauses the job for a second, on a thread of
    // its own as the downloader's speed ticks are.
    std::thread watchdog;
    std::atomic<bool> stall_tick_due{false}, stall_tick_done{false};
    // A failed assertion below still ends both threads before the case ends.
    auto join = [](std::thread* t) {
      if (t->joinable()) t->join();
    };
    const std::unique_ptr<std::thread, decltype(join)> task_joined(&task, join);
    struct StopUnlessResumed {
      Install& install;
      bool resumed = false;
      ~StopUnlessResumed() {
        if (!resumed) install.Stop();
      }
    } stop_guard{install};
    const std::unique_ptr<std::thread, decltype(join)> watchdog_joined(&watchdog, join);
    ASSERT_TRUE(wait_for_status(0, "active"));
    std::chrono::steady_clock::time_point stall_tick_start;
    if (c.during_watchdog_pause) {
      watchdog = std::thread([&] {
        std::atomic<double> bonus{0.0};
        // A tick with speed, one that takes the zero speed, then thirty
        // zero ticks: the next one is the stall.
        install.SpeedBasedRetryStrategy(1, &bonus);
        for (int i = 0; i < 31; ++i) install.SpeedBasedRetryStrategy(0, &bonus);
        stall_tick_start = std::chrono::steady_clock::now();
        stall_tick_due = true;
        install.SpeedBasedRetryStrategy(0, &bonus);
        stall_tick_done = true;
      });
      // The stall tick has paused the job when the downloader says so (the
      // user has not paused yet), or it has ended without: a real speed tick
      // of the job came between the zero ticks.
      bool stall_paused = false;
      ASSERT_TRUE(testsupport::WaitUntil(
          [&] {
            stall_paused = stall_tick_due && install.DownloaderState() == rangedl::PAUSED;
            return stall_paused || stall_tick_done;
          },
          std::chrono::seconds(30), std::chrono::milliseconds(1)));
      if (!stall_paused) GTEST_SKIP() << "the stall tick made no pause";
    }
    const size_t asked_at = count();
    install.Pause();
    // The watchdog resumes a second after its pause at the earliest: a pause
    // asked for within a second of the tick's start came inside it.
    if (c.during_watchdog_pause &&
        std::chrono::steady_clock::now() - stall_tick_start >= std::chrono::seconds(1))
      GTEST_SKIP() << "the user's pause came after the watchdog's second";
    const std::optional<size_t> paused_at = wait_for_status(asked_at, "paused");
    ASSERT_TRUE(paused_at.has_value());
    // The watchdog's second is over.
    if (watchdog.joinable()) watchdog.join();
    // Asked again while paused, and several progress periods later: still the
    // one document, and no progress is published meanwhile.
    install.Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(statuses_since(*paused_at), std::vector<std::string>{"paused"});
    install.Resume();
    stop_guard.resumed = true;
    task.join();
    EXPECT_EQ(result, 0);
    const auto all = statuses_since(0);
    EXPECT_EQ(std::count(all.begin(), all.end(), "paused"), 1);
    EXPECT_EQ(all.back(), "complete");
    EXPECT_EQ(Md5FileHex(fs::path(g_global_config->component_dir) / "Gen.7z"),
              reference_md5_[1'000'000]);
  }
}

TEST_F(InstallFlow, StopThatTheTaskOutlivesEndsWithCode103) {
  // The stop-download query of an SDK install blocks longer than the stop
  // waits for the task.
  g_global_config->sdk_product = "FlowHost";
  g_global_config->exit_code = 0;
  ResetStopOnceForTesting();
  auto source = std::make_unique<FakeSource>(Answer(port_));
  source->stop_query_time = std::chrono::milliseconds(8000);
  auto front_end = std::make_shared<RecordingFrontEnd>();
  front_end->SetImpl(std::make_unique<Install>(front_end, std::move(source)));
  InstallImpl* install = front_end->impl_ptr();
  front_end->StartTask();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  front_end->StopInstallTask();
  EXPECT_EQ(g_global_config->exit_code, 103);
  // The detached task ends on its own once the query returns; the front end
  // must outlive it. Its late cancel leaves the code the process ends with.
  {
    std::unique_lock lock(install->state_mutex);
    EXPECT_TRUE(install->state_cond.wait_for(lock, std::chrono::seconds(30),
                                             [&] { return IsTerminalTaskState(install->state); }));
  }
  EXPECT_EQ(install->state, kTaskCancelled);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(g_global_config->exit_code, 103);
  const auto kinds = front_end->Kinds();
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), 101);
  g_global_config->sdk_product.clear();
  ResetStopOnceForTesting();
}

// The codes a stop leaves, whoever writes last: the stop body that gave up
// waiting, or the task's cancel that comes after it.
TEST(StopExitCodes, TimedOutStopOutranksEveryLaterCancel) {
  struct Case {
    int32_t before;
    bool timed_out_changes;
    int32_t after_time_out;
    int32_t after_cancel;  // the task's cancel, once the stop has given up
  } cases[] = {
      {0, true, 103, 103},
      {102, true, 103, 103},
      {2, false, 2, 102},
      {3, false, 3, 102},
      {103, false, 103, 103},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    g_global_config->exit_code = c.before;
    EXPECT_EQ(SetStopTimedOutExitCode(), c.timed_out_changes);
    EXPECT_EQ(g_global_config->exit_code, c.after_time_out);
    SetStoppedExitCode();
    EXPECT_EQ(g_global_config->exit_code, c.after_cancel);
  }
  g_global_config->exit_code = 0;
  SetStoppedExitCode();
  EXPECT_EQ(g_global_config->exit_code, 102);
  g_global_config->exit_code = 0;
}

TEST_F(InstallFlow, SilentFrontEndRunsTheInstallAndEndsWithItsCode) {
  auto info = Answer(port_);
  info.components.push_back(ComponentOf(manifest_["failing"], port_));
  auto front_end = std::make_shared<InstallSilent>();
  front_end->SetImpl(std::make_unique<Install>(front_end, std::make_unique<FakeSource>(info)));
  front_end->Exec();
  EXPECT_EQ(g_global_config->exit_code, 3);
}

// A completed silent install makes both of the client's shortcuts: each
// starts the launcher and tells it where it was started from.
TEST_F(InstallFlow, SilentInstallCreatesBothShortcutsToTheLauncher) {
  const platform::ScopedComInitializer com(COINIT_APARTMENTTHREADED);
  const testsupport::ProductShortcuts shortcuts;
  g_global_config->install_config.create_desktop_link = 1;
  g_global_config->install_config.create_start_menu_link = 1;
  g_global_config->desktop_link_chosen = false;
  auto front_end = std::make_shared<InstallSilent>();
  front_end->SetImpl(
      std::make_unique<Install>(front_end, std::make_unique<FakeSource>(Answer(port_))));
  front_end->Exec();
  ASSERT_EQ(g_global_config->exit_code, 0);

  const std::wstring launcher =
      (root_ / "Install" / "Application" / "QuorvexLauncher.exe").wstring();
  using testsupport::ProductShortcuts;
  ASSERT_TRUE(fs::is_regular_file(ProductShortcuts::Desktop()));
  const auto desktop = testsupport::ReadShellLink(ProductShortcuts::Desktop());
  EXPECT_EQ(desktop.target, launcher);
  EXPECT_EQ(desktop.arguments, L"--from \"2\" --launch-proc-name \"QuorvexStore.exe\" ");
  ASSERT_TRUE(fs::is_regular_file(ProductShortcuts::StartMenu()));
  const auto start_menu = testsupport::ReadShellLink(ProductShortcuts::StartMenu());
  EXPECT_EQ(start_menu.target, launcher);
  EXPECT_EQ(start_menu.arguments, L"--from \"4\" --launch-proc-name \"QuorvexStore.exe\" ");
  // Made once: later installs leave the user's desktop alone.
  EXPECT_NE(RegReadQword(HKEY_CURRENT_USER, kProductKey + L"\\Mark",
                         L"pckvq.sdk.desktop_link.mark", 0),
            0);
}

TEST_F(InstallFlow, FirstProgressCallOnlyStartsTheThrottle) {
  {
    std::lock_guard lock(g_statuses_mutex);
    g_statuses.clear();
  }
  auto front_end = std::make_shared<RecordingFrontEnd>();
  Install install(front_end, std::make_unique<FakeSource>(Answer(port_)));
  install.total_size = 200;
  // An archive already present: its first report publishes nothing.
  install.OnComponentProgress(100, 100, 1);
  WaitForInstallStatusPublished();
  {
    std::lock_guard lock(g_statuses_mutex);
    EXPECT_TRUE(g_statuses.empty());
  }
  // Past the throttle's half second the next report goes out.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  install.OnComponentProgress(50, 100, 1);
  WaitForInstallStatusPublished();
  std::lock_guard lock(g_statuses_mutex);
  EXPECT_EQ(g_statuses, std::vector<std::string>{"active"});
}

// The machine's WinHTTP proxy setting carries the archive downloads: each
// request for a host that only the proxy forwards goes through it, and a
// host on the bypass list goes direct. The setting keeps loopback direct for
// the other test programs meanwhile (they hold no lock against it).
TEST_F(InstallFlow, DownloadsGoThroughTheMachinesProxyUnlessTheHostIsBypassed) {
  g_global_config->install_action = 1;  // the download stage alone
  constexpr const char* kProxiedHost = "quorvex-cdn.invalid";
  struct Case {
    const char* what;
    const wchar_t* bypass;
    const char* host;
    bool through_proxy;
  } cases[] = {
      {"proxied host", L"127.0.0.1;localhost", kProxiedHost, true},
      {"bypassed host", L"127.0.0.1;localhost", "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(g_global_config->component_dir, ec);
    g_global_config->exit_code = 0;
    testsupport::ForwardingProxy proxy(kProxiedHost);
    ASSERT_NE(proxy.port(), 0);
    testsupport::ScopedMachineProxySetting setting(Utf8ToWide(proxy.address()), c.bypass);
    ASSERT_TRUE(setting.ok());
    flow::ClientUpdateInfo info = Answer(port_);
    for (auto& component : info.components) {
      component.url.replace(component.url.find("127.0.0.1"), 9, c.host);
    }
    auto front_end = std::make_shared<RecordingFrontEnd>();
    Install install(front_end, std::make_unique<FakeSource>(info));
    install.retry_pause_ms = 1;
    EXPECT_EQ(install.Run(), 0);
    const std::vector<std::string> lines = proxy.requests();
    if (!c.through_proxy) {
      EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
      continue;
    }
    // The file information and the slices of every archive, each request
    // for the whole URL.
    for (const auto& component : info.components) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), "HEAD " + component.url + " HTTP/1.1"),
                lines.end())
          << component.name << " " << ::testing::PrintToString(lines);
      EXPECT_NE(std::find(lines.begin(), lines.end(), "GET " + component.url + " HTTP/1.1"),
                lines.end())
          << component.name << " " << ::testing::PrintToString(lines);
    }
    for (const std::string& line : lines) {
      EXPECT_NE(line.find(std::string("http://") + kProxiedHost + ":"), std::string::npos) << line;
    }
  }
  g_global_config->install_action = 0;
  g_global_config->exit_code = 0;
}

// An installed client as a previous install leaves it: version, programs
// and brand code. Brand code 10 without the store UI library asks for the
// switch to the normal mode.
class PreparedInstallation : public InstallFlow {
 protected:
  void SetUp() override {
    InstallFlow::SetUp();
    RemoveApkAssociation();
  }
  void TearDown() override {
    RemoveApkAssociation();
    InstallFlow::TearDown();
  }
  static void RemoveApkAssociation() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      RegDeleteTreeRecursive(root, kApkKey);
      RegDeleteTreeRecursive(root, kApkProgIdKey);
    }
  }
  static std::wstring ReadDefault(HKEY root, const std::wstring& key) {
    return RegReadString(root, key, L"", L"<none>");
  }
  static inline const std::wstring kApkKey = L"Software\\Classes\\.apk";
  static inline const std::wstring kApkProgIdKey = L"Software\\Classes\\Quorvex.apk";

  void Prepare(int64_t brand_code) {
    RegWriteString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", g_global_config->install_dir);
    RegWriteString(HKEY_CURRENT_USER, kProductKey + L"\\Quorvex", L"Version", L"5.0.0.1");
    RegWriteQword(HKEY_CURRENT_USER, kProductKey + L"\\Quorvex", L"BrandCode", brand_code);
    app_ = root_ / "Install" / "Application" / "5.0.0.1";
    testsupport::WriteFile(app_ / "QuorvexStore.exe", "store");
    testsupport::WriteFile(app_ / "Quorvex.exe", "client");
    ASSERT_TRUE(g_global_config->IsInstalled());
  }
  // The installed store becomes a copy of `fixture`.
  void InstallStoreFrom(const fs::path& fixture) {
    fs::remove(app_ / "QuorvexStore.exe");
    fs::copy_file(fixture, app_ / "QuorvexStore.exe");
  }
  // Switches with `backup` as the store library's backup in the user's
  // folder: whether the switch ended well, and the library is in the program
  // folder exactly then.
  bool SwitchRestores(const fs::path& backup) {
    const fs::path library = app_ / "store_ui_dll.dll";
    std::error_code ec;
    fs::remove(library, ec);
    fs::remove(store_ui::support::GetStoreUiBackupPath(), ec);
    fs::copy_file(backup, store_ui::support::GetStoreUiBackupPath());
    g_global_config->exit_code = 0;
    auto front_end = std::make_shared<RecordingFrontEnd>();
    Reinstall reinstall(front_end);
    reinstall.restore_interval_ms = 10;
    const bool ended_well = reinstall.Run() == 0;
    EXPECT_EQ(fs::exists(library), ended_well) << backup;
    return ended_well;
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
  // The full client: its type is one the ".apk" files are associated with.
  ASSERT_TRUE(ClientPaths::Instance().SetClientType(0));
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
  // ".apk" files open in the client's store again, for the user and the machine.
  const std::wstring launcher =
      ClientPaths::Instance().GetComponentDir(ComponentKind::kApplication) + L"\\QuorvexLauncher.exe";
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    EXPECT_EQ(ReadDefault(root, kApkKey), L"Quorvex.apk");
    EXPECT_EQ(ReadDefault(root, kApkProgIdKey + L"\\shell\\open\\command"),
              L"\"" + launcher + L"\" --from \"13\" --launch-proc-name \"QuorvexStore.exe\" "
              L"--local-install \"%1\" ");
  }
}

// The backup lies in the user's folder, where any of the user's programs can
// write: it replaces the store's library in the program folder only when it
// carries a valid signature of the client's publisher (or the installer's).
// The installed store here is signed by publisher A; this test program, the
// running installer, is unsigned and so names no publisher of its own.
TEST_F(PreparedInstallation, OnlyABackupSignedByTheClientsPublisherReplacesTheStoreLibrary) {
  Prepare(10);
  const fs::path fixtures = testsupport::FixturesDir() / "self_update";
  InstallStoreFrom(fixtures / "signed_a.exe");
  remote_test::TrustedRoot root(testsupport::ReadFile(fixtures / "ca.crt"));
  ASSERT_TRUE(root.ok());
  SetReinstallMessengers({});
  struct Case {
    const char* backup;
    bool restored;
  };
  const Case cases[] = {
      {"unsigned.exe", false},   {"signed_b.exe", false}, {"rogue_a.exe", false},
      {"tampered_a.exe", false}, {"signed_a.exe", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SwitchRestores(fixtures / c.backup), c.restored) << c.backup;
    if (c.restored) {
      EXPECT_EQ(testsupport::ReadFile(app_ / "store_ui_dll.dll"),
                testsupport::ReadFile(fixtures / c.backup));
    }
  }
}

// The installer's own publisher is read from its file as opened when it
// started, not from whatever its path names by now: with the store unsigned,
// a running installer of publisher A takes only a backup that A signed.
TEST_F(PreparedInstallation, TheRunningInstallersFileAsOpenedNamesItsPublisher) {
  Prepare(10);
  const fs::path fixtures = testsupport::FixturesDir() / "self_update";
  InstallStoreFrom(fixtures / "unsigned.exe");
  remote_test::TrustedRoot root(testsupport::ReadFile(fixtures / "ca.crt"));
  ASSERT_TRUE(root.ok());
  SetRunningInstallerForTesting((fixtures / "signed_a.exe").wstring());
  struct RunningInstallerBack {
    ~RunningInstallerBack() { SetRunningInstallerForTesting(L""); }
  } running_installer_back;
  SetReinstallMessengers({});
  for (const auto& [backup, restored] : {std::pair{"signed_b.exe", false}, {"signed_a.exe", true}})
    EXPECT_EQ(SwitchRestores(fixtures / backup), restored) << backup;
}

TEST_F(PreparedInstallation, SwitchOnTheInstallTaskThreadCreatesBothShortcuts) {
  Prepare(10);
  g_global_config->install_config.create_desktop_link = 1;
  g_global_config->install_config.create_start_menu_link = 1;
  testsupport::WriteFile(store_ui::support::GetStoreUiBackupPath(), "store ui");
  SetReinstallMessengers({});
  const testsupport::ProductShortcuts shortcuts;
  auto front_end = std::make_shared<RecordingFrontEnd>();
  front_end->SetImpl(std::make_unique<Reinstall>(front_end));
  ASSERT_TRUE(front_end->RunTask());
  EXPECT_EQ(front_end->Kinds().back(), 8);
  EXPECT_TRUE(fs::is_regular_file(testsupport::ProductShortcuts::Desktop()));
  EXPECT_TRUE(fs::is_regular_file(testsupport::ProductShortcuts::StartMenu()));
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

// An exception in the switch ends it as a failed switch (9), whatever the
// progress state says.
TEST_F(PreparedInstallation, AnExceptionInTheSwitchEndsWithTheSwitchsCode) {
  Prepare(10);
  testsupport::WriteFile(store_ui::support::GetStoreUiBackupPath(), "store ui");
  SetReinstallMessengers({[](const json&) { throw std::runtime_error("the store went away"); }, {}});
  g_global_config->exit_code = 0;
  auto front_end = std::make_shared<RecordingFrontEnd>();
  front_end->SetImpl(std::make_unique<Reinstall>(front_end));
  InstallImpl* reinstall = front_end->impl_ptr();
  ASSERT_TRUE(front_end->RunTask());
  SetReinstallMessengers({});
  EXPECT_EQ(g_global_config->exit_code, 9);
  EXPECT_EQ(reinstall->state, kTaskFailed);
  EXPECT_EQ(front_end->Kinds().back(), 100);
  g_global_config->exit_code = 0;
}

// An install folder outside Program Files is no protected place of
// Windows': what the installer starts or registers there is used only as
// the file its path names, never through a link that leads elsewhere.
TEST_F(PreparedInstallation, ProgramsOutsideProgramFilesAreNeverStartedThroughALink) {
  Prepare(0);
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::copy_file(testsupport::ProgramDir() / "standin_installer.exe", elsewhere / "QuorvexStore.exe");
  fs::copy_file(app_ / "Quorvex.exe", elsewhere / "Quorvex.exe");
  fs::copy_file(testsupport::ProgramDir() / L"register_probe.dll", elsewhere / L"context_menu_ext.dll");
  fs::remove_all(app_);
  const testsupport::UnixLink link(app_, elsewhere);
  ASSERT_TRUE(link.made());
  ASSERT_TRUE(g_global_config->IsInstalled());

  EXPECT_FALSE(LaunchMarketEx("quorvex://client/windowActive?silent=0"));
  EXPECT_FALSE(RegisterShellExtensions());
  EXPECT_FALSE(fs::exists(elsewhere / L"context_menu_ext.dll.registered"));
}

// The shell finds a bare program name in the working folder first: a
// "regsvr32.exe" planted there must never run in the elevated installer. The
// test prefix says Windows 10, where the classic extension is registered.
TEST_F(PreparedInstallation, Regsvr32FromTheSystemFolderRegistersTheContextMenuExtension) {
  Prepare(0);
  const fs::path extension = app_ / L"context_menu_ext.dll";
  fs::copy_file(testsupport::ProgramDir() / L"register_probe.dll", extension);
  const fs::path record = fs::path(extension).concat(L".registered");
  testsupport::TempDir dir;
  const fs::path planted = dir / L"regsvr32.exe";
  fs::copy_file(testsupport::ProgramDir() / L"standin_installer.exe", planted);
  wchar_t old[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, old);
  ASSERT_TRUE(::SetCurrentDirectoryW(dir.path().c_str()));
  const bool registered = RegisterShellExtensions();
  // Without the library, regsvr32 fails and so does the registration.
  fs::remove(extension);
  const bool registered_without = RegisterShellExtensions();
  ::SetCurrentDirectoryW(old);
  // The stand-in records its command line before it exits, and the
  // registration waits for the program it starts.
  EXPECT_FALSE(fs::exists(dir / L"regsvr32.exe.cmdline"));
  EXPECT_TRUE(registered);
  EXPECT_FALSE(registered_without);

  // The system's regsvr32, silent, with the quoted path of the extension.
  std::string host, command;
  {
    std::istringstream lines(testsupport::ReadFile(record));
    std::getline(lines, host);
    std::getline(lines, command);
  }
  wchar_t system[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  EXPECT_EQ(lower(host), lower(WideToUtf8(system) + "\\regsvr32.exe"));
  EXPECT_NE(command.find("/s \"" + WideToUtf8(extension.wstring()) + "\""), std::string::npos)
      << command;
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
