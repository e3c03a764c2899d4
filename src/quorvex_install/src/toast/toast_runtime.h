#pragma once
// What the toast sender asks of the platform: the notification classes of the
// Windows Runtime, the process's application id and the Start-menu shortcut
// that declares it. The real runtime is loaded at run time; tests bring a
// runtime of their own.
#include "toast/toast_xml.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace WinToastLib {

class ToastNotification {
 public:
  virtual ~ToastNotification() = default;
  // FILETIME units.
  virtual HRESULT SetExpirationTime(int64_t expiration) = 0;
  // `arguments` is absent when the event carries no activation arguments.
  using ActivatedHandler = std::function<void(const std::optional<std::wstring>& arguments)>;
  // `reason` is absent when it could not be read.
  using DismissedHandler = std::function<void(std::optional<int32_t> reason)>;
  using FailedHandler = std::function<void()>;
  virtual HRESULT AddActivated(ActivatedHandler handler, int64_t* token) = 0;
  virtual HRESULT AddDismissed(DismissedHandler handler, int64_t* token) = 0;
  virtual HRESULT AddFailed(FailedHandler handler, int64_t* token) = 0;
  virtual void RemoveActivated(int64_t token) = 0;
  virtual void RemoveDismissed(int64_t token) = 0;
  virtual void RemoveFailed(int64_t token) = 0;
};

class ToastNotifier {
 public:
  virtual ~ToastNotifier() = default;
  virtual HRESULT Show(ToastNotification& notification) = 0;
  virtual HRESULT Hide(ToastNotification& notification) = 0;
};

class ToastRuntime {
 public:
  virtual ~ToastRuntime() = default;

  // Loads the runtime functions; true when the needed ones are there.
  virtual bool Load() = 0;
  virtual HRESULT SetAppUserModelId(const std::wstring& aumid) = 0;
  virtual WindowsVersion GetWindowsVersion() = 0;

  virtual HRESULT GetNotifier(const std::wstring& aumid,
                              std::shared_ptr<ToastNotifier>* notifier) = 0;
  virtual HRESULT GetTemplateContent(int32_t kind, std::shared_ptr<XmlDocument>* document) = 0;
  virtual HRESULT CreateNotification(XmlDocument& document,
                                     std::shared_ptr<ToastNotification>* notification) = 0;

  // The application id property of a shortcut file. `aumid` stays absent when
  // the stored value cannot be turned into text.
  virtual HRESULT ReadShortcutAumid(const std::wstring& path,
                                    std::optional<std::wstring>* aumid) = 0;
  virtual HRESULT WriteShortcutAumid(const std::wstring& path, const std::wstring& aumid) = 0;
  // A new shortcut to `target` (started in `working_dir`) that declares `aumid`.
  virtual HRESULT CreateShortcut(const std::wstring& path, const std::wstring& target,
                                 const std::wstring& working_dir, const std::wstring& aumid) = 0;
};

// The Windows Runtime and the shell of this machine.
ToastRuntime& WindowsToastRuntime();

}  // namespace WinToastLib
