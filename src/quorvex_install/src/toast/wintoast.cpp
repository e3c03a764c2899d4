/*
 * Shows, hides and tracks toasts through a ToastRuntime. initialize() must succeed before
 * showToast() or hideToast(); it loads the runtime, sees to the Start menu shortcut that carries
 * the app id, and sets that id on the process. showToast() builds the XML, binds the handlers and
 * stores an entry in a table under a mutex, keyed by the id it returns. Events mark their entry,
 * and a later event sweeps marked ones out. shutdown() clears the table and leaves COM, so it
 * belongs at the end, while the runtime still works.
 */
#include "toast/wintoast.h"

#include <objbase.h>

#include <cwchar>
#include <filesystem>
#include <utility>
#include <vector>

namespace WinToastLib {

namespace {

// Joins the two halves of the system time into one count of 100-nanosecond ticks. The high half is
// widened before the shift, so nothing is lost: high 1 and low 5 give 4294967301.
int64_t CurrentFileTime() {
  FILETIME now = {};
  ::GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) |
                              now.dwLowDateTime);
}

// Appends within a fixed buffer; false when the text does not fit.
bool AppendBounded(wchar_t (&buffer)[MAX_PATH], const std::wstring& text) {
  const size_t used = std::wcslen(buffer);
  // The extra one is for the terminator, which is copied too. With 250 characters used, 9 more
  // give 260 and fit, while 10 more give 261 and are refused, leaving the buffer unchanged.
  if (used + text.size() + 1 > MAX_PATH) return false;
  std::wmemcpy(buffer + used, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

WinToast::ShownToast::ShownToast(ShownToast&& other) noexcept
    : notification(std::move(other.notification)),
      activated_token(other.activated_token),
      dismissed_token(other.dismissed_token),
      failed_token(other.failed_token),
      marked(other.marked),
      registrations_removed(other.registrations_removed) {
  // The tokens now belong to the new entry. Without this the moved-from entry's destructor could
  // unbind handlers that are still in use.
  other.registrations_removed = true;
}

WinToast::ShownToast::~ShownToast() { RemoveRegistrations(); }

// Every entry that leaves the table unbinds its handlers, marked or not: a
// handler left bound could be reached by an event after the sender is gone.
void WinToast::ShownToast::RemoveRegistrations() {
  // Makes repeated calls harmless, since the destructor also runs this after an explicit call. An
  // entry without a notification has nothing to unbind.
  if (registrations_removed || !notification) return;
  notification->RemoveActivated(activated_token);
  notification->RemoveDismissed(dismissed_token);
  notification->RemoveFailed(failed_token);
  registrations_removed = true;
}

WinToast::WinToast(ToastRuntime& runtime) : runtime_(runtime) {}

// Moving the table to the heap and never deleting it keeps the entries' destructors from calling
// into the runtime. Call shutdown() beforehand to have the handlers unbound.
WinToast::~WinToast() {
  // At static destruction the runtime and COM may be gone: whatever shutdown()
  // did not clear is left to the process's end.
  if (!toasts_.empty()) new ToastTable(std::move(toasts_));
}

// Drops the initialised state first, so a failed second call also disables an object that worked
// before. The shortcut comes before the process id is set, and any negative ShortcutResult stops
// here.
bool WinToast::initialize(WinToastError* error) {
  initialised_ = false;
  if (error) *error = NoError;
  if (!runtime_.Load()) {
    if (error) *error = SystemNotSupported;
    return false;
  }
  if (aumid_.empty() || app_name_.empty()) {
    if (error) *error = InvalidParameters;
    return false;
  }
  if (shortcut_policy_ != SHORTCUT_POLICY_IGNORE && ensureShortcut() < 0) {
    if (error) *error = ShellLinkNotCreated;
    return false;
  }
  if (FAILED(runtime_.SetAppUserModelId(aumid_))) {
    if (error) *error = InvalidAppUserModelID;
    return false;
  }
  initialised_ = true;
  return true;
}

WinToast::ShortcutResult WinToast::ensureShortcut() {
  if (app_name_.empty() || aumid_.empty()) return SHORTCUT_MISSING_PARAMETERS;
  if (!runtime_.Load()) return SHORTCUT_INCOMPATIBLE_OS;
  if (!com_initialised_) {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // RPC_E_CHANGED_MODE means the thread already entered COM in another mode. COM is usable then,
    // but this call added no reference, so no CoUninitialize is owed and the flag stays false.
    if (hr != RPC_E_CHANGED_MODE) {
      if (FAILED(hr)) return SHORTCUT_COM_INIT_FAILURE;
      com_initialised_ = true;
      com_thread_ = ::GetCurrentThreadId();
    }
  }
  bool changed = false;
  // Validation fails for a missing or unreadable link, a wrong id that the policy forbids
  // changing, or a failed rewrite. Creation is then tried, and it refuses in turn unless the
  // policy is SHORTCUT_POLICY_REQUIRE_CREATE.
  if (SUCCEEDED(ValidateToastShortcut(&changed)))
    return changed ? SHORTCUT_WAS_CHANGED : SHORTCUT_UNCHANGED;
  return SUCCEEDED(CreateToastShortcut()) ? SHORTCUT_WAS_CREATED : SHORTCUT_CREATE_FAILED;
}

HRESULT WinToast::GetToastShortcutPath(const std::wstring& app_name, wchar_t (&path)[MAX_PATH]) {
  path[0] = L'\0';
  const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", path, MAX_PATH);
  // On success the length leaves out the terminator; when the buffer is too small it is the size
  // needed. So 259 is accepted and 260 is refused, as is 0 for an unset variable.
  if (length == 0 || length >= MAX_PATH) {
    path[0] = L'\0';
    return E_INVALIDARG;
  }
  if (!AppendBounded(path, L"\\Microsoft\\Windows\\Start Menu\\Programs\\")) return E_INVALIDARG;
  if (!AppendBounded(path, app_name)) return E_INVALIDARG;
  if (!AppendBounded(path, L".lnk")) return E_INVALIDARG;
  return S_OK;
}

HRESULT WinToast::ValidateToastShortcut(bool* changed) {
  wchar_t path[MAX_PATH] = {};
  GetToastShortcutPath(app_name_, path);
  if (::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return E_FAIL;
  std::optional<std::wstring> stored;
  HRESULT hr = runtime_.ReadShortcutAumid(path, &stored);
  if (FAILED(hr)) return hr;
  *changed = false;
  // A matching id needs no write. An absent or different one is replaced in place, but only under
  // the policy that allows changes.
  if (stored && *stored == aumid_) return S_OK;
  if (shortcut_policy_ != SHORTCUT_POLICY_REQUIRE_CREATE) return E_FAIL;
  *changed = true;
  return runtime_.WriteShortcutAumid(path, aumid_);
}

HRESULT WinToast::CreateToastShortcut() {
  if (shortcut_policy_ != SHORTCUT_POLICY_REQUIRE_CREATE) return E_FAIL;
  wchar_t path[MAX_PATH] = {};
  GetToastShortcutPath(app_name_, path);
  wchar_t exe[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // The program starts in its own folder.
  const std::wstring folder = std::filesystem::path(exe).parent_path().wstring();
  return runtime_.CreateShortcut(path, exe, folder, aumid_);
}

// Reports success only if the call worked and gave a non-null notifier, so callers need to test
// just the flag.
std::shared_ptr<ToastNotifier> WinToast::GetToastNotifier(bool* succeeded) {
  std::shared_ptr<ToastNotifier> notifier;
  *succeeded = SUCCEEDED(runtime_.GetNotifier(aumid_, &notifier)) && notifier;
  return notifier;
}

int64_t WinToast::showToast(const WinToastTemplate& toast, IWinToastHandler* handler,
                            WinToastError* error) {
  // Takes ownership of the handler at once, so it is deleted on the early returns too. The caller
  // must not delete it or pass the same pointer twice.
  const std::shared_ptr<IWinToastHandler> shared_handler(handler);
  if (error) *error = NoError;
  if (!initialised_) {
    if (error) *error = NotInitialized;
    return -1;
  }
  if (!shared_handler) {
    if (error) *error = InvalidHandler;
    return -1;
  }

  std::shared_ptr<ToastNotifier> notifier;
  HRESULT hr = runtime_.GetNotifier(aumid_, &notifier);
  if (SUCCEEDED(hr) && !notifier) hr = E_FAIL;
  std::shared_ptr<XmlDocument> document;
  if (SUCCEEDED(hr)) hr = runtime_.GetTemplateContent(toast.type(), &document);
  if (SUCCEEDED(hr) && !document) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = EditToastXml(*document, toast, runtime_.GetWindowsVersion());
  std::shared_ptr<ToastNotification> notification;
  if (SUCCEEDED(hr)) hr = runtime_.CreateNotification(*document, &notification);
  if (SUCCEEDED(hr) && !notification) hr = E_FAIL;
  if (FAILED(hr)) return -1;

  int64_t expiration_time = 0;
  if (toast.expiration() >= 1) {
    // Ten thousand ticks of 100 nanoseconds make a millisecond, so an expiration of 5000 adds
    // 50000000 ticks, or five seconds. Values below 1 set no expiry and leave expiration_time at
    // 0.
    expiration_time = CurrentFileTime() + toast.expiration() * 10000;
    hr = notification->SetExpirationTime(expiration_time);
    if (FAILED(hr)) return -1;
  }

  GUID guid = {};
  const bool have_guid = SUCCEEDED(::CoCreateGuid(&guid));
  // Data1 is an unsigned 32-bit value, so the id lies between 0 and 4294967295 and cannot be
  // mistaken for the -1 that signals failure.
  const int64_t id = static_cast<int64_t>(guid.Data1);
  ShownToast entry;
  entry.notification = notification;
  if (have_guid) {
    // The tokens are written straight into entry, so this must come before entry is moved into the
    // table. If binding fails partway, entry's destructor unbinds what was bound.
    hr = Util::setEventHandlers(*notification, shared_handler, expiration_time,
                                entry.activated_token, entry.dismissed_token,
                                entry.failed_token, [this, id] { MarkToastForDeletion(id); });
    if (FAILED(hr)) {
      if (error) *error = InvalidHandler;
      return -1;
    }
  }
  {
    // The entry is stored before Show, so an event that arrives at once already finds it to mark.
    std::lock_guard lock(toasts_mutex_);
    toasts_.try_emplace(id, std::move(entry));
  }
  if (FAILED(notifier->Show(*notification))) {
    if (error) *error = NotDisplayed;
    return -1;
  }
  return id;
}

// Sweeps entries marked by earlier calls, then marks this one. After events for A and then B, the
// second call removes A and leaves B marked, so a toast's first event does not unbind its own
// handlers while it runs.
void WinToast::MarkToastForDeletion(int64_t id) {
  std::vector<ToastTable::node_type> swept;
  {
    std::lock_guard lock(toasts_mutex_);
    for (auto it = toasts_.begin(); it != toasts_.end();) {
      // Taken before extract, which invalidates the iterator to the removed entry.
      auto next = std::next(it);
      if (it->second.marked) swept.push_back(toasts_.extract(it));
      it = next;
    }
    auto it = toasts_.find(id);
    if (it != toasts_.end()) it->second.marked = true;
  }
  // The swept entries unregister here, outside the lock.
}

bool WinToast::hideToast(int64_t id) {
  if (!initialised_) return false;
  std::shared_ptr<ToastNotification> notification;
  {
    std::lock_guard lock(toasts_mutex_);
    auto it = toasts_.find(id);
    if (it == toasts_.end()) return false;
    // This copy keeps the notification alive if another thread sweeps the entry while the lock is
    // released. Hide runs unlocked so that an event can take the mutex in MarkToastForDeletion.
    notification = it->second.notification;
  }
  bool have_notifier = false;
  std::shared_ptr<ToastNotifier> notifier = GetToastNotifier(&have_notifier);
  if (!have_notifier) return false;
  if (FAILED(notifier->Hide(*notification))) return false;
  ToastTable::node_type entry;
  {
    std::lock_guard lock(toasts_mutex_);
    entry = toasts_.extract(id);
  }
  // The node is empty if an event's sweep removed the entry in the meantime; its handlers are then
  // unbound by that sweep.
  if (entry) entry.mapped().RemoveRegistrations();
  return true;
}

void WinToast::clearToasts() {
  bool have_notifier = false;
  std::shared_ptr<ToastNotifier> notifier = GetToastNotifier(&have_notifier);
  ToastTable shown;
  {
    std::lock_guard lock(toasts_mutex_);
    // Emptying the table in one step lets the calls into the runtime happen outside the lock.
    shown.swap(toasts_);
  }
  // Without a notifier nothing can be hidden, but the handlers still go:
  // the sender may be about to be destroyed.
  if (have_notifier)
    for (auto& [id, entry] : shown) notifier->Hide(*entry.notification);
  for (auto& [id, entry] : shown) entry.RemoveRegistrations();
}

void WinToast::shutdown() {
  clearToasts();
  // COM can only be left on the thread that entered it; a thread that has
  // ended took its apartment with it.
  if (com_initialised_ && com_thread_ == ::GetCurrentThreadId()) ::CoUninitialize();
  // Reset even when CoUninitialize was skipped, so a later ensureShortcut() enters COM again on
  // its own thread.
  com_initialised_ = false;
}

size_t WinToast::shownToastCount() const {
  std::lock_guard lock(toasts_mutex_);
  // Marked entries count until a later event sweeps them or the table is cleared.
  return toasts_.size();
}

namespace Util {

// Binds the three events and stops at the first failure, leaving earlier ones bound for the caller
// to remove. Each lambda holds a share of the handler, which thus lives as long as a binding does,
// and marks the toast after notifying it.
HRESULT setEventHandlers(ToastNotification& notification,
                         const std::shared_ptr<IWinToastHandler>& handler, int64_t expiration_time,
                         int64_t& activated_token, int64_t& dismissed_token,
                         int64_t& failed_token, const MarkForDeletion& mark_for_deletion) {
  HRESULT hr = notification.AddActivated(
      [handler, mark_for_deletion](const std::optional<std::wstring>& arguments) {
        // Non-empty arguments are read as a decimal action index: "2" gives 2, and text without
        // leading digits gives 0. Empty or absent ones mean the toast itself was clicked.
        if (arguments && !arguments->empty())
          handler->toastActivatedWithAction(
              static_cast<int32_t>(std::wcstol(arguments->c_str(), nullptr, 10)));
        else
          handler->toastActivated();
        mark_for_deletion();
      },
      &activated_token);
  if (FAILED(hr)) return hr;
  hr = notification.AddDismissed(
      [handler, mark_for_deletion, expiration_time](std::optional<int32_t> reason) {
        if (reason) {
          int32_t value = *reason;
          // A user cancellation at or after the expiry is reported as a timeout. With an expiry of
          // 1000, a dismissal at 1000 becomes TimedOut and one at 999 stays UserCanceled; 0 means
          // no expiry was set.
          if (value == IWinToastHandler::UserCanceled && expiration_time != 0 &&
              CurrentFileTime() >= expiration_time)
            value = IWinToastHandler::TimedOut;
          handler->toastDismissed(value);
        }
        mark_for_deletion();
      },
      &dismissed_token);
  if (FAILED(hr)) return hr;
  return notification.AddFailed(
      [handler, mark_for_deletion] {
        handler->toastFailed();
        mark_for_deletion();
      },
      &failed_token);
}

}  // namespace Util

}  // namespace WinToastLib
