#pragma once
// Runs the real installer (bin/quorvex_install.exe) end to end under Wine:
// a copy of the program with an install JSON in its trailer, started with
// the command-line options a test chooses, against the loopback stand-ins of
// tools/install_e2e_services.py (the maker's services, the component
// archives of the sample client, the analytics collector), then reads back
// what it did: exit code, the lines it added to the install log, the folders
// it unpacked and the registry.
//
// A test program that uses it (see CMakeLists.txt here):
//   quorvex_add_test(<name> SOURCES ... DEPENDS quorvex_installer_harness
//                    SERVERS install_e2e RESOURCE_LOCK product_registry)
//   add_dependencies(<name> quorvex_install install_fixtures)
// Every run touches the product key, the single-instance mutex and the
// shared install log, so such tests always take RESOURCE_LOCK product_registry.
//
// Typical test:
//   e2e::LoopbackServices services;                   // a namespace of its own
//   services.ServeClient(services.SampleClient());    // the update answer
//   e2e::InstallerOptions options(services);          // silent, clean folders
//   e2e::InstallerResult run = e2e::RunInstaller(options);
//   EXPECT_EQ(run.exit_code, 0);
//   EXPECT_THAT(run.log, HasSubstr("install comps success"));
//   EXPECT_EQ(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version"), L"5.2.0.1");
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/product_registry_fixture.h"
#include "support/test_support.h"

namespace e2e {

using testsupport::kApplicationKey;
using testsupport::kProductKey;
using testsupport::kUninstallKey;
inline const std::wstring kStoreSettingsKey = kProductKey + L"\\Settings\\QuorvexStore";
inline constexpr uint64_t kChannel = 2000;
// The data folder's "Component" folder on the drive the installer picks in the
// test prefix: the unpacked components, and the archives when no
// --download-directory is given.
inline const std::filesystem::path kDataComponentDir = L"C:\\QuorvexData\\Component";

// One component of an update answer (the service's JSON field names).
struct Component {
  std::string name;
  int32_t type = 1;
  uint64_t size = 0;
  std::string md5;  // upper-case hex, as the manifest holds it
  std::string url;
};

// The stand-ins of the server "install_e2e", seen through a namespace of
// their own (parallel tests never see each other's requests or scenarios).
class LoopbackServices {
 public:
  LoopbackServices();
  int port() const { return port_; }
  const std::string& ns() const { return ns_; }
  // What the installer gets as QUORVEX_LOOPBACK_SERVICES: "<port>/t/<ns>".
  std::string ServicesValue() const;

  // The sample client of build/fixtures/install (Application type 1, Engine
  // type 2, Image type 3), each archive served with `query` appended to its
  // URL (for example "throttle=100000"; see tools/install_e2e_services.py).
  std::vector<Component> SampleClient(const std::string& query = "") const;
  // A fixture archive of the manifest by its key ("failing", "corrupt").
  Component Fixture(const std::string& key, const std::string& query = "") const;
  std::string FileUrl(const std::string& file, const std::string& query = "") const;
  // Serves `bytes` as /files/<name> in this namespace (see FileUrl).
  void PutFile(const std::string& name, const std::string& bytes);

  // The update answer for a channel: version "5.2.0.1", exp_id "e2e".
  void ServeClient(const std::vector<Component>& components, uint64_t channel = kChannel,
                   const std::string& version = "5.2.0.1");
  // Any scenario of tools/quorvex_services.py (replaces the namespace's).
  void SetScenario(const nlohmann::json& scenario);
  // The scenario set last (by ServeClient or SetScenario), to extend it.
  const nlohmann::json& LastScenario() const { return scenario_; }
  // Every request the namespace saw (see tools/quorvex_services.py).
  nlohmann::json Requests() const;
  // The Range headers of the GET requests of one archive file, in order
  // ("" for a request without one).
  std::vector<std::string> RangesOf(const std::string& file) const;

