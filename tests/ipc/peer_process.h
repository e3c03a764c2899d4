#pragma once
// A helper program of tests/bin run on a thread of the test until it exits.
// "{ready}" in its arguments becomes the name of an event it sets when ready.
#include <windows.h>

#include <string>
#include <thread>

#include "platform/encoding.h"
#include "platform/scoped_handle.h"
#include "support/named_event.h"
#include "support/test_support.h"

class PeerProcess {
 public:
  PeerProcess(const std::wstring& program, std::string args) {
    ready_name_ = testsupport::UniqueName("peer-ready");
    ready_.Reset(::CreateEventA(nullptr, TRUE, FALSE, ready_name_.c_str()));
    if (const auto at = args.find("{ready}"); at != std::string::npos)
      args.replace(at, 7, ready_name_);
    const std::wstring exe = (testsupport::ProgramDir() / program).wstring();
    const std::wstring command = L"\"" + exe + L"\" " + Utf8ToWide(args);
    thread_ = std::thread([this, command] { exit_code_ = testsupport::RunProcess(command); });
  }
  ~PeerProcess() { Join(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool WaitReady() { return ::WaitForSingleObject(ready_.Get(), 60000) == WAIT_OBJECT_0; }
  int Join() {
    if (thread_.joinable()) thread_.join();
    return exit_code_;
  }

 private:
  std::string ready_name_;
  platform::ScopedHandle ready_;
  std::thread thread_;
  int exit_code_ = -1;
};
