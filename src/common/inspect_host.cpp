/*
 * Gives the inspection code one interface to module paths, ids and process starts, with a way to
 * swap the implementation. Host returns the installed pointer, or the system host while that
 * pointer is null. The system host mostly forwards to platform helpers and does work of its own
 * where a program that cannot start must be recognised.
 */
#include "common/inspect_host.h"

#include "impl/device_id_sdk_params.h"
#include "platform/client_paths.h"
#include "platform/command_line.h"
#include "platform/process_util.h"
#include "platform/windows_helpers.h"
#include "report/vantor_client.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <filesystem>

namespace inspect {
namespace {

class SystemInspectHost : public InspectHost {
 public:
  std::wstring CurrentModuleFile() override { return GetCurrentModuleFile(); }
  std::wstring CurrentModuleName() override { return GetCurrentModuleName(); }
  std::wstring CurrentModuleDir() override { return GetCurrentModuleDir(); }
  bool ProcessElevated() override { return IsProcessElevated(); }
  std::wstring ClientVersionDir() override {
    return ClientPaths::Instance().GetComponentVersionDir(ComponentKind::kApplication);
  }
  std::string DeviceId() override { return VantorClient::VantorDeviceId(); }
  std::optional<std::string> DeviceIdChannelValue() override {
    return GetDeviceIdSdkParams()->channel_value;
  }
  std::wstring BuildCommandLine(const std::map<std::wstring, std::wstring>& options) override {
    return BuildCommandLineW(options);
  }
  uint32_t RunProcessAndWait(const std::wstring& file, const std::wstring& params, bool wait,
                             const std::wstring& work_dir, uint8_t show, uint32_t timeout_ms,
                             bool end_at_timeout) override {
    // The leading :: picks the global helper; without it the name would find this method, which
    // would call itself without end.
    return ::RunProcessAndWait(file, params, wait, work_dir, show, timeout_ms, end_at_timeout);
  }
  uint32_t RunProcessWithOptions(const std::wstring& file, const std::wstring& params,
                                 const std::wstring& work_dir) override {
    return ::RunProcessWithOptions(file, params, work_dir);
  }
  uint32_t RunProcessUnelevated(const std::wstring& path, const std::wstring& args,
                                uint32_t* exit_code) override {
    // This overload reports errors instead of throwing, so a path that cannot be examined counts
    // as not found. exit_code is then left untouched.
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return ERROR_FILE_NOT_FOUND;
    return ::RunProcessUnelevated(path, args, exit_code);
  }
  // The shell start of RunProcessAndWait answers exit codes and start errors
  // alike; the demo's result must tell them apart.
  std::optional<uint32_t> RunProgramForExitCode(const std::wstring& file,
                                                const std::wstring& work_dir,
                                                uint8_t show) override {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // SEE_MASK_NOCLOSEPROCESS asks for the process handle, needed for the wait and the exit code
    // and closed below. The other flag suppresses error dialogs.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpDirectory = work_dir.empty() ? nullptr : work_dir.c_str();
    info.nShow = show;
    // The shell can succeed without handing back a process, which also gives no value. A program
    // that exits with 2 returns 2, whereas a missing file, whose system error is also 2, returns
    // no value.
    if (!::ShellExecuteExW(&info) || !info.hProcess) return std::nullopt;
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    const bool read = ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hProcess);
    if (!read) return std::nullopt;
    return code;
  }
};

// Not owned: a replacement must outlive its use.
std::atomic<InspectHost*> g_host{nullptr};

}  // namespace

InspectHost& SystemHost() {
  static SystemInspectHost host;
  return host;
}

InspectHost& Host() {
  // Loaded once, so the null test and the dereference see the same pointer.
  InspectHost* host = g_host.load();
  return host ? *host : SystemHost();
}

void SetHost(InspectHost* host) { g_host = host; }

}  // namespace inspect
