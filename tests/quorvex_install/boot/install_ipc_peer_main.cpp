// The installer's IPC peers for the start-up and end-to-end tests, a process
// of its own. Every mode writes one compact JSON line per message it gets to
// <out>, sets <ready> once it listens and ends when <quit> is set.
//   install_ipc_peer host <out> <ready> <quit> [<status> <target-type> <ctrl-json>]
//       the host application (VezozIve): records the install-state documents
//       (message 80001) in the order they were written to its channel; with
//       the optional arguments, sends <ctrl-json> as message 50002 to
//       <target-type> once a document with status <status> arrived; <out>
//       exists once it listens; what its channel holds at <quit> is still
//       recorded
//   install_ipc_peer local-host <out> <ready> <quit> [<status> <target-type> <ctrl-json>]
//       the same host application run without administrator rights: it
//       listens in the Local namespace (under Wine every process is
//       elevated, so a host listens in the Global one unless told)
//   install_ipc_peer store <out> <ready> <quit>
//       the client store (AppStore): records messages 10003 and 10011 as
//       {"msg_id": id, "data": data}
//   install_ipc_peer assistant <out> <ready> <quit>
//       the assistant (kAiAssistant): records query 70001 as {"query": data}
//       and answers {}
//   install_ipc_peer send <target-type> <msg-id> <json>
//       sends one message as VezozIve, stays 1.5 s and exits (0 when it was
//       taken)
//   <anything else>
//       the store program started by the installer: appends its command line
//       to "store_cmdline.txt" beside itself
// Exit codes: 0 done, 3 bad arguments, 4 not ready in time.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "ipc/ipc_context.h"
#include "ipc/ipc_msg_handler.h"
#include "ipc/ipc_packet.h"
#include "ipc/ipc_querier.h"
#include "ipc/process_info.h"
#include "ipc/shm/shm_channel.h"

using nlohmann::json;

namespace {

std::mutex g_out_mutex;
std::string g_out;

void Record(const json& line) {
  std::lock_guard lock(g_out_mutex);
  std::ofstream(g_out, std::ios::binary | std::ios::app) << line.dump() << "\n";
}

HANDLE Event(const char* name) { return ::CreateEventA(nullptr, TRUE, FALSE, name); }

void Signal(const char* name) {
  HANDLE e = Event(name);
  ::SetEvent(e);
  ::CloseHandle(e);
}

bool IsSet(HANDLE e, DWORD ms) { return ::WaitForSingleObject(e, ms) == WAIT_OBJECT_0; }

bool Send(ipc::ClientType to, int32_t msg_id, const json& data) {
  auto packet = std::make_shared<ipc::IpcPacket>(ipc::MakeSelfPacket(to, msg_id, data, false));
  return ipc::SendPacket(packet, true);
}

// Reads the host channel itself: the receiver hands each packet to a thread
// of its own, which would lose the order the test checks.
int Host(int argc, char** argv, bool global) {
  const std::string ready = argv[3];
  HANDLE quit = Event(argv[4]);
  const bool stop_wanted = argc == 8;
  ipc::Init(ipc::ClientType::VezozIve);
  ipc::shm::ShmChannel channel(ipc::ClientTypeToName(ipc::ClientType::VezozIve), global);
  if (!channel.connect(true)) return 4;
  // The out file is there once the channel listens: a watcher outside Wine,
  // which cannot wait for the ready event, waits for the file.
  std::ofstream(g_out, std::ios::binary | std::ios::app).close();
  Signal(ready.c_str());
  bool stop_sent = false;
  const auto take = [&](const ipc::shm::ShmBuffer& buffer) {
    try {
      const json packet = json::parse(ipc::TextUpToNul(buffer.data(), buffer.size()));
      if (packet.at("msg_id").get<int32_t>() != 80001) return;
      const json& data = packet.at("data");
      Record(data);
      if (stop_wanted && !stop_sent && data.value("status", "") == argv[5]) {
        stop_sent = Send(static_cast<ipc::ClientType>(std::atoi(argv[6])), 50002,
                         json::parse(argv[7]));
        Record(json{{"stop_sent", stop_sent}});
      }
    } catch (const std::exception&) {
      Record(json{{"unreadable", true}});
    }
  };
  while (!IsSet(quit, 0)) {
    ipc::shm::ShmBuffer buffer = channel.recv(200);
    if (!buffer.empty()) take(buffer);
  }
  // What was written before the quit is still recorded: the test reads the
  // file as the whole of what the host got.
  for (ipc::shm::ShmBuffer buffer = channel.recv(0); !buffer.empty(); buffer = channel.recv(0))
    take(buffer);
  return 0;
}

int Store(char** argv) {
  HANDLE quit = Event(argv[4]);
  ipc::Init(ipc::ClientType::AppStore);
  auto& context = ipc::GetIpcContext();
  for (int32_t id : {10003, 10011}) {
    context.msg_handler->Register({id, [](const ipc::IpcPacketPtr& p) {
                                     Record(json{{"msg_id", p->msg_id}, {"data", p->data}});
                                     return true;
                                   }});
  }
  Signal(argv[3]);
  IsSet(quit, 120000);
  return 0;
}

int Assistant(char** argv) {
  HANDLE quit = Event(argv[4]);
  ipc::Init(ipc::ClientType::kAiAssistant);
  ipc::GetIpcContext().query_responser->Register({70001, [](const json& data) {
                                                    Record(json{{"query", data}});
                                                    return json::object();
                                                  }});
  Signal(argv[3]);
  IsSet(quit, 120000);
  return 0;
}

int StoreProgram() {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self);
  folder = folder.substr(0, folder.find_last_of(L'\\'));
  const std::wstring line = ::GetCommandLineW();
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), size,
                        nullptr, nullptr);
  std::ofstream(std::filesystem::path(folder + L"\\store_cmdline.txt"), std::ios::binary | std::ios::app) << utf8 << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "send") {
    if (argc != 5) return 3;
    ipc::Init(ipc::ClientType::VezozIve);
    const bool sent = Send(static_cast<ipc::ClientType>(std::atoi(argv[2])), std::atoi(argv[3]),
                           json::parse(argv[4]));
    // A message longer than one slot lies in this process's chunk pool until
    // the receiver has read it: stay a while, as a host application would.
    ::Sleep(1500);
    return sent ? 0 : 2;
  }
  const bool host = mode == "host" || mode == "local-host";
  if (host || mode == "store" || mode == "assistant") {
    if (argc < 5) return 3;
    g_out = argv[2];
    if (host) {
      if (argc != 5 && argc != 8) return 3;
      return Host(argc, argv, mode == "host" && ipc::IsProcessElevated());
    }
    if (argc != 5) return 3;
    return mode == "store" ? Store(argv) : Assistant(argv);
  }
  return StoreProgram();
}
