#pragma once
// The handlers of received messages, one per message id, and the dispatch of
// a received packet: filters, queries to the responder, every other packet to
// its handler on a thread of its own.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "ipc/ipc_packet.h"

namespace ipc {

class IpcMsgHandler {
 public:
  struct HandlerEntry {
    int32_t id = 0;
    // True when the handler could use the packet (nobody looks at it).
    std::function<bool(const IpcPacketPtr&)> fn;
  };

  // False, keeping the first, when the id already has a handler.
  bool Register(HandlerEntry entry);
  void Handle(const IpcPacketPtr& packet);

 private:
  std::mutex lock_;
  std::map<int32_t, HandlerEntry> table_;
};

// Why a packet is not for this process, or nothing when it is.
std::optional<std::string> FilterReason(const IpcPacket& packet);
// True when one of the rules drops the packet.
bool Filtered(const IpcPacketPtr& packet);

}  // namespace ipc
