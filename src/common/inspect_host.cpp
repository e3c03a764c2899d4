#include "common/inspect_host.h"

#include "platform/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <filesystem>

namespace inspect {
namespace {

std::wstring ModulePath(HMODULE module) {
  wchar_t buffer[MAX_PATH] = {};
  ::GetModuleFileNameW(module, buffer, MAX_PATH);
  return buffer;
}

class SystemInspectHost : public InspectHost {
 public:
  std::wstring CurrentModuleFile() override { return ModulePath(nullptr); }
  std::wstring CurrentModuleName() override {
    return std::filesystem::path(ModulePath(nullptr)).filename().wstring();
  }
  std::wstring CurrentModuleDir() override {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&ModulePath), &module))
      return {};
    const std::wstring path = ModulePath(module);
    if (path.empty()) return {};
    return std::filesystem::path(path).parent_path().wstring();
  }
  std::string DeviceId() override { return {}; }
  std::optional<std::string> DeviceIdChannelValue() override { return std::string(); }
  std::wstring BuildCommandLine(const std::map<std::wstring, std::wstring>& options) override {
    return BuildCommandLineW(options);
  }
  uint32_t RunProcessAndWait(const std::wstring& file, const std::wstring& params, bool wait,
                             const std::wstring& work_dir, uint8_t show,
                             uint32_t timeout_ms) override {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = wait ? (SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI) : SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = params.c_str();
    info.lpDirectory = work_dir.empty() ? nullptr : work_dir.c_str();
    info.nShow = show;
    if (!::ShellExecuteExW(&info)) return ::GetLastError();
    if (!info.hProcess) return 0;
    ::WaitForSingleObject(info.hProcess, timeout_ms);
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hProcess);
    return code;
  }
  uint32_t RunProcessWithOptions(const std::wstring& file, const std::wstring& params,
                                 const std::wstring& work_dir) override {
    return RunProcessAndWait(file, params, true, work_dir, SW_SHOWNORMAL, 5000);
  }
  uint32_t RunProcessUnelevated(const std::wstring& path, const std::wstring& args,
                                uint32_t* exit_code) override {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return ERROR_FILE_NOT_FOUND;
    std::wstring command = L"\"" + path + L"\" " + args;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process))
      return ::GetLastError();
    ::WaitForSingleObject(process.hProcess, 5000);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    if (exit_code) *exit_code = code;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return 0;
  }
  std::optional<uint32_t> RunProgramForExitCode(const std::wstring& file,
                                                const std::wstring& work_dir,
                                                uint8_t show) override {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpDirectory = work_dir.empty() ? nullptr : work_dir.c_str();
    info.nShow = show;
    if (!::ShellExecuteExW(&info) || !info.hProcess) return std::nullopt;
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    const bool read = ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hProcess);
    if (!read) return std::nullopt;
    return code;
  }
};

std::atomic<InspectHost*> g_host{nullptr};

}  // namespace

InspectHost& SystemHost() {
  static SystemInspectHost host;
  return host;
}

InspectHost& Host() {
  InspectHost* host = g_host.load();
  return host ? *host : SystemHost();
}

void SetHost(InspectHost* host) { g_host = host; }

}  // namespace inspect
