#pragma once
// A helper program of the tests (a bare file name is taken from tests/bin)
// that runs beside the test until it exits or its time is up. "{ready}" in
// its arguments becomes the name of an event it sets once it is ready.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/encoding.h"
#include "support/named_event.h"
#include "support/test_support.h"

namespace testsupport {

class PeerProcess {
 public:
  PeerProcess(const std::filesystem::path& program, std::string args,
              unsigned timeout_ms = 60000)
      : deadline_(::GetTickCount64() + timeout_ms), child_(CommandLine(program, args, ready_)) {}
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  ~PeerProcess() { Join(); }

  const std::string& ready_name() const { return ready_.name(); }
  // True once the peer said it is ready; false at once when it ended first.
  bool WaitReady(DWORD ms = 60000) {
    if (!child_.started()) return false;
    HANDLE both[2] = {ready_.handle(), child_.handle()};
    return ::WaitForMultipleObjects(2, both, FALSE, ms) == WAIT_OBJECT_0;
  }
  bool Ended(unsigned ms = 0) const { return child_.Ended(ms); }
  // Waits for its end (up to the time it was given); its exit code, or -1
  // when it did not start or was killed at its time.
  int Join() {
    if (!exit_code_) {
      const ULONGLONG now = ::GetTickCount64();
      exit_code_ = child_.Wait(now < deadline_ ? static_cast<unsigned>(deadline_ - now) : 0);
    }
    return *exit_code_;
  }

 private:
  static std::wstring CommandLine(const std::filesystem::path& program, std::string args,
                                  const NamedEvent& ready) {
    for (auto at = args.find("{ready}"); at != std::string::npos; at = args.find("{ready}"))
      args.replace(at, 7, ready.name());
    const std::filesystem::path exe = program.is_absolute() ? program : ProgramDir() / program;
    return L"\"" + exe.wstring() + L"\" " + Utf8ToWide(args);
  }

  NamedEvent ready_;
  ULONGLONG deadline_;
  ChildProcess child_;
  std::optional<int> exit_code_;
};

}  // namespace testsupport
