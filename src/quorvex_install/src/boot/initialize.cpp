/*
 * Brings up and takes down what the whole installer process relies on: log, configuration,
 * firewall rule, self update, crash handler, COM, the installer IPC and the check for a second
 * instance. WinMain calls Uninitialize even when Initialize returned false, so the shut-down has
 * to cope with a start that stopped half-way. In between, ReportEnvStatus may run as background
 * work, which Uninitialize waits for, within a bound, before it takes the reporter down.
 */
#include "common/feedback/diagnosis_remote_path.h"
#include "common/remote/request_bound.h"
#include "platform/detached_thread.h"
#include "tool/crash_logger.h"
#include "boot/initialize.h"

#include "boot/install_ipc.h"
#ifdef QUORVEX_LOOPBACK_HOOK
#include "boot/loopback_services.h"
#endif
#include "boot/remote_client_update_source.h"
#include "boot/second_instance_notice.h"
#include "boot/ui_resources.h"
#include "impl/client_update_source.h"

#include "config/global_config.h"
#include "config_table/install_state_table.h"
#include "impl/publish_install_status.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/file_tree.h"
#include "platform/firewall_rule.h"
#include "platform/install_logger.h"
#include "platform/process_util.h"
#include "platform/registry.h"
#include "platform/system_probe.h"
#include "platform/windows_helpers.h"
#include "platform/work_folder.h"
#include "report/transport_mgr.h"
#include "telemetry/installer_report.h"
#include "tool/crash_logger.h"
#include "telemetry/param_init.h"
#include "telemetry/reporter.h"
#include "toast/system_toast.h"
#include "tool/self_update.h"

#include <fmt/format.h>
#include <objbase.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::once_flag g_log_once;
// COM may not have been started, as when self update ends the start-up early; this keeps
// CoUninitialize paired with a successful CoInitializeEx.
bool g_com_initialised = false;

// How long shut-down waits for the short threads still at work: their
// requests end within their bound.
constexpr auto kBackgroundWorkWait = remote::kBackgroundRequestBound + std::chrono::seconds(2);

// Rule name to program path. Start-up adds and shut-down deletes from this one list, so that the
// names agree.
std::map<std::wstring, std::wstring> FirewallRules() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return {{L"Quorvex Installer", path}};
}

void InstallStateSinksForProcess() {
  InstallStateSinks sinks;
  sinks.store = [](const InstallStateReport& stored) {
    // Made on the first stored report and kept for the rest of the process.
    static InstallStateTable table;
    table.SetInstallState(stored);
  };
  SetInstallStateSinks(std::move(sinks));
}

}  // namespace

bool IsAnotherInstallerRunning(std::optional<uint64_t> channel_id, int32_t install_action,
                               bool elevated) {
  return AcquireNamedMutex(SingleInstanceMutexName(channel_id, install_action, elevated), false);
}

// Initialize calls this after the second-instance check, so an installer that gives way there
// leaves the running one's resources alone.
void ClearInstallResources() {
  platform::RemoveTree(ClientPaths::GetTempDir(TempDirKind::kInstallResources));
}

void SaveDeviceIdToRegistry(const std::string& device_id) {
  const std::wstring key = ClientPaths::Instance().GetEnvKey();
  const std::wstring value = Utf8ToWide(device_id);
  // Writing to the machine's hive normally takes administrator rights, to the user's it does not;
  // neither result is checked, so one failed write does not hold up the other.
  RegWriteString(HKEY_LOCAL_MACHINE, key, L"svid", value);
  RegWriteString(HKEY_CURRENT_USER, key, L"svid", value);
}

void ReportEnvStatus(const std::string& source, const VirtualizationProbe& probe) {
  // Read once per process: the first call fetches the manufacturer and only then takes its text.
  static const std::string board = [] {
    GetBaseBoardManufacturer();
    return BaseBoardManufacturerText();
  }();
  std::map<std::string, std::string> params{
      {"source", source},
      {"hyperv_state", std::to_string(probe.IsHyperVActive())},
      {"vt_state", probe.FirmwareVirtualizationEnabled() ? "1" : "0"},
      {"vt_support", std::to_string(probe.CpuSupportsVirtualization())},
      {"ept_state", probe.SecondLevelAddressTranslation() ? "1" : "0"},
      {"base_board_vendor", board},
  };
  quorvex_report::Reporter::Instance().Report("env_status", params);
}

void StartEnvStatusReport(const std::string& source) {
  // `source` is captured by copy, since the caller's string can be gone before the work runs.
  platform::StartBackgroundWork([source] {
    try {
      ReportEnvStatus(source);
    } catch (const std::exception& e) {
      INSTALL_LOG("env status report failed, {}", e.what());
    }
  });
}

bool Initialize(HINSTANCE instance) {
  // Comes first because later steps write to the log. Append mode keeps the lines of earlier runs.
  std::call_once(g_log_once,
                 [] { InstallLogger::Instance().Start("quorvex_install", std::ios_base::app); });
  INSTALL_LOG("[cmd]: {}", ::GetCommandLineA());
  ClientPaths::Instance().Init(L"Quorvex");
  g_global_config->Init();
#ifdef QUORVEX_LOOPBACK_HOOK
  ApplyLoopbackServices();
#endif
  for (const auto& [name, path] : FirewallRules()) AddFirewallRule(name, path);
  param::Init();
  InstallStateSinksForProcess();
  flow::SetClientUpdateSourceFactory(MakeRemoteClientUpdateSource);
  // False sends WinMain straight to Uninitialize, with COM, the crash handler and the IPC not yet
  // started by this function.
  if (RunSelfUpdateAtStartup()) return false;
  InstallCrashHandler();
  PointUiFrameworkAtResources(instance);
  const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) {
    INSTALL_LOG("fatal: CoInitializeEx fail");
  } else {
    // S_FALSE, which means COM was already running on this thread, lands here too and needs its
    // own CoUninitialize.
    g_com_initialised = true;
  }
  StartInstallerIpc(g_global_config->install_action);
  if (!g_global_config->IsInstalled()) {
    if (IsAnotherInstallerRunning(g_global_config->install_config.channel_id,
                                  g_global_config->install_action, IsProcessElevated())) {
      g_global_config->exit_code = 101;
      ShowSecondInstanceNotice();
      ReportParamMap params;
      ReportErrorPage(params);
      return false;
    }
  }
  ClearInstallResources();
  return true;
}

void Uninitialize() {
  // The environment report, the app icon, the support group and the carousel
  // images may still be at work, inside libcurl or the reporter.
  if (!platform::WaitForBackgroundWork(kBackgroundWorkWait)) {
    // The wait is bounded; when it runs out, shut-down goes on regardless.
    INSTALL_LOG("background work still running at shut-down");
  }
  StopInstallerIpc();
  // The toast sender holds COM objects: release them while COM still runs.
  ShutdownToasts();
  if (g_com_initialised) {
    ::CoUninitialize();
    g_com_initialised = false;
  }
  for (const auto& [name, path] : FirewallRules()) DeleteFirewallRule(name);
  quorvex_report::ReportWorker::Destroy(quorvex_report::Reporter::Instance().TakeWorker());
  TransportMgr::Instance().Stop();
  // A bundle still being packed and the crash lines still queued reach the
  // log before it ends.
  StopDiagnosisPacking();
  // Its 7-Zip library was needed until the last bundle was packed.
  platform::RemoveWorkFolder();
  StopCrashHandler();
  // Last, as the steps above may still write to the log.
  InstallLogger::Instance().Stop();
}
