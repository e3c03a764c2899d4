#pragma once
// Processes: embedded resources to files, finding processes by name, processor
// sampling, locale names, named mutexes, launching and waiting, retries.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// 0 when written; 87 for a missing argument, 1814 for a missing resource,
// 1812 for an empty one; otherwise the Windows error of the failing step.
// A short write counts as a failure.
uint32_t ExtractResourceToFile(HMODULE module, const wchar_t* name, const std::wstring& path,
                               std::wstring_view type);

// Handles (the caller closes them) of every process whose executable name
// matches without regard to case.
std::vector<HANDLE> OpenProcessesByName(std::wstring_view exe_name);
// The first matching process id, 0 when none.
DWORD FindProcessIdByName(const std::wstring& exe_name);

// The folder of the module that holds this code, without trailing separator.
std::wstring GetCurrentModuleDir();

struct ProcessCpuMeter {
  explicit ProcessCpuMeter(uint32_t process_id = 0) : pid(process_id) {}
  uint64_t last_system_kernel = 0;
  uint64_t last_system_user = 0;
  uint64_t last_process_kernel = 0;
  uint64_t last_process_user = 0;
  uint16_t cpu_percent = 0xFFFF;  // none yet
  uint64_t last_sample_tick = 0;
  std::atomic<int32_t> busy{0};
  uint32_t pid = 0;
};

// The process's share of all processors (0..100) since the previous sample,
// sampled at most every 250 ms; 0xFFFF until two samples exist.
uint16_t GetProcessCpuUsage(ProcessCpuMeter& meter);

// "CN"; "DEFAULT_VALUE" when it cannot be read.
std::wstring GetLocaleCountry();
// "zh-CN"; each half "DEFAULT_VALUE" when it cannot be read.
std::wstring GetLocaleName();

// Creates (or finds) the mutex "[Global\]<name>", owned by this process until
// released, open only to the interactive user, SYSTEM and Administrators;
// true when it already existed and is one of ours. A mutex of the name that
// cannot be opened, or that belongs to another user, is logged and counts as
// none.
bool AcquireNamedMutex(const std::string& name, bool global);
// Closes a mutex this process acquired; false for a name it never acquired.
bool ReleaseNamedMutex(const std::string& name, bool global);

// Starts a program through the shell. Waiting, the result is its exit code
// (259 when still running at the time-out, and then ended first when
// `end_at_timeout` is set); not waiting, 0; a failed start gives the Windows
// error.
uint32_t RunProcessAndWait(const std::wstring& file, const std::wstring& parameters, bool wait,
                           const std::wstring& working_dir, uint8_t show, DWORD timeout_ms,
                           bool end_at_timeout = false);
// Waits 5 s for a normally shown program.
uint32_t RunProcessWithOptions(const std::wstring& file, const std::wstring& parameters,
                               const std::wstring& working_dir);
// Starts the program with the Administrators group disabled in its token and
// waits up to 5 s; 0 when started (the exit code goes to `exit_code`), else
// the Windows error (2 for a missing program).
uint32_t RunProcessUnelevated(const std::wstring& exe_path, const std::wstring& arguments,
                              uint32_t* exit_code);
// "<System32 folder>\<program>", empty when the folder cannot be read. An
// elevated installer starts system programs by this path, never through the
// search path, where a planted program of the same name would run instead.
std::wstring SystemProgramPath(std::wstring_view program);
// regsvr32's exit code for a silent registration; 0xFFFFFFFF when it cannot start.
uint32_t RunRegsvr32Silent(const std::wstring& library_path);

// Calls `operation` up to `tries` times, sleeping `interval_ms` after each
// failure; true at the first success.
bool RetryCall(std::function<bool()> operation, int tries, int interval_ms);
