/*
 * Lets a test replace single answers of the inspection host by filling public fields, which the
 * overrides look at when they are called. Program starts are recorded first and then replaced or
 * passed on, so runs() also lists those that fail. Recording is guarded by a mutex, the answer
 * fields are not, so set them before the code under test starts threads.
 */
#pragma once
// A host for the inspection code whose answers a test sets; whatever the test
// leaves unset goes to the real host. It installs itself for its lifetime.
#include "common/inspect_host.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// copy_file with overwrite_existing fails under mingw when the target exists.
inline void CopyOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The error is ignored because a missing target is fine. A target that could not be removed
  // shows up in copy_file, which throws.
  std::error_code error;
  std::filesystem::remove(to, error);
  std::filesystem::copy_file(from, to);
}

class FakeInspectHost : public inspect::InspectHost {
 public:
  // Registers the object's own address, so it must stay where it is and outlive the code that uses
  // the host.
  FakeInspectHost() { inspect::SetHost(this); }
  // Passes null and not the host that was set before, so the lifetimes of two fakes must not
  // overlap.
  ~FakeInspectHost() override { inspect::SetHost(nullptr); }

  std::wstring module_file;  // empty: the real one
  std::wstring module_dir;
  std::wstring version_dir;      // the client's installed version folder; empty: the real one
  std::optional<bool> elevated;  // unset: the real token's (always elevated under Wine)
  // Unlike the other answers this one has a fixed default, so the real device id is not asked for.
  std::string device_id = "0123456789abcdef0123456789abcdef";
  // When set, replaces the shell start; each call is recorded.
  std::function<uint32_t(const std::wstring& file, const std::wstring& params)> run_and_wait;
  std::function<std::optional<uint32_t>(const std::wstring& file)> run_for_exit_code;

  struct Run {
    std::wstring how;  // "shell", "unelevated", "exit-code"
    std::wstring file;
    std::wstring params;
    uint32_t timeout_ms = 0;
    bool end_at_timeout = false;
  };
  // Returns a copy made under the lock, which the caller can walk through while other threads
  // still add runs.
  std::vector<Run> runs() {
    std::lock_guard lock(mutex_);
    return runs_;
  }

  std::wstring CurrentModuleFile() override {
    return module_file.empty() ? real().CurrentModuleFile() : module_file;
  }
  std::wstring CurrentModuleName() override {
    if (module_file.empty()) return real().CurrentModuleName();
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // the name. For "C:\Tools\setup.exe" the last separator is at 8 and the name starts at 9.
    return module_file.substr(module_file.find_last_of(L"\\/") + 1);
  }
  std::wstring CurrentModuleDir() override {
    // Not derived from module_file: a test that sets only the file still gets the real folder.
    return module_dir.empty() ? real().CurrentModuleDir() : module_dir;
  }
  // The argument of value_or is evaluated first, so the real host is asked even when a test has
  // set the answer.
  bool ProcessElevated() override { return elevated.value_or(real().ProcessElevated()); }
  std::wstring ClientVersionDir() override {
    return version_dir.empty() ? real().ClientVersionDir() : version_dir;
  }
  std::string DeviceId() override { return device_id; }
  std::optional<std::string> DeviceIdChannelValue() override {
    return real().DeviceIdChannelValue();
  }
  std::wstring BuildCommandLine(const std::map<std::wstring, std::wstring>& options) override {
    return real().BuildCommandLine(options);
  }
  uint32_t RunProcessAndWait(const std::wstring& file, const std::wstring& params, bool wait,
                             const std::wstring& work_dir, uint8_t show, uint32_t timeout_ms,
                             bool end_at_timeout) override {
    Record({L"shell", file, params, timeout_ms, end_at_timeout});
    if (run_and_wait) return run_and_wait(file, params);
    return real().RunProcessAndWait(file, params, wait, work_dir, show, timeout_ms,
                                    end_at_timeout);
  }
  uint32_t RunProcessWithOptions(const std::wstring& file, const std::wstring& params,
                                 const std::wstring& work_dir) override {
    // This call has no timeout parameter; 5000 is entered here by the fake, and end_at_timeout
    // stays false.
    Record({L"shell", file, params, 5000});
    if (run_and_wait) return run_and_wait(file, params);
    return real().RunProcessWithOptions(file, params, work_dir);
  }
  uint32_t RunProcessUnelevated(const std::wstring& path, const std::wstring& args,
                                uint32_t* exit_code) override {
    // There is no replacement for this kind of start: it is recorded and then really carried out.
    Record({L"unelevated", path, args, 5000});
    return real().RunProcessUnelevated(path, args, exit_code);
  }
  std::optional<uint32_t> RunProgramForExitCode(const std::wstring& file,
                                                const std::wstring& work_dir,
                                                uint8_t show) override {
    Record({L"exit-code", file, L"", 0});
    if (run_for_exit_code) return run_for_exit_code(file);
    return real().RunProgramForExitCode(file, work_dir, show);
  }

 private:
  static inspect::InspectHost& real() { return inspect::SystemHost(); }
  // The lock is released before the replacement function runs, so that function may call runs()
  // without a deadlock.
  void Record(Run run) {
    std::lock_guard lock(mutex_);
    runs_.push_back(std::move(run));
  }
  std::mutex mutex_;
  std::vector<Run> runs_;
};

}  // namespace testsupport
