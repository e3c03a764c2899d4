/*
 * Shows a message that another installer is running, then looks for that installer's window and
 * brings it to the front. The configured product picks both the wording and the window class to
 * look for.
 */
#include "boot/second_instance_notice.h"

#include "common/data/feedback_config_fetcher.h"
#include "config/global_config.h"
#include "wrapper/tiny_message_box.h"

#include <windows.h>

void ShowSecondInstanceNotice() {
  const GlobalConfig& config = *g_global_config;
  // An unset mode counts as 0, so the notice is shown.
  if (config.install_config.install_mode.value_or(0) == 2) return;
  const bool engine_host = config.sdk_product == "Drovane";
  TinyMessageBox::Show(nullptr, "quit_install_card", "none_card",
                       engine_host ? L"提示" : L"下载提示",
                       engine_host ? L"检测到Pellory引擎已在运行中，请稍候"
                                   : L"检测到有另一安装进程运行中。",
                       DefaultWumoGroupCfg(), L"确认", L"");
  // The search goes by class name alone; when no such window exists, nothing is raised.
  HWND first = ::FindWindowW(engine_host ? L"quorvex_install_sdk" : L"quorvex_install", nullptr);
  if (first != nullptr) {
    ::ShowWindow(first, SW_SHOWNORMAL);
    ::SetForegroundWindow(first);
  }
}
