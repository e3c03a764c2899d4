/*
 * Decides whether a received packet concerns this process and passes it on. Handle applies the
 * filter rules, gives queries to the responder and looks up other packets by message id in a table
 * filled by Register. The table's mutex covers lookup and insertion, while the handler itself runs
 * on a detached thread.
 */
#include "ipc/ipc_msg_handler.h"

#include <windows.h>

#include <vector>

#include "ipc/ipc_context.h"
#include "ipc/ipc_querier.h"
#include "platform/detached_thread.h"

namespace ipc {
namespace {

using Rule = std::function<std::optional<std::string>(const IpcPacket&)>;

// The rules are tried in order and the first that objects supplies the reason.
const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
      [](const IpcPacket& p) -> std::optional<std::string> {
        if (p.to != GetIpcContext().own_type) return "Target client not matched.";
        return std::nullopt;
      },
      [](const IpcPacket& p) -> std::optional<std::string> {
        // A missing or zero process id addresses every process of the target type.
        const uint64_t pid = p.to_process_id.value_or(0);
        if (pid != 0 && pid != ::GetCurrentProcessId()) return "Target pid not matched.";
        return std::nullopt;
      },
      [](const IpcPacket& p) -> std::optional<std::string> {
        // A packet from this very process passes only when it carries handle_self_ipc as true.
        if (!p.handle_self_ipc.value_or(false) &&
            p.from_process_id.value_or(0) == ::GetCurrentProcessId())
          return "Skip self ipc message.";
        return std::nullopt;
      },
  };
  return rules;
}

}  // namespace

std::optional<std::string> FilterReason(const IpcPacket& packet) {
  for (const Rule& rule : Rules()) {
    if (auto reason = rule(packet)) return reason;
  }
  return std::nullopt;
}

bool Filtered(const IpcPacketPtr& packet) { return FilterReason(*packet).has_value(); }

bool IpcMsgHandler::Register(HandlerEntry entry) {
  std::lock_guard<std::mutex> guard(lock_);
  // The id is copied first because the entry is moved within the same call, where the order of
  // evaluating arguments is not fixed.
  const int32_t id = entry.id;
  return table_.emplace(id, std::move(entry)).second;
}

void IpcMsgHandler::Handle(const IpcPacketPtr& packet) {
  if (Filtered(packet)) return;
  // A non-empty response channel marks a query; it leaves before the table's mutex is taken.
  if (packet->response_channel && !packet->response_channel->empty()) {
    GetIpcContext().query_responser->Handle(packet);
    return;
  }
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = table_.find(packet->msg_id);
  if (it == table_.end()) return;
  // Later insertions into a std::map do not move its nodes, so the pointer stays valid after the
  // mutex is released. The captured shared pointer keeps the packet alive for the thread.
  const HandlerEntry* entry = &it->second;  // entries are never removed
  platform::StartDetachedThread([entry, packet] {
    try {
      entry->fn(packet);
    } catch (...) {
      // A handler's failure ends its own thread only.
    }
  });
}

}  // namespace ipc
