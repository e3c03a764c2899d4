#pragma once
// The toast sender: gives the process an application id, keeps the
// Start-menu shortcut that declares it, shows toasts and passes their events
// to a handler.
#include "toast/toast_runtime.h"
#include "toast/wintoast_template.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace WinToastLib {

class IWinToastHandler {
 public:
  enum WinToastDismissalReason : int32_t {
    UserCanceled = 0,
    ApplicationHidden = 1,
    TimedOut = 2,
  };
  virtual ~IWinToastHandler() = default;
  virtual void toastActivatedWithAction(int32_t action_index) const = 0;
  virtual void toastActivated() const = 0;
  virtual void toastDismissed(int32_t reason) const = 0;
  virtual void toastFailed() const = 0;
};

class WinToast {
 public:
  enum WinToastError : int32_t {
    NoError = 0,
    NotInitialized = 1,
    SystemNotSupported = 2,
    ShellLinkNotCreated = 3,
    InvalidAppUserModelID = 4,
    InvalidParameters = 5,
    InvalidHandler = 6,
    NotDisplayed = 7,
  };
  enum ShortcutResult : int32_t {
    SHORTCUT_UNCHANGED = 0,
    SHORTCUT_WAS_CHANGED = 1,
    SHORTCUT_WAS_CREATED = 2,
    SHORTCUT_MISSING_PARAMETERS = -1,
    SHORTCUT_INCOMPATIBLE_OS = -2,
    SHORTCUT_COM_INIT_FAILURE = -3,
    SHORTCUT_CREATE_FAILED = -4,
  };
  enum ShortcutPolicy : int32_t {
    SHORTCUT_POLICY_IGNORE = 0,
    SHORTCUT_POLICY_REQUIRE_NO_CREATE = 1,
    SHORTCUT_POLICY_REQUIRE_CREATE = 2,
  };

  explicit WinToast(ToastRuntime& runtime = WindowsToastRuntime());
  virtual ~WinToast();
  WinToast(const WinToast&) = delete;
  WinToast& operator=(const WinToast&) = delete;

  virtual bool initialize(WinToastError* error = nullptr);
  virtual bool isInitialized() const { return initialised_; }
  virtual bool hideToast(int64_t id);
  // Takes ownership of the handler; -1 on failure.
  virtual int64_t showToast(const WinToastTemplate& toast, IWinToastHandler* handler,
                            WinToastError* error = nullptr);
  virtual void clearToasts();
  virtual ShortcutResult ensureShortcut();

  // Hides what is still shown and leaves COM if this object entered it. Call
  // before the process uninitialises COM; static destruction touches neither.
  void shutdown();

  void setAppName(const std::wstring& name) { app_name_ = name; }
  void setAppUserModelId(const std::wstring& aumid) { aumid_ = aumid; }
  void setShortcutPolicy(ShortcutPolicy policy) { shortcut_policy_ = policy; }
  const std::wstring& appName() const { return app_name_; }
  const std::wstring& appUserModelId() const { return aumid_; }

  // "%APPDATA%\Microsoft\Windows\Start Menu\Programs\<name>.lnk" in a buffer
  // of 260 units; E_INVALIDARG when it does not fit or APPDATA is unset.
  static HRESULT GetToastShortcutPath(const std::wstring& app_name, wchar_t (&path)[MAX_PATH]);

  // Bookkeeping after a toast event: sweeps the entries marked before, then
  // marks this one.
  void MarkToastForDeletion(int64_t id);

  size_t shownToastCount() const;

 private:
  struct ShownToast {
    std::shared_ptr<ToastNotification> notification;
    int64_t activated_token = 0;
    int64_t dismissed_token = 0;
    int64_t failed_token = 0;
    bool marked = false;
    bool registrations_removed = false;

    ShownToast() = default;
    ShownToast(const ShownToast&) = delete;
    ShownToast& operator=(const ShownToast&) = delete;
    ShownToast(ShownToast&& other) noexcept;
    ~ShownToast();
    void RemoveRegistrations();
  };
  using ToastTable = std::map<int64_t, ShownToast>;

  HRESULT ValidateToastShortcut(bool* changed);
  HRESULT CreateToastShortcut();
  std::shared_ptr<ToastNotifier> GetToastNotifier(bool* succeeded);

  ToastRuntime& runtime_;
  bool initialised_ = false;
  bool com_initialised_ = false;
  DWORD com_thread_ = 0;
  ShortcutPolicy shortcut_policy_ = SHORTCUT_POLICY_REQUIRE_CREATE;
  std::wstring app_name_;
  std::wstring aumid_;
  // Changed by showToast and by the runtime's event threads. Never held while
  // the runtime is called.
  mutable std::mutex toasts_mutex_;
  ToastTable toasts_;
};

namespace Util {
using MarkForDeletion = std::function<void()>;
HRESULT setEventHandlers(ToastNotification& notification,
                         const std::shared_ptr<IWinToastHandler>& handler, int64_t expiration_time,
                         int64_t& activated_token, int64_t& dismissed_token,
                         int64_t& failed_token, const MarkForDeletion& mark_for_deletion);
}  // namespace Util

}  // namespace WinToastLib
