#include "wrapper/install_wrapper.h"

#include "config/global_config.h"
#include "platform/install_logger.h"
#include "platform/mark_flag.h"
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
  // A task started after the stop body already ran (a stop request before
  // the start) is neither joined nor detached by it: never destroy a
  // joinable thread.
  if (install_task.joinable()) {
    if (impl) impl->Stop();
    install_task.detach();
  }
}

void InstallWrapper::SetImpl(std::unique_ptr<InstallImpl> variant) { impl = std::move(variant); }

void InstallWrapper::StartInstallTask() {
  InstallImpl* task = impl.get();
  install_task = std::thread([task] {
    const int32_t code = task->Run();
    INSTALL_LOG("install task ended, result {}", code);
  });
}

void InstallWrapper::StopInstallTask() {
  std::lock_guard lock(g_stop_mutex);
  if (g_stop_done) return;
  DoStopInstallTask();
  g_stop_done = true;
}

void InstallWrapper::DoStopInstallTask() {
  stopping.exchange(true);
  if (impl) impl->Stop();
  if (!install_task.joinable()) return;
  bool ended = false;
  {
    std::unique_lock lock(impl->state_mutex);
    ended = impl->state_cond.wait_for(lock, std::chrono::seconds(3),
                                      [&] { return IsTerminalTaskState(impl->state); });
  }
  if (ended) {
    INSTALL_LOG("install_task exit, success");
    install_task.join();
    return;
  }
  const int32_t code = g_global_config->exit_code;
  INSTALL_LOG("install_task exit, error_code: {}", code);
  if (code == 0 || code == 102) {
    g_global_config->exit_code = 103;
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
