#pragma once
// The installer's one toast: "download starts" when the install task starts.
#include "toast/wintoast.h"

#include <string>

namespace system_toast {

// Listens to nothing: the toast only informs.
class WinToastHandler : public WinToastLib::IWinToastHandler {
 public:
  void toastActivatedWithAction(int32_t) const override {}
  void toastActivated() const override {}
  void toastDismissed(int32_t) const override {}
  void toastFailed() const override {}
};

}  // namespace system_toast

// The process-wide toast sender (shortcut policy: create when needed).
WinToastLib::WinToast& GetToastInstance();

// Shows a toast with a title and a text; failures go to the installer log.
void ShowToast(const std::wstring& title, const std::wstring& text);
// The same over a given sender, for callers that bring their own runtime.
void ShowToast(WinToastLib::WinToast& sender, const std::wstring& title,
               const std::wstring& text);

// Shut-down calls this before it uninitialises COM.
void ShutdownToasts();
