/*
 * A set of mostly independent helpers around processes. The two lookups by name share one walk
 * over a process snapshot, RunProcessWithOptions is a preset of RunProcessAndWait, and
 * RunRegsvr32Silent takes its program from SystemProgramPath. Only the named mutexes keep state
 * here: AcquireNamedMutex records handles in a table behind a lock, and ReleaseNamedMutex takes
 * them out again. The launchers return Windows errors or exit codes as plain numbers, and in
 * RunProcessAndWait both share the one result.
 */
#include "platform/process_util.h"

#include "platform/install_logger.h"
#include "platform/scoped_handle.h"
#include "platform/windows_helpers.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

using platform::ScopedHandle;

namespace {

constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorResourceDataNotFound = 1812;
constexpr uint32_t kErrorResourceNameNotFound = 1814;

struct ResourceTraits {
  static HGLOBAL None() { return nullptr; }
  static bool IsValid(HGLOBAL h) { return h != nullptr; }
  static void Close(HGLOBAL h) { ::FreeResource(h); }
};
using ScopedResource = platform::ScopedGeneric<HGLOBAL, ResourceTraits>;

// Memory from AllocateAndInitializeSid has to go back through FreeSid, hence traits of its own.
struct SidTraits {
  static PSID None() { return nullptr; }
  static bool IsValid(PSID s) { return s != nullptr; }
  static void Close(PSID s) { ::FreeSid(s); }
};
using ScopedSid = platform::ScopedGeneric<PSID, SidTraits>;

// Keeps a failure from being returned as 0, which callers read as success.
uint32_t LastErrorOr(uint32_t fallback) {
  const DWORD error = ::GetLastError();
  return error != 0 ? error : fallback;
}

// Joins the halves into one count of 100 ns units, so that times can be subtracted.
uint64_t FileTimeValue(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Walks the process list; the idle process (pid 0) is never a match.
template <typename Visit>
void ForEachProcess(Visit visit) {
  ScopedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the structure's size is filled in first.
  entry.dwSize = sizeof(entry);
  if (!::Process32FirstW(snapshot.Get(), &entry)) return;
  do {
    // In a do-while loop `continue` jumps to the condition, so the walk still moves on to the next
    // entry.
    if (entry.th32ProcessID == 0) continue;
    // A visitor returns false to end the walk early.
    if (!visit(entry)) return;
  } while (::Process32NextW(snapshot.Get(), &entry));
}

std::mutex g_mutex_table_lock;
// Built on first use. Hold g_mutex_table_lock for as long as the returned reference is used.
std::map<std::string, HANDLE>& MutexTable() {
  static std::map<std::string, HANDLE> table;
  return table;
}

// "Global\" puts the name in the namespace shared by all sessions; without it the mutex is seen
// only within its own session. The full name is also the table's key.
std::string FullMutexName(const std::string& name, bool global) {
  return fmt::format("{}{}", global ? "Global\\" : "", name);
}

std::wstring LocaleValue(LCTYPE type) {
  wchar_t buffer[260] = {};
  if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 260) == 0) return L"DEFAULT_VALUE";
  return buffer;
}

}  // namespace

uint32_t ExtractResourceToFile(HMODULE module, const wchar_t* name, const std::wstring& path,
                               std::wstring_view type) {
  if (!module || !name || path.empty() || type.empty()) return kErrorInvalidParameter;

  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // The error code is not looked at: if the folder could not be made, CreateFileW below fails and
  // its error is returned.
  if (!parent.empty() && !std::filesystem::exists(parent, ec))
    std::filesystem::create_directories(parent, ec);

  // A string_view need not end in a null, which FindResourceW requires.
  const std::wstring type_text(type);
  HRSRC resource = ::FindResourceW(module, name, type_text.c_str());
  if (!resource) return kErrorResourceNameNotFound;
  const DWORD size = ::SizeofResource(module, resource);
  if (size == 0) return kErrorResourceDataNotFound;
  ScopedResource loaded(::LoadResource(module, resource));
  if (!loaded) return kErrorResourceDataNotFound;
  // Points into the module's own image, so the data needs no copy but is valid only while the
  // module stays loaded.
  const void* data = ::LockResource(loaded.Get());
  if (!data) return LastErrorOr(kErrorResourceDataNotFound);

  // CREATE_ALWAYS empties an existing file, so it comes after all resource checks: a missing or
  // empty resource leaves the old file as it was.
  ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_ALL, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return ::GetLastError();
  DWORD written = 0;
  if (!::WriteFile(file.Get(), data, size, &written, nullptr)) return ::GetLastError();
  if (written != size) return ERROR_WRITE_FAULT;
  return 0;
}

