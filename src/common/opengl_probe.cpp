/*
 * Decides when the assistant program has to measure OpenGL again, runs it, and reloads the
 * graphics cache it fills. FetchOpenglInfo drives this: it finds the assistant, compares the last
 * probe time with the interval, calls RunOpenglCheck when due and marks the detector ready at the
 * end. WaitOpenglInfo does the same and then blocks on the ready flag.
 */
#include "common/opengl_probe.h"

#include "common/contains_no_case.h"
#include "common/graphic_info_detector.h"
#include "common/inspect_host.h"
#include "common/nvidia_profile.h"
#include "common/second_graphic_card.h"
#include "platform/client_paths.h"
#include "platform/registry.h"

#include <chrono>
#include <filesystem>
#include <map>

namespace {

constexpr wchar_t kAssistantName[] = L"QuorvexAssistant.exe";
constexpr wchar_t kGpuPreferenceKey[] = L"Software\\Microsoft\\DirectX\\UserGpuPreferences";

uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

bool RunningInStore() {
  return ContainsNoCase(inspect::Host().CurrentModuleName(), L"QuorvexStore");
}

}  // namespace

std::wstring GetAssistantExePath() {
  inspect::InspectHost& host = inspect::Host();
  // Elevated, the program's own folder is its user's (the installer starts
  // from Downloads), and the assistant runs with the installer's rights
  // (through the shell when the restricted start fails): only the client's
  // version folder, which only administrators can change, may supply it.
  if (!host.ProcessElevated()) {
    const std::filesystem::path beside =
        std::filesystem::path(host.CurrentModuleFile()).parent_path() / kAssistantName;
    if (PathExists(beside.wstring())) return beside.wstring();
  }
  const std::wstring version_dir = host.ClientVersionDir();
  if (version_dir.empty()) return {};
  const std::filesystem::path installed = std::filesystem::path(version_dir) / kAssistantName;
  if (PathExists(installed.wstring())) return installed.wstring();
  return {};
}

// The comparison is strict: after a probe at 1,000,000,000 the next is due from 2,296,000,001, not
// at 2,296,000,000. A last time of 0 is due at any present-day clock value.
bool IsOpenglProbeDue(uint64_t last_probe_ms, uint64_t now_ms) {
  return last_probe_ms + kOpenglProbeIntervalMs < now_ms;
}

int32_t RunOpenglCheck(GraphicInfoDetector& detector) {
  const std::wstring path = GetAssistantExePath();
  if (path.empty()) return kAssistantSuccess;
  inspect::InspectHost& host = inspect::Host();
  // The preference and the driver profile are both tied to the assistant's path, so they have to
  // be in place before it starts.
  RegWriteString(HKEY_CURRENT_USER, kGpuPreferenceKey, path, L"GpuPreference=2;");
  SetNvidiaProfile(path);
  const std::wstring options =
      host.BuildCommandLine({{L"check-opengl-process", host.CurrentModuleName()}});
  // Starts at 0, which differs from kAssistantSuccess, so a start that leaves it untouched is not
  // taken for success. Even the success code counts only if the cache can then be loaded.
  uint32_t exit_code = 0;
  host.RunProcessUnelevated(path, options, &exit_code);
  if (exit_code == static_cast<uint32_t>(kAssistantSuccess) && detector.LoadOpenglInfo())
    return kAssistantSuccess;
  // The restricted token can keep the assistant from the driver; the shell
  // start runs it as the user normally would.
  return static_cast<int32_t>(host.RunProcessWithOptions(path, options, L""));
}

void GraphicInfoDetector::FetchOpenglInfo() {
  // Without an assistant there is nothing to measure, but the detector must still become ready, or
  // threads waiting for ready_ would stay blocked.
  if (GetAssistantExePath().empty()) {
    MarkReady();
    return;
  }
  DurationValue last_probe(std::wstring(L"FetchOpenglInfo") + kAssistantName);
  const uint64_t last_probe_ms = static_cast<uint64_t>(
      RegReadQword(last_probe.root, last_probe.key, last_probe.name, last_probe.value));
  if (IsOpenglProbeDue(last_probe_ms, NowMs())) {
    RunOpenglCheck(*this);
    if (RunningInStore()) StartSecondCardSearchOnce(*this, false);
  } else {
    // No probe is due, so the cached facts are used. The search for a second card starts only when
    // the first renderer is known, the second is not, and no card count is cached.
    const GraphicInfoRecord info = Snapshot();
    if (!info.opengl_renderer.empty() && info.second_renderer.empty() && RunningInStore() &&
        !HasGraphicCardCountCache())
      StartSecondCardSearchOnce(*this, true);
  }
  // Loads the cache on both branches, whatever RunOpenglCheck returned.
  LoadOpenglInfo();
  MarkReady();
}

void GraphicInfoDetector::WaitOpenglInfo() {
  if (GetAssistantExePath().empty()) return;
  FetchOpenglInfo();
  std::unique_lock lock(cache_mutex_);
  ready_changed_.wait(lock, [this] { return ready_; });
}
