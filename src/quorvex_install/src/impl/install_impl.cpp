/*
 * Keeps the bookkeeping shared by install runs: the Notify methods store the task state, post an
 * event to the front end and, depending on the step, publish a status document or send a report. A
 * failing run records its exit code first and then calls BadExit, which ends in NotifyCancel or
 * NotifyError according to that code. Completion, failure and cancellation go through
 * SetTerminalState, which lets queued documents go out before it wakes the threads waiting on
 * state_cond.
 */
#include "impl/install_impl.h"

#include "archive/path_functions.h"
#include "config/global_config.h"
#include "impl/publish_install_status.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "platform/registry.h"
#include "platform/windows_helpers.h"
#include "telemetry/installer_report.h"
#include "telemetry/reporter.h"
#include "toast/system_toast.h"

#include <chrono>

namespace flow {

bool IsSafeComponentName(const std::string& name) {
  // The name must be valid UTF-8: a replaced byte would name another folder.
  const std::wstring wide = Utf8ToWide(name);
  // A byte the decoder replaced encodes back to different bytes, so the round trip no longer
  // equals the input. The empty test refuses an empty name.
  if (wide.empty() || WideToUtf8(wide) != name) return false;
  return arc::IsSafePathComponent(wide);
}

}  // namespace flow

bool IsTerminalTaskState(int32_t state) {
  return state == kTaskComplete || state == kTaskFailed || state == kTaskCancelled;
}

int64_t SystemClockTicks() {
  using namespace std::chrono;
  // The cast fixes the unit at 100 ns whatever period system_clock has: 1.5 seconds become
  // 15,000,000 ticks.
  return duration_cast<duration<int64_t, std::ratio<1, 10'000'000>>>(
             system_clock::now().time_since_epoch())
      .count();
}

namespace {

void ReportCommonOnly(const std::string& event_code) {
  ReportParamMap params;
  AddInstallerCommonParams(params);
  quorvex_report::Reporter::Instance().Report(event_code, params);
}

}  // namespace

InstallImpl::InstallImpl(std::weak_ptr<IInstallNotify> notify_ref) : notify(std::move(notify_ref)) {
  // Elevated, the library goes into this process's own working folder,
  // chosen when it is written (ReleaseUnzipTool).
  if (!IsProcessElevated())
    seven_zip_path = ClientPaths::GetTempDir(TempDirKind::kInstallResources) + L"\\7za.dll";
  const std::wstring key = ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
  // Decided once, at construction, because SetPostRegistry writes "Version" during the run; a
  // later read would take this run's own value for an earlier installation, and BadExit would then
  // skip its rollback.
  installation_existed =
      g_global_config->IsInstalled() ||
      RegReadString(HKEY_LOCAL_MACHINE, key, L"Version", std::wstring()) != std::wstring();
}

void InstallImpl::PostEvent(const InstallEvent& event) {
  // The locked pointer keeps the front end alive for the call; once it is gone, events are
  // dropped.
  if (auto front_end = notify.lock()) front_end->PostInstallEvent(event);
}

void InstallImpl::SetTerminalState(int32_t terminal) {
  // Whoever sees the task end may count on its documents having gone out.
  WaitForInstallStatusPublished();
  {
    // The state is atomic, yet it is stored under the mutex so that a waiter that has just tested
    // it and is about to sleep cannot miss the notification.
    std::lock_guard lock(state_mutex);
    state = terminal;
  }
  state_cond.notify_all();
}

void InstallImpl::NotifyStart() {
  INSTALL_LOG("NotifyStart");
  state = kTaskStarted;
  // NotifyComplete and BadExit subtract this value to get the duration, so it has to be set before
  // either runs.
  g_global_config->install_start_time = SystemClockTicks();
  if (g_global_config->show_install_tips) {
    ShowToast(L"MorvathPellory开始下载", L"MorvathPellory将为您在电脑上启动手机软件，请稍候");
  }
  PostEvent(InstallEvent{static_cast<int32_t>(InstallEventKind::Start)});
}

void InstallImpl::NotifyInstallStart() {
  INSTALL_LOG("NotifyInstallStart");
  state = kTaskInstallStart;
  PublishInstallStatus("BeginInstall");
  ReportCommonOnly("installer_install_start");
  PostEvent(InstallEvent{static_cast<int32_t>(InstallEventKind::InstallStart)});
}

