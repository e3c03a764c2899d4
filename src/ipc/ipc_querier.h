#pragma once
// Requests with an answer. The querier opens a private response channel,
// sends the question and waits for one JSON answer on it; the target's
// responder runs the answer function registered for the query id.
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ipc/client_type.h"
#include "ipc/ipc_packet.h"

namespace ipc {

struct QueryPayload {
  int32_t query_id = 0;
  nlohmann::json data;
};
void to_json(nlohmann::json& j, const QueryPayload& payload);
void from_json(const nlohmann::json& j, QueryPayload& payload);

enum class QueryStatus : int32_t {
  Success = 0,
  SendFailed = 2,
  Timeout = 3,
  Stopped = 4,
};

struct QueryResult {
  QueryStatus status = QueryStatus::Timeout;
  nlohmann::json answer;
};

// "<executable file name>-<GUID>", new for every query.
std::string NewResponseChannelName();

class IpcQuerier {
 public:
  // Runs the query on a task of its own and returns at once; the optional
  // holds the answer on success. Dropping the future waits for the query.
  template <typename R, typename T>
  static std::future<std::optional<R>> Query(ClientType to, QueryId query_id, const T& payload,
                                             uint64_t timeout_ms,
                                             std::optional<bool> uac = std::nullopt) {
    return std::async(std::launch::async,
                      [to, query_id, payload, timeout_ms, uac]() -> std::optional<R> {
                        try {
                          QueryResult r =
                              QueryJson(to, query_id, nlohmann::json(payload), timeout_ms, uac);
                          if (r.status == QueryStatus::Success) return r.answer.get<R>();
                        } catch (...) {
                        }
                        return std::nullopt;
                      });
  }

  // Blocks for up to timeout_ms plus one receive of 1000 ms.
  static QueryResult QueryJson(ClientType to, QueryId query_id, nlohmann::json payload,
                               uint64_t timeout_ms, std::optional<bool> uac = std::nullopt);
};

class IpcQueryResponser {
 public:
  struct HandlerEntry {
    int32_t id = 0;
    // Gets the question's data, returns the answer.
    std::function<nlohmann::json(const nlohmann::json&)> fn;
  };

  bool Register(HandlerEntry entry);
  void Handle(const IpcPacketPtr& packet);

 private:
  std::mutex lock_;
  std::map<int32_t, HandlerEntry> table_;
};

}  // namespace ipc
