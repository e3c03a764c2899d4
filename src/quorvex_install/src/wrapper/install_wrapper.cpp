#include "wrapper/install_wrapper.h"

#include "config/global_config.h"
#include "platform/install_logger.h"
#include "platform/mark_flag.h"
#include "platform/scoped_handle.h"
#include "platform/shell_link.h"
#include "telemetry/installer_report.h"
#include "tool/launch_market.h"

#include <chrono>
#include <mutex>

namespace {

// The stop body runs once per process, whichever front end or request asks
// first; later callers wait for it to finish.
std::mutex g_stop_mutex;
bool g_stop_done = false;

}  // namespace

void ResetStopOnceForTesting() {
  std::lock_guard lock(g_stop_mutex);
  g_stop_done = false;
}

InstallWrapper::~InstallWrapper() {
  if (!install_task.joinable()) return;
  // The task thread itself dropped the last reference to this front end
  // (while it posted an event): it cannot wait for itself.
  if (install_task.get_id() == std::this_thread::get_id()) {
    install_task.detach();
    return;
  }
  // A task started after the stop body already ran (a stop request before
  // the start) is neither joined nor detached by it: stop it and wait as the
  // stop body does. Left running, it keeps its own reference to the variant.
  const auto deadline = std::chrono::steady_clock::now() + kTaskStopWait;
  if (impl) impl->StopBy(deadline);
  if (WaitForTaskEnd(deadline)) {
    install_task.join();
  } else {
    install_task.detach();
  }
}

void InstallWrapper::SetImpl(std::unique_ptr<InstallImpl> variant) { impl = std::move(variant); }

void InstallWrapper::StartInstallTask() {
  // Ordered against the stop body: a stop either sees this thread or ran
  // before it and left the variant stopped.
  std::lock_guard lock(g_stop_mutex);
  install_task = std::thread([task = impl, front_end = weak_from_this()] {
    // The variants create shortcuts through the shell's COM objects and show
    // toasts. The thread pumps no messages and blocks on every setup
    // program, so it joins the multithreaded apartment: nothing sent to a
    // single-threaded one (window broadcasts, DDE) waits on it.
    const platform::ScopedComInitializer com(COINIT_MULTITHREADED);
    int32_t code = 0;
    try {
      code = task->Run();
    } catch (const std::exception& e) {
      code = task->FailOnException(e.what());
    } catch (...) {
      code = task->FailOnException("unknown exception");
    }
    INSTALL_LOG("install task ended, result {}", code);
    task->MarkRunReturned();
    if (const auto owner = front_end.lock()) owner->OnInstallTaskEnded();
  });
}

bool InstallWrapper::WaitForTaskEnd(std::chrono::steady_clock::time_point deadline) {
  if (!impl) return true;
  std::unique_lock lock(impl->state_mutex);
  return impl->state_cond.wait_until(lock, deadline, [&] {
    return IsTerminalTaskState(impl->state) || impl->RunReturnedLocked();
  });
}

void InstallWrapper::StopInstallTask() {
  std::lock_guard lock(g_stop_mutex);
  if (g_stop_done) return;
  DoStopInstallTask();
  g_stop_done = true;
}

void InstallWrapper::DoStopInstallTask() {
  // One deadline for the whole stop: the variant's wait for its download
  // job and the wait for the task below both end there.
  const auto deadline = std::chrono::steady_clock::now() + kTaskStopWait;
  stopping.exchange(true);
  if (impl) impl->StopBy(deadline);
  if (!install_task.joinable()) return;
  if (WaitForTaskEnd(deadline)) {
    INSTALL_LOG("install_task exit, success");
    install_task.join();
    return;
  }
  const int32_t code = g_global_config->exit_code;
  INSTALL_LOG("install_task exit, error_code: {}", code);
  if (SetStopTimedOutExitCode()) {
    ReportParamMap params;
    ReportErrorPage(params);
  }
  install_task.detach();
}

void InstallWrapper::OnUserInstallCtrl(const InstallCtrl& ctrl) {
  if (!impl) return;
  const auto& config = *g_global_config;
  if (ctrl.app_id.value_or("") != config.install_config.app_id.value_or("")) return;
  if (ctrl.source.value_or("") != config.sdk_product) return;
  switch (ctrl.code) {
    case kCtrlResume:
      impl->Resume();
      INSTALL_LOG("[user-ctrl] resume");
      break;
    case kCtrlPause:
      impl->Pause();
      INSTALL_LOG("[user-ctrl] pause");
      break;
    case kCtrlStop:
      StopInstallTask();
      INSTALL_LOG("[user-ctrl] stop");
      break;
    default:
      break;
  }
}

void CreateShortcutsFromOptions() {
  const auto& config = *g_global_config;
  const MarkFlag mark(L"pckvq.sdk.desktop_link.mark");
  const int32_t desktop = config.install_config.create_desktop_link.value_or(1);
  if (config.desktop_link_chosen && desktop == 0) {
    mark.Set();
  } else if (!mark.IsSet() && desktop == 1) {
    CreateDesktopLinkOnce();
  }
  if (config.install_config.create_start_menu_link.value_or(1) == 1) {
    CreateDesktopLink(GetStartMenuLinkPath, 4);
  }
}

void LaunchStoreAndReport() {
  std::string link = g_global_config->install_config.client_pseudo_protocol.value_or("");
  bool ok = false;
  if (!link.empty()) {
    ok = LaunchMarketEx(link);
  } else if (g_global_config->ShouldPullUpApp()) {
    ok = LaunchAutoAdaptiveProtocol(link);
  } else {
    ok = LaunchWindowActiveProtocol(link);
  }
  ReportLaunchStore(ok, link);
}
