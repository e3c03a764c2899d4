/*
 * Carries a question to another process and its JSON answer back. QueryJson listens on a private
 * channel, sends a packet that names it, and waits for an answer, the stop flag or the time-out.
 * On the other side Handle finds the function registered for the query id and lets Answer run it
 * on a detached thread, which replies on the named channel.
 */
#include "ipc/ipc_querier.h"

#include <windows.h>

#include <memory>

#include "ipc/ipc_context.h"
#include "ipc/process_info.h"
#include "ipc/shm/shm_channel.h"
#include "platform/detached_thread.h"

namespace ipc {
namespace {

using nlohmann::json;

// Length of one wait; the stop flag and the deadline are looked at between waits.
constexpr uint64_t kAnswerReceiveMs = 1000;

// Without a response channel name the function still runs, but its result goes nowhere.
void Answer(const IpcQueryResponser::HandlerEntry* entry, IpcPacketPtr packet,
            QueryPayload question) {
  const bool global = packet->uac.value_or(true);
  std::unique_ptr<shm::ShmChannel> channel;
  if (packet->response_channel && !packet->response_channel->empty()) {
    channel = std::make_unique<shm::ShmChannel>(*packet->response_channel, global);
    channel->connect(false);
  }
  if (GetIpcContext().stop.load()) return;
  std::string text = entry->fn(question.data).dump();
  // The querier reads the text up to its first NUL.
  text.push_back('\0');
  if (channel) channel->send(text.data(), text.size(), 0);
}

}  // namespace

void to_json(json& j, const QueryPayload& payload) {
  j = json{{"data", payload.data}, {"query_id", payload.query_id}};
}

// Throws on a missing key or a non-numeric id; a fractional id is cut off, 7.9 becoming 7.
void from_json(const json& j, QueryPayload& payload) {
  const json& id = j.at("query_id");
  if (!id.is_number()) throw json::type_error::create(302, "type must be number", &id);
  payload.query_id = id.is_number_float() ? static_cast<int32_t>(id.get<double>())
                                          : static_cast<int32_t>(id.get<int64_t>());
  payload.data = j.at("data");
}

std::string NewResponseChannelName() {
  return CurrentModuleFileName() + "-" + NewPacketId();
}

QueryResult IpcQuerier::QueryJson(ClientType to, QueryId query_id, json payload,
                                  uint64_t timeout_ms, std::optional<bool> uac) {
  IpcContext& context = GetIpcContext();
  auto packet = std::make_shared<IpcPacket>(
      context.own_type, to, static_cast<int32_t>(MsgId::Query),
      QueryPayload{static_cast<int32_t>(query_id), std::move(payload)}, false);
  packet->response_channel = NewResponseChannelName();
  // Tells the responder which namespace holds the response channel, so it must match the flag the
  // channel is opened with below. The uac argument is separate and goes to SendPacket.
  packet->uac = IsProcessElevated();
  if (context.stop.load()) return {QueryStatus::Stopped, nullptr};

  // The reader is in place before the question leaves, so an early answer waits for us.
  shm::ShmChannel channel(*packet->response_channel, packet->uac.value_or(true));
  const bool listening = channel.connect(true);
  if (!SendPacket(packet, uac)) return {QueryStatus::SendFailed, nullptr};

  const uint64_t start = NowMilliseconds();
  for (;;) {
    const uint64_t before = NowMilliseconds();
    shm::ShmBuffer buffer = channel.recv(kAnswerReceiveMs);
    if (context.stop.load()) return {QueryStatus::Stopped, nullptr};
    if (buffer.empty()) {
      // Checked only after an empty receive: with a time-out of 1500 ms, waits ending near 1000
      // and 2000 ms give Timeout at about 2000.
      if (start + timeout_ms < NowMilliseconds()) return {QueryStatus::Timeout, nullptr};
      // Without a reader place every receive returns at once: wait it out instead.
      if (!listening || NowMilliseconds() - before < 10) ::Sleep(50);
      continue;
    }
    try {
      return {QueryStatus::Success, json::parse(TextUpToNul(buffer.data(), buffer.size()))};
    } catch (const std::exception&) {
      // Not an answer; keep waiting.
    }
  }
}

bool IpcQueryResponser::Register(HandlerEntry entry) {
  std::lock_guard<std::mutex> guard(lock_);
  // Copied first, because the entry may be moved from before emplace reads its key. A duplicate id
  // keeps the first handler and returns false.
  const int32_t id = entry.id;
  return table_.emplace(id, std::move(entry)).second;
}

void IpcQueryResponser::Handle(const IpcPacketPtr& packet) {
  QueryPayload question;
  try {
    question = packet->data.get<QueryPayload>();
  } catch (const std::exception&) {
    return;
  }
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = table_.find(question.query_id);
  if (it == table_.end()) return;
  // Map nodes do not move and entries are never removed, so the pointer outlives the lock. The
  // function then runs without it, and a slow answer does not hold up other queries.
  const HandlerEntry* entry = &it->second;
  platform::StartDetachedThread([entry, packet, question] {
    try {
      Answer(entry, packet, question);
    } catch (...) {
      // An answer function's failure leaves the querier to its time-out.
    }
  });
}

}  // namespace ipc
