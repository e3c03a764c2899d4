/*
 * Holds the process-wide IPC state and controls its life from Init to Uninit. Init starts the
 * receiver and creates the presence mutex; other processes probe that mutex through IsClientAlive
 * before they send. SendPacket chooses the namespace, stamps and serialises the packet, sends it
 * over shared memory and records the outcome. The stop flag makes it refuse packets outside the
 * time between Init and Uninit.
 */
#include "ipc/ipc_context.h"

#include <chrono>
#include <mutex>

#include "ipc/ipc_msg_handler.h"
#include "ipc/ipc_quality_monitor.h"
#include "ipc/ipc_querier.h"
#include "ipc/ipc_receiver.h"
#include "ipc/process_info.h"
#include "ipc/shm/shm_channel.h"

namespace ipc {
namespace {

constexpr auto kReceiverStopWait = std::chrono::milliseconds(4000);

IpcQualityMonitor::Key KeyOf(const IpcPacket& packet) {
  return {static_cast<int32_t>(packet.from), static_cast<int32_t>(packet.to), packet.msg_id};
}

}  // namespace

IpcContext::IpcContext()
    : msg_handler(std::make_shared<IpcMsgHandler>()),
      query_responser(std::make_shared<IpcQueryResponser>()),
      quality_monitor(std::make_shared<IpcQualityMonitor>()) {}

IpcContext::~IpcContext() = default;

IpcContext& GetIpcContext() {
  // Never destroyed: handler and answer threads are detached and may outlive main.
  static IpcContext* context = new IpcContext;
  return *context;
}

std::string PresenceMutexName(ClientType type, bool global) {
  // For AppStore this gives "Global\quorvex_ipc_inited_AppStore" or the same name without the
  // prefix.
  return std::string(global ? "Global\\" : "") + "quorvex_ipc_inited_" + ClientTypeToName(type);
}

void Init(ClientType own) {
  static std::once_flag once;
  std::call_once(once, [own] {
    IpcContext& context = GetIpcContext();
    context.own_type = own;
    context.stop.store(false);
    context.receiver = std::make_unique<IpcReceiver>();
    context.receiver->Start();
    // An elevated process announces itself under the Global name, so a probe has to use the
    // matching namespace to find it.
    const bool global = IsProcessElevated();
    context.presence_mutex = ::CreateMutexA(GetSharedObjectSecurityAttributes(), TRUE,
                                            PresenceMutexName(own, global).c_str());
  });
}

void Uninit() {
  static std::once_flag once;
  std::call_once(once, [] {
    IpcContext& context = GetIpcContext();
    // Set before the receiver is woken, so new sends are refused during the whole shutdown.
    context.stop.exchange(true);
    if (context.receiver) {
      context.receiver->Wake();
      if (context.receiver->task().valid())
        context.receiver->task().wait_for(kReceiverStopWait);
      context.receiver.reset();
    }
    if (context.presence_mutex != nullptr) {
      ::ReleaseMutex(context.presence_mutex);
      ::CloseHandle(context.presence_mutex);
      context.presence_mutex = nullptr;
    }
    if (context.quality_monitor) {
      context.quality_monitor->SaveSendStats();
      context.quality_monitor->SaveRecvStats();
    }
  });
}

bool IsClientAlive(ClientType type, bool global) {
  const int32_t offset = static_cast<int32_t>(type) - 10001;
  // Bits 0, 1, 2, 5 and 14 of the mask stand for 10001, 10002, 10003, 10006 and 10015. Update
  // (10004) has offset 3, a clear bit, and counts as present. The range test comes first because
  // shifting by 32 or more is undefined.
  if (offset < 0 || offset > 31 || ((0x4027u >> offset) & 1u) == 0) return true;
  HANDLE h = ::OpenMutexA(MUTEX_ALL_ACCESS, FALSE, PresenceMutexName(type, global).c_str());
  // Any failure to open the mutex counts as absent, not only a missing name.
  if (h == nullptr) return false;
  ::CloseHandle(h);
  return true;
}

bool SendPacket(const IpcPacketPtr& packet, std::optional<bool> uac) {
  const std::string name = ClientTypeToName(packet->to);
  if (name == "UNKNOWN") return false;
  IpcContext& context = GetIpcContext();
  if (context.stop.load()) return false;
  // Without uac the Global name is tried first and Local is the fallback. Types that are not
  // probed therefore go to Global.
  const bool global = uac ? *uac : IsClientAlive(packet->to, true);
  if (!IsClientAlive(packet->to, global)) return false;

  shm::ShmChannel channel(name, global);
  channel.connect(false);
  // Replaces the time set at construction, and has to precede the serialisation to be part of the
  // text.
  packet->send_time_us = NowMicroseconds();
  std::string text;
  try {
    text = PacketWireText(*packet);
  } catch (const std::exception&) {
    return false;  // a payload that is no valid UTF-8 cannot be written
  }
  const bool ok = channel.send(text.data(), text.size(), 0);
  // Only attempts that reached the channel are counted; the earlier returns leave no record.
  context.quality_monitor->RecordSend(KeyOf(*packet), ok);
  return ok;
}

}  // namespace ipc
