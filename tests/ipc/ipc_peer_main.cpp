// Second endpoint for the IPC tests, a process of its own. Usage:
//   ipc_peer serve <own-type> <ready-event> <quit-event>
//       echoes message 7001 back as 7002 to its sender's process; answers
//       query 7101 with {"echo": question, "pid": pid} and 7102 with {}
//   ipc_peer filters <target-type> <pid> <done-event>
//       sends 7002 to the target three times, to process 1, 0 and pid
//   ipc_peer stats-run <need-reader-event> <reader-ready-event>
//       as FerrunHeadless: two packets 7003 to itself, then three 80001 to
//       FerrunCrashNotifyHelper of which only the last finds a reader; saves
//       the statistics
// Exit codes: 0 done, 3 bad arguments, any other: the step that failed.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "ipc/ipc_context.h"
#include "ipc/ipc_msg_handler.h"
#include "ipc/ipc_querier.h"
#include "platform/client_paths.h"
#include "support/test_support.h"

using namespace ipc;

namespace {

HANDLE Event(const char* name) { return ::CreateEventA(nullptr, TRUE, FALSE, name); }

void Signal(const char* name) {
  HANDLE e = Event(name);
  ::SetEvent(e);
  ::CloseHandle(e);
}

bool WaitFor(const char* name, DWORD ms = 30000) {
  HANDLE e = Event(name);
  const bool ok = ::WaitForSingleObject(e, ms) == WAIT_OBJECT_0;
  ::CloseHandle(e);
  return ok;
}

bool Send(ClientType to, int32_t msg_id, nlohmann::json data, bool self, uint64_t to_pid) {
  auto packet = std::make_shared<IpcPacket>(MakeSelfPacket(to, msg_id, std::move(data), self));
  packet->to_process_id = to_pid;
  return SendPacket(packet);
}

int Serve(ClientType own, const char* ready, const char* quit) {
  Init(own);
  auto& context = GetIpcContext();
  context.msg_handler->Register({7001, [](const IpcPacketPtr& p) {
                                   return Send(p->from, 7002, p->data, false,
                                               p->from_process_id.value_or(0));
                                 }});
  context.query_responser->Register({7101, [](const nlohmann::json& question) {
                                       return nlohmann::json{
                                           {"echo", question},
                                           {"pid", static_cast<uint64_t>(::GetCurrentProcessId())}};
                                     }});
  context.query_responser->Register(
      {7102, [](const nlohmann::json&) { return nlohmann::json::object(); }});
  Signal(ready);
  WaitFor(quit, 60000);
  Uninit();
  return 0;
}

int StatsRun(const char* need_reader, const char* reader_ready) {
  ClientPaths::Instance().Init(L"Quorvex");
  Init(ClientType::FerrunHeadless);
  static std::atomic<int> self_received{0};
  GetIpcContext().msg_handler->Register({7003, [](const IpcPacketPtr&) {
                                           ++self_received;
                                           return true;
                                         }});
  for (int i = 0; i < 2; ++i) {
    if (!Send(ClientType::FerrunHeadless, 7003, i, true, 0)) return 4;
  }
  testsupport::WaitUntil([] { return self_received >= 2; }, std::chrono::seconds(30),
                         std::chrono::milliseconds(10));
  if (self_received != 2) return 5;
  const auto to = ClientType::FerrunCrashNotifyHelper;
  if (Send(to, 80001, "a", false, 0) || Send(to, 80001, "b", false, 0)) return 6;
  Signal(need_reader);
  if (!WaitFor(reader_ready, 60000)) return 7;
  if (!Send(to, 80001, "c", false, 0)) return 8;
  Uninit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 3;
  const std::string mode = argv[1];
  if (mode == "serve" && argc == 5)
    return Serve(static_cast<ClientType>(std::atoi(argv[2])), argv[3], argv[4]);
  if (mode == "filters" && argc == 5) {
    Init(ClientType::QuorvexVm);
    const auto to = static_cast<ClientType>(std::atoi(argv[2]));
    const uint64_t pid = std::strtoull(argv[3], nullptr, 10);
    const bool ok = Send(to, 7002, "wrong-pid", false, 1) && Send(to, 7002, "any-pid", false, 0) &&
                    Send(to, 7002, "my-pid", false, pid);
    Signal(argv[4]);
    Uninit();
    return ok ? 0 : 2;
  }
  if (mode == "stats-run" && argc == 4) return StatsRun(argv[2], argv[3]);
  return 3;
}
