#pragma once
// The one channel between the install task and a front end, and the records
// that pass through it. Records from other processes arrive as JSON
// documents over IPC; their readers are strict so that no half-read record
// ever reaches a front end.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

enum class InstallEventKind : int32_t {
  Start = 1,
  DownloadProgress = 3,
  InstallStart = 5,
  Installing = 6,
  InstallEnd = 7,
  Complete = 8,
  Error = 100,
  Cancel = 101,
};

struct InstallEvent {
  int32_t kind = 0;
  std::optional<int32_t> component_type;
  std::optional<double> percent;
  std::optional<uint64_t> component_count;
};

struct AppInstallState {
  std::string app_id;
  std::string state;
  std::string progress;
  std::string completed_size;
  std::string total_size;
  std::string download_speed;
  bool is_installing_engine = false;
  std::optional<int32_t> app_type;
  std::optional<std::string> engine_name;
};

enum InstallCtrlCode : int32_t { kCtrlResume = 0, kCtrlPause = 1, kCtrlStop = 2 };

struct InstallCtrl {
  int32_t code = 0;
  std::optional<std::string> app_id;
  std::optional<std::string> source;
};

struct InstallerParams {
  std::string app_id;
  std::string pseudo_protocol;
  std::optional<bool> show;
};

struct QueryStopDownload {
  std::optional<uint64_t> channel_id;
};

// Each throws (std::exception) on a missing required key or a wrong type.
void AppInstallStateFromJson(const nlohmann::json& json, AppInstallState& state);
void InstallCtrlFromJson(const nlohmann::json& json, InstallCtrl& ctrl);
void InstallerParamsFromJson(const nlohmann::json& json, InstallerParams& params);
void QueryStopDownloadFromJson(const nlohmann::json& json, QueryStopDownload& query);

class IInstallNotify {
 public:
  IInstallNotify();
  virtual ~IInstallNotify() = default;
  IInstallNotify(const IInstallNotify&) = delete;
  IInstallNotify& operator=(const IInstallNotify&) = delete;

  virtual void PostInstallEvent(const InstallEvent& event) = 0;
  virtual void PostAppState(const AppInstallState& state) = 0;
  virtual void PostInstallerParams(const InstallerParams& params) {}
  virtual void OnInstallEvent(const InstallEvent& event) = 0;
  virtual void OnAppState(const AppInstallState& state) = 0;
  virtual void OnUserInstallCtrl(const InstallCtrl& ctrl) = 0;
  virtual void OnInstallerParamsChange(const InstallerParams& params) {}

  // Bodies of the install-control handlers; the IPC layer calls them with
  // the packet's data. False when the document could not be read.
  bool HandleAppStateDocument(const nlohmann::json& data);
  bool HandleInstallCtrlDocument(const nlohmann::json& data);
  bool HandleInstallerParamsDocument(const nlohmann::json& data);
  nlohmann::json AnswerStopDownloadQuery(const nlohmann::json& data);

 private:
  void InitIpc();
};

// How the handlers reach the IPC layer: the start-up code installs a
// registrar that binds the four message ids to the handler bodies above.
// Without one (tests, or IPC not started) no handler is registered.
using InstallControlRegistrar = std::function<void(IInstallNotify*)>;
void SetInstallControlRegistrar(InstallControlRegistrar registrar);
