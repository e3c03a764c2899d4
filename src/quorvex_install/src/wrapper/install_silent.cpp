#include "wrapper/install_silent.h"

#include "config/global_config.h"
#include "platform/install_logger.h"
#include "telemetry/installer_report.h"
#include "telemetry/reporter.h"

namespace {

void ReportCommonAction(const char* state) {
  ReportParamMap params{{"state", state}};
  AddInstallerCommonParams(params);
  quorvex_report::Reporter::Instance().Report("common_action", params);
}

}  // namespace

void InstallSilent::MarkTaskDone() {
  {
    std::lock_guard lock(done_mutex);
    stopping = true;
    task_ended = true;
  }
  done_cond.notify_all();
}

void InstallSilent::OnInstallTaskEnded() {
  {
    std::lock_guard lock(done_mutex);
    thread_ended = true;
  }
  done_cond.notify_all();
}

void InstallSilent::OnInstallEvent(const InstallEvent& event) {
  switch (static_cast<InstallEventKind>(event.kind)) {
    case InstallEventKind::Complete:
      completed = true;
      ReportCommonAction("complete");
      if (g_global_config->install_config.pullup_type.value_or(1) != 0) LaunchStoreAndReport();
      break;
    case InstallEventKind::Error:
    case InstallEventKind::Cancel: {
      ReportParamMap params;
      ReportErrorPage(params);
      break;
    }
    default:
      return;
  }
  MarkTaskDone();
}

void InstallSilent::Exec() {
  ReportCommonAction("start");
  if (g_global_config->IsInstalled()) {
    PostInstallEvent(InstallEvent{static_cast<int32_t>(InstallEventKind::Complete)});
    return;
  }
  if (!impl) {
    INSTALL_LOG("no install variant");
    if (g_global_config->exit_code == 0) g_global_config->exit_code = 1;
    return;
  }
  try {
    StartInstallTask();
  } catch (const std::system_error& e) {
    INSTALL_LOG("install task not started, {}", e.what());
    if (g_global_config->exit_code == 0) g_global_config->exit_code = 1;
    return;
  }
  bool event_came = false;
  {
    std::unique_lock lock(done_mutex);
    done_cond.wait(lock, [&] { return task_ended || thread_ended; });
    event_came = task_ended;
  }
  StopInstallTask();
  // A stop that came before the start ran its body with no thread to join;
  // the task has sent its last event by now, so it ends soon.
  if (install_task.joinable()) install_task.join();
  if (!event_came) {
    // What the run recorded stands; a run that neither completed nor
    // recorded a failure must not end as a success.
    INSTALL_LOG("install task ended without its last event, exit code {}",
                g_global_config->exit_code.load());
    if (impl->state != kTaskComplete && g_global_config->exit_code == 0) {
      g_global_config->exit_code = 1;
    }
  }
  // Shortcuts lead to a client that exists only after a completed install.
  if (g_global_config->install_action != 1 && completed) CreateShortcutsFromOptions();
}