  // A fresh upload port of the analytics collector stand-in ("ok" answers
  // every request) and what it received: a list of decoded requests, each
  // with "events": [{"event_code", "params": {...}}, ...].
  int OpenCollector(const std::string& mode = "ok") const;
  nlohmann::json CollectorRequests(int upload_port) const;

 private:
  int port_ = 0;
  int collector_control_port_ = 0;
  std::string ns_;
  nlohmann::json manifest_;
  nlohmann::json scenario_ = nlohmann::json::object();
};

// How to run the installer. The defaults make a silent run (install mode 2)
// of channel kChannel that creates no shortcut, starts no store, skips the
// self update, keeps every component kind (--engine-type=1) and puts the
// archives in `download_dir` (a fresh folder; empty: no --download-directory,
// the archives then lie in kDataComponentDir beside the unpacked folders).
struct InstallerOptions {
  explicit InstallerOptions(const LoopbackServices& services);

  nlohmann::json config;                  // the install JSON of the trailer
  std::vector<std::wstring> args;         // command-line options, "--name=value"
  std::filesystem::path download_dir;     // --download-directory, unless empty
  int collector_port = 0;                 // QUORVEX_LOOPBACK_COLLECTOR, 0: none
  std::string services_value;             // QUORVEX_LOOPBACK_SERVICES
  std::chrono::milliseconds timeout{60000};
  // Files put beside the program copy before it starts: {source, name}.
  std::vector<std::pair<std::filesystem::path, std::wstring>> beside_program;
};

struct InstallerResult {
  int exit_code = -1;  // -1: did not start or was killed at the time-out
  std::string log;     // the install-log lines this run added
  std::chrono::milliseconds wall{0};
};

// A started installer (for tests that stop or kill it half-way).
class InstallerProcess {
 public:
  explicit InstallerProcess(const InstallerOptions& options);
  ~InstallerProcess();  // kills it when still running
  InstallerProcess(const InstallerProcess&) = delete;
  InstallerProcess& operator=(const InstallerProcess&) = delete;
  bool started() const;
  DWORD pid() const;
  // Waits for the end; -1 when it did not end in time (it is then killed).
  int Wait(std::chrono::milliseconds timeout);
  void Kill();
  // The log lines added since the start (also while it runs).
  std::string LogSoFar() const;
  // The program copy; its folder is removed with this object.
  const std::filesystem::path& program() const { return program_; }

 private:
  std::unique_ptr<testsupport::ChildProcess> child_;
  uintmax_t log_offset_ = 0;
  std::filesystem::path program_;
};

InstallerResult RunInstaller(const InstallerOptions& options);

// Copy of bin/quorvex_install.exe with `json` in its trailer, under `folder`.
std::filesystem::path MakeInstallerCopy(const nlohmann::json& json,
                                        const std::filesystem::path& folder);
std::filesystem::path InstallLogPath();

// Removes what an install leaves in the registry (product key in both
// hives, uninstall entry, URL protocol) and kDataComponentDir, so a run
// starts as a first install.
void ClearProductState();

// A test that runs the installer: it starts and ends as a first install
// (ClearProductState), with services of its own and the default options,
// whose download folder goes at the end.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearProductState(); }
  void TearDown() override {
    ClearProductState();
    std::error_code ec;
    std::filesystem::remove_all(options_.download_dir, ec);
  }

  LoopbackServices services_;
  InstallerOptions options_{services_};
};

std::optional<std::wstring> RegString(HKEY root, const std::wstring& key, const std::wstring& name);
std::optional<int64_t> RegQword(HKEY root, const std::wstring& key, const std::wstring& name);
bool RegKeyExists(HKEY root, const std::wstring& key);
// "name" for each value and "sub\" for each sub-key of a key, for messages.
std::string RegKeyContents(HKEY root, const std::wstring& key);
// Names of the entries of a folder, sorted ("" entries for a missing folder).
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);
// Lines of `text` that contain `needle`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& needle);

}  // namespace e2e
