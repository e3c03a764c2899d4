#include "ipc/ipc_receiver.h"

#include <windows.h>

#include <exception>

#include "ipc/ipc_context.h"
#include "ipc/ipc_msg_handler.h"
#include "ipc/ipc_quality_monitor.h"
#include "ipc/process_info.h"

namespace ipc {
namespace {

constexpr uint64_t kReceiveMs = 2000;

}  // namespace

IpcReceiver::~IpcReceiver() {
  if (task_.valid()) task_.wait();
  channel_.reset();
}

void IpcReceiver::Start() {
  IpcContext& context = GetIpcContext();
  const std::string name = ClientTypeToName(context.own_type);
  if (name == "UNKNOWN") return;
  const bool global = IsProcessElevated();
  auto channel = std::make_unique<shm::ShmChannel>(name, global);
  connected_ = channel->connect(true);
  channel_ = std::move(channel);
  task_ = std::async(std::launch::async, [this] { Run(); });
}

void IpcReceiver::Wake() {
  if (channel_) channel_->stop_receiving();
}

bool HandleReceivedText(const std::string& text) {
  IpcContext& context = GetIpcContext();
  try {
    auto packet = std::make_shared<IpcPacket>(nlohmann::json::parse(text).get<IpcPacket>());
    const int64_t cost =
        packet->send_time_us
            ? static_cast<int64_t>(NowMicroseconds()) - static_cast<int64_t>(*packet->send_time_us)
            : 0;
    context.quality_monitor->RecordRecv(
        {static_cast<int32_t>(packet->from), static_cast<int32_t>(packet->to), packet->msg_id},
        cost);
    context.msg_handler->Handle(packet);
    return true;
  } catch (const std::exception&) {
    return false;  // dropped without a trace, as the protocol has no error reply
  }
}

void IpcReceiver::Run() {
  IpcContext& context = GetIpcContext();
  for (;;) {
    const uint64_t before = NowMilliseconds();
    try {
      shm::ShmBuffer buffer = channel_->recv(kReceiveMs);
      if (context.stop.load()) return;
      if (!buffer.empty()) {
        HandleReceivedText(TextUpToNul(buffer.data(), buffer.size()));
        continue;
      }
    } catch (const std::exception&) {
      // No memory for one message: that message is lost, the receiver is not.
    }
    if (context.stop.load()) return;
    // A channel without a reader place answers at once: do not spin on it.
    if (!connected_ || NowMilliseconds() - before < 10) ::Sleep(50);
  }
}

}  // namespace ipc
