/*
 * Shows a title and a text as a Windows toast through one sender that lives as long as the
 * process. The first request loads the runtime and builds the sender; the first toast also names
 * the application and initialises it, and the outcome is remembered per sender. After a failed
 * initialisation, later toasts over that sender are logged and dropped.
 */
#include "toast/system_toast.h"

#include "platform/install_logger.h"
#include "toast/winrt_toast_runtime.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <map>
#include <mutex>

namespace {

std::wstring ToastAppName() { return fmt::format(L"{}\u5B89\u88C5\u5668", L"MorvathPellory"); }

// One-time initialisation per sender: a failed one is not retried.
bool EnsureInitialised(WinToastLib::WinToast& sender) {
  static std::mutex mutex;
  static std::map<WinToastLib::WinToast*, bool> ready;
  // Held across initialize() too, so two threads cannot initialise the same sender twice.
  std::lock_guard lock(mutex);
  auto it = ready.find(&sender);
  if (it != ready.end()) return it->second;
  sender.setAppName(ToastAppName());
  sender.setAppUserModelId(ToastAppName());
  const bool ok = sender.initialize();
  ready[&sender] = ok;
  return ok;
}

}  // namespace

WinToastLib::WinToast& GetToastInstance() {
  // A local static is initialised once even when threads race, and the runtime is loaded before
  // the sender is built.
  static WinToastLib::WinToast* instance = [] {
    WinToastLib::LoadToastRuntime();
    static WinToastLib::WinToast sender;
    sender.setShortcutPolicy(WinToastLib::WinToast::SHORTCUT_POLICY_REQUIRE_CREATE);
    return &sender;
  }();
  return *instance;
}

void ShowToast(const std::wstring& title, const std::wstring& text) {
  ShowToast(GetToastInstance(), title, text);
}

void ShowToast(WinToastLib::WinToast& sender, const std::wstring& title,
               const std::wstring& text) {
  if (!EnsureInitialised(sender)) {
    INSTALL_LOG("WinToast::initialize fail");
    return;
  }
  WinToastLib::WinToastTemplate toast(WinToastLib::WinToastTemplate::ImageAndText03);
  if (toast.textFieldsCount() >= 1) toast.setTextField(title, 0);
  if (toast.textFieldsCount() >= 2) toast.setTextField(text, 1);
  toast.setDuration(WinToastLib::WinToastTemplate::Long);
  toast.setAudioOption(WinToastLib::WinToastTemplate::Default);
  toast.setAudioPath(L"ms-winsoundevent:Notification.Default");
  if (sender.showToast(toast, new system_toast::WinToastHandler()) == -1)
    INSTALL_LOG("showToast fail");
}

void ShutdownToasts() { GetToastInstance().shutdown(); }
