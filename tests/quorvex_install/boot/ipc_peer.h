#pragma once
// The installer's IPC peers (install_ipc_peer.exe) as the tests run them: a
// peer process beside the test, a named event to end it, and the JSON
// lines it recorded.
#include <windows.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "support/named_event.h"
#include "support/peer_process.h"
#include "support/test_support.h"

// The whole lines of a record file (a line the peer is still writing is
// not yet one).
inline std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& path) {
  std::vector<nlohmann::json> lines;
  const std::string text = testsupport::ReadFile(path);
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    if (end > at) lines.push_back(nlohmann::json::parse(text.substr(at, end - at)));
  }
  return lines;
}

// The records of a file once `complete` holds for them (up to 60 s); what
// is there at the deadline otherwise.
inline std::vector<nlohmann::json> WaitForRecords(
    const std::filesystem::path& path,
    const std::function<bool(const std::vector<nlohmann::json>&)>& complete) {
  std::vector<nlohmann::json> records;
  testsupport::WaitUntil([&] { return complete(records = ReadJsonLines(path)); },
                         std::chrono::seconds(60));
  return records;
}
inline std::vector<nlohmann::json> WaitForRecords(const std::filesystem::path& path,
                                                  size_t count) {
  return WaitForRecords(path, [count](const auto& records) { return records.size() >= count; });
}

// Sends one message to an endpoint of this machine as a host application
// (VezozIve) does, from a process of its own; the peer's exit code (0 when
// the message was taken).
inline int SendAsHostApplication(int32_t to, int32_t msg_id, const nlohmann::json& data) {
  std::string quoted;
  for (char c : data.dump()) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  const std::filesystem::path peer = testsupport::ProgramDir() / "install_ipc_peer.exe";
  return testsupport::RunProcess(L"\"" + peer.wstring() + L"\" send " + std::to_wstring(to) +
                                 L" " + std::to_wstring(msg_id) + L" \"" + Utf8ToWide(quoted) +
                                 L"\"");
}

// One listening peer: "host", "local-host", "store" or "assistant", run
// from `program` (install_ipc_peer.exe or a copy of it under another name).
// Stop() ends it; a host reads what is left in its channel first.
class IpcPeer {
 public:
  IpcPeer(const std::string& mode, const std::filesystem::path& out,
          const std::string& extra_args = "",
          std::filesystem::path program = testsupport::ProgramDir() / "install_ipc_peer.exe")
      : process_(program,
                 mode + " \"" + WideToUtf8(out.wstring()) + "\" {ready} " + quit_.name() + " " +
                     extra_args,
                 180000) {}
  ~IpcPeer() { Stop(); }
  IpcPeer(const IpcPeer&) = delete;
  IpcPeer& operator=(const IpcPeer&) = delete;

  bool WaitReady() { return process_.WaitReady(60000); }
  int Stop() {
    quit_.Set();
    return process_.Join();
  }

 private:
  NamedEvent quit_;
  testsupport::PeerProcess process_;
};
