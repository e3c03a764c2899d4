#pragma once
// The process's IPC endpoint: its client type, its receive channel named after
// the type, and its presence mutex "{Global\}quorvex_ipc_inited_<name>".
#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "ipc/client_type.h"
#include "ipc/ipc_packet.h"

namespace ipc {

class IpcMsgHandler;
class IpcQueryResponser;
class IpcReceiver;
class IpcQualityMonitor;

struct IpcContext {
  ClientType own_type = ClientType::UNKNOWN;
  std::atomic<bool> stop{true};  // until Init, and again from Uninit on
  HANDLE presence_mutex = nullptr;
  std::shared_ptr<IpcMsgHandler> msg_handler;
  std::shared_ptr<IpcQueryResponser> query_responser;
  std::unique_ptr<IpcReceiver> receiver;
  std::shared_ptr<IpcQualityMonitor> quality_monitor;

  IpcContext();
  ~IpcContext();
};

IpcContext& GetIpcContext();

// Once per process: listen on the own channel, then announce the endpoint.
void Init(ClientType own);
// Once per process: stop listening (waiting up to 4 s), withdraw the presence
// mutex and save the statistics.
void Uninit();

// Sends to the channel of packet->to; uac picks Global (true) or Local
// (false), nothing probes. True when the channel took the text.
bool SendPacket(const IpcPacketPtr& packet, std::optional<bool> uac = std::nullopt);
// Only AppStore, Emulator, Service, Assistant and kAiAssistant are looked for;
// every other type counts as present.
bool IsClientAlive(ClientType type, bool global);
std::string PresenceMutexName(ClientType type, bool global);

}  // namespace ipc