std::vector<HANDLE> OpenProcessesByName(std::wstring_view exe_name) {
  std::vector<HANDLE> handles;
  if (exe_name.empty()) return handles;
  const std::wstring name(exe_name);
  ForEachProcess([&](const PROCESSENTRY32W& entry) {
    if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) {
      // A process that cannot be opened with full access is left out, so the list may be shorter
      // than the number of matches.
      if (HANDLE process = ::OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID))
        handles.push_back(process);
    }
    return true;
  });
  return handles;
}

DWORD FindProcessIdByName(const std::wstring& exe_name) {
  DWORD found = 0;
  ForEachProcess([&](const PROCESSENTRY32W& entry) {
    if (_wcsicmp(entry.szExeFile, exe_name.c_str()) != 0) return true;
    found = entry.th32ProcessID;
    return false;
  });
  return found;
}

std::wstring GetCurrentModuleDir() {
  HMODULE module = nullptr;
  // The function's own address picks the module: in a DLL this gives the DLL's folder, not the
  // program's. The reference count stays unchanged, so there is nothing to free.
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&GetCurrentModuleDir), &module))
    return std::wstring();
  wchar_t path[MAX_PATH] = {};
  if (::GetModuleFileNameW(module, path, MAX_PATH) == 0) return std::wstring();
  return std::filesystem::path(path).parent_path().wstring();
}

// Each caller raises `busy` on entry and lowers it at the end; only the one that found it 0 may
// sample. An early return added in between would leave the counter raised and stop sampling for
// good. A failed sample keeps the last percentage.
uint16_t GetProcessCpuUsage(ProcessCpuMeter& meter) {
  // One sampler at a time; a concurrent caller takes the last value.
  if (meter.busy.fetch_add(1) == 0 && ::GetTickCount64() - meter.last_sample_tick > 250) {
    FILETIME idle, system_kernel, system_user, creation, exit, kernel, user;
    ScopedHandle process(
        ::OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, meter.pid));
    const bool sampled =
        process && ::GetSystemTimes(&idle, &system_kernel, &system_user) &&
        ::GetProcessTimes(process.Get(), &creation, &exit, &kernel, &user);
    process.Reset();
    if (sampled) {
      const uint64_t sys_kernel = FileTimeValue(system_kernel);
      const uint64_t sys_user = FileTimeValue(system_user);
      const uint64_t proc_kernel = FileTimeValue(kernel);
      const uint64_t proc_user = FileTimeValue(user);
      // The first sample only stores its readings, as a share needs two points in time;
      // cpu_percent stays 0xFFFF until the next one.
      if (meter.last_sample_tick != 0) {
        // Kernel time from GetSystemTimes already includes idle time, so kernel plus user is the
        // whole capacity of all processors. A process delta of 2,000,000 against a system delta of
        // 8,000,000 gives 25.
        const uint64_t system_delta =
            (sys_kernel + sys_user) - (meter.last_system_kernel + meter.last_system_user);
        // Guards the division; with no system time passed, the former percentage stands.
        if (system_delta != 0) {
          const uint64_t process_delta =
              (proc_kernel + proc_user) - (meter.last_process_kernel + meter.last_process_user);
          meter.cpu_percent = static_cast<uint16_t>(static_cast<double>(process_delta) * 100.0 /
                                                    static_cast<double>(system_delta));
        }
      }
      // Replaced only after a successful sample, so the next difference spans the whole time since
      // then.
      meter.last_system_kernel = sys_kernel;
      meter.last_system_user = sys_user;
      meter.last_process_kernel = proc_kernel;
      meter.last_process_user = proc_user;
      meter.last_sample_tick = ::GetTickCount64();
    }
  }
  meter.busy.fetch_sub(1);
  return meter.cpu_percent;
}

std::wstring GetLocaleCountry() { return LocaleValue(LOCALE_SISO3166CTRYNAME); }

std::wstring GetLocaleName() {
  return LocaleValue(LOCALE_SISO639LANGNAME) + L"-" + LocaleValue(LOCALE_SISO3166CTRYNAME);
}