void InstallImpl::NotifyInstalling(uint64_t index, int32_t type) {
  INSTALL_LOG("NotifyInstalling");
  state = kTaskInstalling;
  PublishInstallStatus("Installing");
  if (type == 2) ReportCommonOnly("engine_install");
  InstallEvent event{static_cast<int32_t>(InstallEventKind::Installing)};
  const double count = static_cast<double>(components.size());
  event.component_type = type;
  // The index counts from zero: index 1 of 4 components gives (1 + 1) / 4 * 100 = 50. An empty
  // list gives 0 instead of a division by zero.
  event.percent = count > 0 ? (static_cast<double>(index) + 1) / count * 100 : 0.0;
  event.component_count = components.size();
  PostEvent(event);
}

void InstallImpl::NotifyInstallEnd() {
  INSTALL_LOG("NotifyInstallEnd");
  state = kTaskInstallEnd;
  PublishInstallStatus("Installed");
  ReportInstallComplete();
  PostEvent(InstallEvent{static_cast<int32_t>(InstallEventKind::InstallEnd)});
}

void InstallImpl::NotifyComplete() {
  INSTALL_LOG("NotifyComplete");
  g_global_config->install_duration = SystemClockTicks() - g_global_config->install_start_time;
  SetTerminalState(kTaskComplete);
  PostEvent(InstallEvent{static_cast<int32_t>(InstallEventKind::Complete)});
}

void InstallImpl::NotifyError() {
  INSTALL_LOG("NotifyError");
  // The state must be read here and for the report before SetTerminalState overwrites it with 100,
  // which would pass the test for any failure. A failure while downloading (3) publishes "error",
  // one while installing (6) "InstallError".
  PublishInstallStatus(state >= kTaskInstallStart ? "InstallError" : "error");
  ReportStageFailed(state);
  SetTerminalState(kTaskFailed);
  PostEvent(InstallEvent{static_cast<int32_t>(InstallEventKind::Error)});
}

void InstallImpl::NotifyCancel() {
  INSTALL_LOG("NotifyCancel");
  PublishInstallStatus("removed");
  ReportStageCancelled(state);
  SetTerminalState(kTaskCancelled);
  PostEvent(InstallEvent{static_cast<int32_t>(InstallEventKind::Cancel)});
}

int32_t InstallImpl::BadExit(std::string_view message) {
  INSTALL_LOG("{}", message);
  // Only a first install is rolled back: an update or repair that fails must
  // leave the existing client's registration alone.
  if (!g_global_config->IsReinstall() && !installation_existed) {
    const std::wstring key = ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
    RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, key);
    RegDeleteTreeRecursive(HKEY_CURRENT_USER, key);
  }
  g_global_config->install_duration = SystemClockTicks() - g_global_config->install_start_time;
  // The exit code must be final by now: it selects the kind of ending and is also the return
  // value.
  const int32_t code = g_global_config->exit_code.load();
  // A run that a stop outlived still ended by request.
  if (code == kExitStopped || code == kExitStopTimedOut) {
    NotifyCancel();
  } else {
    NotifyError();
  }
  return code;
}

void InstallImpl::MarkRunReturned() {
  {
    std::lock_guard lock(state_mutex);
    run_returned_ = true;
  }
  state_cond.notify_all();
}

bool InstallImpl::StopRequested() {
  std::lock_guard lock(control_mutex);
  return control == kStopped;
}

bool InstallImpl::EndIfStopped(std::string_view step) {
  if (!StopRequested()) return false;
  SetStoppedExitCode();
  INSTALL_LOG("stopped before {}", step);
  return true;
}

int32_t InstallImpl::FailOnException(std::string_view what) {
  INSTALL_LOG("install task exception: {}", what);
  // A run that had already ended keeps its end.
  if (IsTerminalTaskState(state)) return g_global_config->exit_code;
  if (StopRequested()) {
    // Set before BadExit, which recognises a stop only by the exit code.
    SetStoppedExitCode();
  } else if (g_global_config->exit_code == 0) {
    // Zero means that no step recorded a code; an exception during the download then ends the run
    // with 2, the value of kDownload.
    g_global_config->exit_code = static_cast<int32_t>(stage.load());
  }
  try {
    return BadExit("install task exception");
  } catch (...) {
    // The front end still has to see the task end.
    INSTALL_LOG("install task exception while ending the run");
    SetTerminalState(kTaskFailed);
    return g_global_config->exit_code;
  }
}
