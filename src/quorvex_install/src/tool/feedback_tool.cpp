/*
 * Builds the feedback page link from the failure state and the machine's details, opens it, and
 * can put a diagnosis text on the clipboard. OpenFeedbackPage chooses the info value, reads the
 * machine and composes the query, while OpenFeedbackLink opens a link it is given. Both end in one
 * replaceable opener that is guarded by a mutex. A ClipboardException is swallowed, so it does not
 * keep the page from opening.
 */
#include "tool/feedback_tool.h"

#include <windows.h>

#include <fmt/format.h>

#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "common/feedback/diagnosis_remote_path.h"
#include "config/global_config.h"
#include "platform/client_paths.h"
#include "platform/clipboard_guard.h"
#include "platform/encoding.h"
#include "platform/system_probe.h"
#include "platform/user_page_open.h"
#include "report/vantor_client.h"

#ifndef QUORVEX_FEEDBACK_ORIGIN
// Both origins can be replaced by a definition given at build time.
#define QUORVEX_FEEDBACK_ORIGIN "https://feedback.quorvex.com"
#endif
#ifndef QUORVEX_FEEDBACK_STATIC_ORIGIN
#define QUORVEX_FEEDBACK_STATIC_ORIGIN "https://feedback-static.quorvex.com"
#endif

namespace {

constexpr const char* kProductId = "440012";
constexpr const char* kFeedbackTag = "quorvex-install";

// The support group's link is a server's text: only an https page, opened as
// the user.
void ShellOpen(const std::wstring& link) { platform::OpenPageAsUser(link); }

struct OpenerSlot {
  std::mutex mutex;
  FeedbackLinkOpener opener = ShellOpen;
};

// A function-local static is built on first use, so the opener is ready even for a call made
// during static initialisation.
OpenerSlot& Opener() {
  static OpenerSlot slot;
  return slot;
}

void OpenLink(const std::string& link) {
  FeedbackLinkOpener opener;
  {
    std::lock_guard lock(Opener().mutex);
    // Copied under the lock and called after its release: opening a page may take long, and an
    // opener that itself calls SetFeedbackLinkOpener would otherwise deadlock.
    opener = Opener().opener;
  }
  opener(Utf8ToWide(link));
}

// Keeps a visible value in each place of the customInfo list, where an empty one would be hard to
// tell apart.
std::string OrNull(const std::string& text) { return text.empty() ? "null" : text; }

std::string InstallerVersion() {
  const auto& version = GlobalConfig::Instance().install_config.version;
  return version.value_or("");
}

void WriteClipboard(const std::string& text) {
  // The guard's opened and memory fields follow what this function holds at each step, so they
  // have to change as soon as ownership does.
  ClipboardGuard guard;
  if (!::OpenClipboard(nullptr)) throw base::clipboard::ClipboardException("OpenClipboard fail", ::GetLastError());
  guard.opened = true;
  ::EmptyClipboard();
  // SetClipboardData needs movable memory, and CF_TEXT needs the terminating NUL, hence the extra
  // byte.
  guard.memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
  if (!guard.memory) throw base::clipboard::ClipboardException("GlobalAlloc fail", ::GetLastError());
  void* bytes = ::GlobalLock(guard.memory);
  if (!bytes) throw base::clipboard::ClipboardException("GlobalLock fail", ::GetLastError());
  std::memcpy(bytes, text.c_str(), text.size() + 1);
  // GlobalUnlock returns 0 both for "no longer locked" and for a failure;
  // only a fresh error code tells them apart.
  ::SetLastError(ERROR_SUCCESS);
  if (!::GlobalUnlock(guard.memory) && ::GetLastError() != ERROR_SUCCESS)
    throw base::clipboard::ClipboardException("GlobalUnlock fail", ::GetLastError());
  // On success the system owns the block, which must then no longer be freed here; on failure it
  // is still ours.
  if (!::SetClipboardData(CF_TEXT, guard.memory))
    throw base::clipboard::ClipboardException("SetClipboardData fail", ::GetLastError());
  guard.memory = nullptr;  // the clipboard owns it now
  guard.Close();
}

}  // namespace

// Exit code 1 with details 404, 0, 0, 0 gives "code-1-d0-404-d1-0-d2-0-d3-0".
std::string FormatErrorCodeText(int32_t exit_code, const std::array<int32_t, 4>& details) {
  return fmt::format("code-{}-d0-{}-d1-{}-d2-{}-d3-{}", exit_code, details[0], details[1],
                     details[2], details[3]);
}

std::string ErrorCodeText() {
  GlobalConfig& config = GlobalConfig::Instance();
  return FormatErrorCodeText(config.exit_code.load(), config.GetFailureDetails().detail_codes);
}

std::string DiagnosisClipboardText(const std::string& remote_path, uint32_t channel_id,
                                   const std::string& error_code_text) {
  return fmt::format("Diagnosis Path: {}\nChannel Id: {}\n{}", remote_path, channel_id,
                     error_code_text);
}

// The text has three lines: the remote path, the channel id and the error code text. Only
// clipboard errors are caught; an exception from building the text reaches the caller.
void CopyDiagnosisTextToClipboard(const std::string& remote_path, const std::string& error_code_text) {
  const std::string text = DiagnosisClipboardText(
      remote_path, static_cast<uint32_t>(ClientPaths::Instance().GetChannelId()), error_code_text);
  try {
    WriteClipboard(text);
  } catch (const base::clipboard::ClipboardException&) {
    // Support still gets the bundle; the user can copy the path by hand.
  }
}

