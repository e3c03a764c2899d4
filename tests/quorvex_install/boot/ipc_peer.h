#pragma once
// The installer's IPC peers (install_ipc_peer.exe) as the tests run them: a
// peer process on a thread of the test, a named event to end it, and the JSON
// lines it recorded.
#include <windows.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/encoding.h"
#include "support/named_event.h"
#include "support/test_support.h"

inline std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& path) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
  }
  return lines;
}

// One listening peer: "host", "store" or "assistant", run from `program`
// (install_ipc_peer.exe or a copy of it under another name).
class IpcPeer {
 public:
  IpcPeer(const std::string& mode, const std::filesystem::path& out,
          const std::string& extra_args = "",
          std::filesystem::path program = testsupport::ProgramDir() / "install_ipc_peer.exe") {
    const std::wstring command = L"\"" + program.wstring() + L"\" " + Utf8ToWide(mode) + L" \"" +
                                 out.wstring() + L"\" " + Utf8ToWide(ready_.name()) + L" " +
                                 Utf8ToWide(quit_.name()) + L" " + Utf8ToWide(extra_args);
    thread_ = std::thread([this, command] { exit_code_ = testsupport::RunProcess(command, {}, 180000); });
  }
  ~IpcPeer() { Stop(); }
  IpcPeer(const IpcPeer&) = delete;
  IpcPeer& operator=(const IpcPeer&) = delete;

  bool WaitReady() { return ready_.Wait(60000); }
  int Stop() {
    quit_.Set();
    if (thread_.joinable()) thread_.join();
    return exit_code_;
  }

 private:
  NamedEvent ready_;
  NamedEvent quit_;
  std::thread thread_;
  int exit_code_ = -1;
};