// Tries to open before creating, so that an existing mutex can be told apart by access and owner.
// True means another installer is running; false covers both a newly made mutex and one that is
// not ours.
bool AcquireNamedMutex(const std::string& name, bool global) {
  const std::string full = FullMutexName(name, global);
  // Any user may make an object of the name first, to keep every installer
  // from running: one this process may not open, or one that another user
  // owns, is no installer of ours.
  const auto not_ours = [&full](DWORD error) {
    INSTALL_LOG("mutex {} exists but cannot be opened, error: {}; no installer of ours", full,
                error);
    return false;
  };
  const auto installers = [&full](HANDLE existing) {
    if (HasTrustedOwner(existing)) return true;
    INSTALL_LOG("mutex {} belongs to another user; no installer of ours", full);
    return false;
  };
  if (HANDLE opened = ::OpenMutexA(MUTEX_ALL_ACCESS, FALSE, full.c_str())) {
    // A mutex found this way is only looked at: its handle is closed and not recorded, so
    // ReleaseNamedMutex has nothing to close for it.
    const bool running = installers(opened);
    ::CloseHandle(opened);
    return running;
  }
  // Only "not found" leads on to creation; any other error is taken to mean that the name exists
  // but is out of reach.
  if (const DWORD error = ::GetLastError(); error != ERROR_FILE_NOT_FOUND &&
                                            error != ERROR_PATH_NOT_FOUND) {
    return not_ours(error);
  }

  // The security attributes and the initial ownership take effect only if this call really makes
  // the mutex.
  HANDLE created = ::CreateMutexA(GetSharedObjectSecurityAttributes(), TRUE, full.c_str());
  // Read at once, before another call can overwrite it; it matters on success too, where
  // ERROR_ALREADY_EXISTS may be set.
  const DWORD error = ::GetLastError();
  if (!created) return error == ERROR_ACCESS_DENIED ? not_ours(error) : false;
  // Covers the gap between the open and the create, in which another process may have made the
  // mutex.
  const bool existed = error == ERROR_ALREADY_EXISTS && installers(created);
  {
    std::lock_guard lock(g_mutex_table_lock);
    // emplace leaves an existing entry alone, so the handle recorded first stays and the new
    // duplicate is closed.
    auto [it, inserted] = MutexTable().emplace(full, created);
    if (!inserted) {
      // Created again after another thread recorded it: keep one handle.
      ::CloseHandle(created);
    }
  }
  return existed;
}

// `global` must be the same as when acquiring, because "x" and "Global\x" are separate entries.
bool ReleaseNamedMutex(const std::string& name, bool global) {
  const std::string full = FullMutexName(name, global);
  std::lock_guard lock(g_mutex_table_lock);
  auto it = MutexTable().find(full);
  if (it == MutexTable().end()) return false;
  // The system removes the mutex once its last handle is closed, after which the name can be
  // created anew.
  if (it->second) ::CloseHandle(it->second);
  MutexTable().erase(it);
  return true;
}

uint32_t RunProcessAndWait(const std::wstring& file, const std::wstring& parameters, bool wait,
                           const std::wstring& working_dir, uint8_t show, DWORD timeout_ms,
                           bool end_at_timeout) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  // Without SEE_MASK_NOCLOSEPROCESS the shell returns no process handle, and the function ends
  // with 0 further down. SEE_MASK_FLAG_NO_UI suppresses error boxes, so a failed start shows only
  // in the result.
  info.fMask = wait ? (SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI) : SEE_MASK_FLAG_NO_UI;
  info.hwnd = nullptr;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = working_dir.c_str();
  info.nShow = show;
  if (!::ShellExecuteExW(&info)) return ::GetLastError();
  // Can happen while waiting as well: the shell may hand the file to a program already running,
  // which leaves no process to wait for.
  if (!info.hProcess) return 0;
  ScopedHandle process(info.hProcess);
  // TerminateProcess only starts the ending, hence the second wait of up to 5 s. Without
  // `end_at_timeout` a time-out falls through, and GetExitCodeProcess itself reports STILL_ACTIVE
  // (259) for the running program.
  if (::WaitForSingleObject(process.Get(), timeout_ms) == WAIT_TIMEOUT && end_at_timeout) {
    ::TerminateProcess(process.Get(), STILL_ACTIVE);
    ::WaitForSingleObject(process.Get(), 5000);
    return STILL_ACTIVE;
  }
  DWORD exit_code = 0;
  ::GetExitCodeProcess(process.Get(), &exit_code);
  return exit_code;
}

