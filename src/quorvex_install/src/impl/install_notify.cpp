/*
 * Turns JSON documents from other processes into typed records and passes them to the front end's
 * virtual methods. The strict readers throw on a missing required key or a wrong type, and the
 * handlers catch that, log it and report it by their return value, so std::exception does not
 * reach the IPC caller. The link to IPC is a process-wide registrar that the IInstallNotify
 * constructor consults once, so it has to be installed before the front end is created.
 */
#include "impl/install_notify.h"

#include "config/global_config.h"
#include "platform/install_logger.h"

#include <mutex>
#include <stdexcept>

namespace {

std::mutex g_registrar_mutex;
InstallControlRegistrar g_registrar;

std::string ReadString(const nlohmann::json& json, const char* key) {
  // For a missing key, or a document that is not an object, at() itself throws; both its
  // exceptions and the one below derive from std::exception, which the handlers catch.
  const auto& value = json.at(key);
  if (!value.is_string()) throw std::invalid_argument(std::string(key) + " is not a string");
  return value.get<std::string>();
}

bool ReadBool(const nlohmann::json& json, const char* key) {
  const auto& value = json.at(key);
  if (!value.is_boolean()) throw std::invalid_argument(std::string(key) + " is not a boolean");
  return value.get<bool>();
}

// Any JSON number; a floating-point one is truncated toward zero.
template <typename T>
T ReadNumber(const nlohmann::json& json, const char* key) {
  // A quoted "5" or a boolean matches neither test and ends in the throw.
  const auto& value = json.at(key);
  if (value.is_number_integer() || value.is_number_unsigned()) return value.get<T>();
  if (value.is_number_float()) return static_cast<T>(value.get<double>());
  throw std::invalid_argument(std::string(key) + " is not a number");
}

// Tells only whether the key is present. An optional key with an explicit null therefore counts as
// present, and its reader then throws.
bool Has(const nlohmann::json& json, const char* key) {
  return json.is_object() && json.contains(key);
}

}  // namespace

void AppInstallStateFromJson(const nlohmann::json& json, AppInstallState& state) {
  // Filled locally and moved out as the last step, so a throw halfway leaves the caller's record
  // as it was, and an absent optional key ends up unset instead of keeping an old value.
  AppInstallState read;
  read.app_id = ReadString(json, "app_id");
  read.state = ReadString(json, "state");
  read.progress = ReadString(json, "progress");
  read.completed_size = ReadString(json, "completed_size");
  read.total_size = ReadString(json, "total_size");
  read.download_speed = ReadString(json, "download_speed");
  read.is_installing_engine = ReadBool(json, "is_installing_engine");
  if (Has(json, "app_type")) read.app_type = ReadNumber<int32_t>(json, "app_type");
  if (Has(json, "engine_name")) read.engine_name = ReadString(json, "engine_name");
  state = std::move(read);
}

void InstallCtrlFromJson(const nlohmann::json& json, InstallCtrl& ctrl) {
  InstallCtrl read;
  // The only required key; a control document without app_id or source is still accepted.
  read.code = ReadNumber<int32_t>(json, "code");
  if (Has(json, "app_id")) read.app_id = ReadString(json, "app_id");
  if (Has(json, "source")) read.source = ReadString(json, "source");
  ctrl = std::move(read);
}

void InstallerParamsFromJson(const nlohmann::json& json, InstallerParams& params) {
  InstallerParams read;
  read.app_id = ReadString(json, "app_id");
  read.pseudo_protocol = ReadString(json, "pseudo_protocol");
  if (Has(json, "show")) read.show = ReadBool(json, "show");
  params = std::move(read);
}

void QueryStopDownloadFromJson(const nlohmann::json& json, QueryStopDownload& query) {
  QueryStopDownload read;
  // Nothing is required here: even a document that is not an object gives an empty query, and only
  // a channel_id that is not a number throws.
  if (Has(json, "channel_id")) read.channel_id = ReadNumber<uint64_t>(json, "channel_id");
  query = read;
}

void SetInstallControlRegistrar(InstallControlRegistrar registrar) {
  std::lock_guard lock(g_registrar_mutex);
  g_registrar = std::move(registrar);
}

IInstallNotify::IInstallNotify() { InitIpc(); }

void IInstallNotify::InitIpc() {
  InstallControlRegistrar registrar;
  {
    // Copied under the lock and called outside it, so a registrar that itself calls
    // SetInstallControlRegistrar does not deadlock.
    std::lock_guard lock(g_registrar_mutex);
    registrar = g_registrar;
  }
  // This runs inside the base constructor, before the derived front end exists: the registrar may
  // keep the pointer but must not call virtual methods through it yet.
  if (registrar) registrar(this);
}

bool IInstallNotify::HandleAppStateDocument(const nlohmann::json& data) {
  try {
    AppInstallState state;
    AppInstallStateFromJson(data, state);
    // The try block covers this call as well, so a std::exception thrown by the front end also
    // returns false.
    PostAppState(state);
    return true;
  } catch (const std::exception& e) {
    INSTALL_LOG("Json parse error, please check InstallerAppInstallState, {}", e.what());
    return false;
  }
}

bool IInstallNotify::HandleInstallCtrlDocument(const nlohmann::json& data) {
  try {
    InstallCtrl ctrl;
    InstallCtrlFromJson(data, ctrl);
    OnUserInstallCtrl(ctrl);
    return true;
  } catch (const std::exception& e) {
    INSTALL_LOG("Json parse error, please check InstallCtrl, {}", e.what());
    return false;
  }
}

bool IInstallNotify::HandleInstallerParamsDocument(const nlohmann::json& data) {
  try {
    // With the default error handler, dump throws on invalid UTF-8, and the log line alone would
    // make the document fail; replace substitutes the bad bytes instead.
    INSTALL_LOG("InstallParamsChange: {}", data.dump(-1, ' ', false,
                                                     nlohmann::json::error_handler_t::replace));
    InstallerParams params;
    InstallerParamsFromJson(data, params);
    PostInstallerParams(params);
    return true;
  } catch (const std::exception& e) {
    INSTALL_LOG("Json parse error, please check InstallerParams, {}", e.what());
    return false;
  }
}

nlohmann::json IInstallNotify::AnswerStopDownloadQuery(const nlohmann::json& data) {
  try {
    QueryStopDownload query;
    QueryStopDownloadFromJson(data, query);
    const auto& config = g_global_config->install_config;
    // A matching channel becomes an ordinary stop request and takes the same route as a control
    // document.
    if (query.channel_id == config.channel_id) {
      InstallCtrl ctrl;
      ctrl.code = kCtrlStop;
      ctrl.app_id = config.app_id.value_or("");
      ctrl.source = g_global_config->sdk_product;
      OnUserInstallCtrl(ctrl);
    }
  } catch (const std::exception& e) {
    // A querier that sends a channel id we cannot read gets the same answer
    // as any other: the answer thread must survive it.
    INSTALL_LOG("Json parse error, please check QueryStopDownload, {}", e.what());
  }
  // The querier gets a JSON null whether or not a stop was issued.
  return nullptr;
}