FeedbackMachineInfo ReadFeedbackMachineInfo() {
  FeedbackMachineInfo info;
  CpuVendor vendor = kCpuVendorNone;
  GetCpuBrandAndVendor(vendor, info.cpu_brand);
  // Indexes run from 0 until the call fails, which is how the end of the list is reported.
  for (DWORD i = 0;; ++i) {
    DISPLAY_DEVICEW device{};
    // The size has to be set before the call, and the structure is fresh in each round so that no
    // earlier name remains.
    device.cb = sizeof(device);
    if (!::EnumDisplayDevicesW(nullptr, i, &device, EDD_GET_DEVICE_INTERFACE_NAME)) break;
    info.adapters.push_back(WideToUtf8(device.DeviceString));
  }
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  // If the query fails, memory_bytes keeps its initial value and the rest is still collected.
  if (::GlobalMemoryStatusEx(&memory)) info.memory_bytes = memory.ullTotalPhys;
  const ClientPaths& paths = ClientPaths::Instance();
  info.main_version = WideToUtf8(paths.GetMainVersion());
  info.component_version = WideToUtf8(paths.GetComponentVersion(ComponentKind::kApplication));
  info.os_version = GetSystemVersion();
  return info;
}

// Works from its arguments alone, without asking the system, so a given machine record leads to
// the same link each time.
std::string BuildFeedbackPageUrl(const std::string& device_id, const std::string& tag,
                                 const std::string& info, const std::string& extra,
                                 const std::string& installer_version,
                                 const FeedbackMachineInfo& machine) {
  // Ends with the last four bytes of the device id: "abcdef12" adds "ef12". A shorter id is used
  // whole, as substr would throw for a start beyond the end.
  const std::string nickname =
      "\xE9\x9A\x90\xE5\xA3\xAB" + device_id.substr(device_id.size() >= 4 ? device_id.size() - 4 : 0);
  const std::string avatar =
      std::string(QUORVEX_FEEDBACK_STATIC_ORIGIN) + "/static/desktop/img/products/def-product-logo.png";
  // Windows can list the same adapter once per output. The set drops the repeats and sorts the
  // names: B, A, B becomes "A;B".
  const std::set<std::string> adapter_set(machine.adapters.begin(), machine.adapters.end());
  std::string adapters;
  for (const std::string& adapter : adapter_set) {
    if (!adapters.empty()) adapters += ';';
    adapters += adapter;
  }
  // The shift gives whole GiB, rounded down: 17,000,000,000 bytes become 15.
  const std::string client_info =
      fmt::format("{}|{}|{}", machine.cpu_brand, adapters, machine.memory_bytes >> 30);
  // The installer's own version wins; the installed client's versions are used only when it is
  // empty.
  const std::string client_version =
      installer_version.empty()
          ? fmt::format("{}|{}|{}", machine.main_version, machine.component_version, "Morvath")
          : installer_version;
  const std::string os_version = "windows|" + machine.os_version;
  // Six values in fixed places. With an empty extra the last four are "null|null|null|0", so a new
  // value must not shift the others.
  const std::string custom_info =
      fmt::format("{}|{}|{}|{}|{}|{}", OrNull(tag), OrNull(info), OrNull(extra), "null", "null", 0);
  // Processor and adapter names hold blanks and may hold "&", "#", "+" or "%".
  return fmt::format(
      "{}/product/{}?nickname={}&avatar=\"{}\"&openid={}&clientInfo={}&clientVersion={}&osVersion={}"
      "&customInfo={}",
      QUORVEX_FEEDBACK_ORIGIN, kProductId, UrlEncode(nickname), UrlEncode(avatar),
      UrlEncode(device_id), UrlEncode(client_info), UrlEncode(client_version), UrlEncode(os_version),
      UrlEncode(custom_info));
}

// Reads the machine anew on each call and passes it to the overload above.
std::string BuildFeedbackPageUrl(const std::string& device_id, const std::string& tag,
                                 const std::string& info, const std::string& extra,
                                 const std::string& installer_version) {
  return BuildFeedbackPageUrl(device_id, tag, info, extra, installer_version,
                              ReadFeedbackMachineInfo());
}

void SetFeedbackLinkOpener(FeedbackLinkOpener opener) {
  std::lock_guard lock(Opener().mutex);
  // An empty opener restores ShellOpen, so OpenLink always has something to call.
  Opener().opener = opener ? std::move(opener) : ShellOpen;
}

void OpenFeedbackLink(const std::string& link, bool with_diagnosis) {
  // The page opens first, so preparing the diagnosis text does not delay it.
  OpenLink(link);
  if (!with_diagnosis) return;
  CopyDiagnosisTextToClipboard(MakeDiagnosisRemotePath(), ErrorCodeText());
}

void OpenFeedbackPage(bool with_diagnosis) {
  std::string info;
  if (with_diagnosis) {
    // Made once and used twice, so the page and the clipboard name the same path.
    info = MakeDiagnosisRemotePath();
    CopyDiagnosisTextToClipboard(info, ErrorCodeText());
  } else {
    // Without a diagnosis the error code takes the path's place in customInfo, and the clipboard
    // is left alone.
    info = ErrorCodeText();
  }
  OpenLink(BuildFeedbackPageUrl(VantorClient::VantorDeviceId(), kFeedbackTag, info, "",
                                InstallerVersion()));
}