uint32_t RunProcessWithOptions(const std::wstring& file, const std::wstring& parameters,
                               const std::wstring& working_dir) {
  return RunProcessAndWait(file, parameters, true, working_dir, SW_SHOWNORMAL, 5000);
}

// Copies this process's own token with fewer rights and starts the program under the copy, so it
// still runs as the same user.
uint32_t RunProcessUnelevated(const std::wstring& exe_path, const std::wstring& arguments,
                              uint32_t* exit_code) {
  std::error_code ec;
  if (!std::filesystem::exists(exe_path, ec)) return ERROR_FILE_NOT_FOUND;

  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(),
                          TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_QUERY | READ_CONTROL,
                          token.Receive()))
    return ::GetLastError();

  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  ScopedSid administrators;
  if (!::AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  administrators.Receive()))
    return ERROR_OUTOFMEMORY;

  // Disabling turns the group into deny-only: it no longer grants access, but entries that deny
  // Administrators still apply.
  SID_AND_ATTRIBUTES disabled = {administrators.Get(), 0};
  ScopedHandle restricted;
  // DISABLE_MAX_PRIVILEGE also strips the copy of every privilege but the one for passing through
  // folders.
  if (!::CreateRestrictedToken(token.Get(), DISABLE_MAX_PRIVILEGE, 1, &disabled, 0, nullptr, 0,
                               nullptr, restricted.Receive()))
    return ::GetLastError();

  // The path is repeated in quotes because programs expect their own name as first argument. A
  // local string is used since CreateProcessAsUserW may write to the buffer.
  std::wstring command_line = fmt::format(L"\"{}\" {}", exe_path, arguments);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessAsUserW(restricted.Get(), exe_path.c_str(), command_line.data(), nullptr,
                              nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return ::GetLastError();
  ScopedHandle process_handle(process.hProcess);
  ScopedHandle thread_handle(process.hThread);
  ::WaitForSingleObject(process_handle.Get(), 5000);
  if (exit_code) {
    // After a wait that timed out the caller receives STILL_ACTIVE; the program is left running.
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(process_handle.Get(), &code);
    *exit_code = code;
  }
  return 0;
}

std::wstring SystemProgramPath(std::wstring_view program) {
  wchar_t system_dir[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(system_dir, MAX_PATH);
  // On success the length excludes the null; MAX_PATH or more means the buffer was too small and
  // holds no usable path.
  if (length == 0 || length >= MAX_PATH) return {};
  return fmt::format(L"{}\\{}", std::wstring_view(system_dir, length), program);
}

uint32_t RunRegsvr32Silent(const std::wstring& library_path) {
  const std::wstring regsvr32 = SystemProgramPath(L"regsvr32.exe");
  if (regsvr32.empty()) return 0xFFFFFFFFu;
  // Quotes keep paths with spaces whole. "/s" matters because the wait below has no time limit,
  // and a message box in a hidden run would hold it up.
  std::wstring command_line = fmt::format(L"\"{}\" /s \"{}\"", regsvr32, library_path);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  // With no application name given, the program is taken from the quoted start of the command
  // line, here a full path.
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
    return 0xFFFFFFFFu;
  ScopedHandle process_handle(process.hProcess);
  ScopedHandle thread_handle(process.hThread);
  ::WaitForSingleObject(process_handle.Get(), INFINITE);
  // Preset so that a failed query reads as a failure, not as exit code 0.
  DWORD exit_code = 0xFFFFFFFFu;
  ::GetExitCodeProcess(process_handle.Get(), &exit_code);
  return exit_code;
}

// With `tries` of 0 or less the operation is never called and the result is false.
bool RetryCall(std::function<bool()> operation, int tries, int interval_ms) {
  for (int attempt = 1; attempt <= tries; ++attempt) {
    if (operation()) return true;
    // The pause follows the last failure as well: three failing tries at 100 ms sleep 300 ms in
    // all.
    if (interval_ms > 0) {
      // Counted from the end of the attempt, on a clock that changes to the system time do not
      // move.
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(interval_ms);
      std::this_thread::sleep_until(deadline);
    }
  }
  return false;
}
