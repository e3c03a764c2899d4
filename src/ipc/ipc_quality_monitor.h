#pragma once
// Per-run counts of sent and received packets per (from, to, message id),
// added at shut-down to the totals kept under the product key of the user
// hive ("ipc_send_analysis", "ipc_recv_analysis").
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ipc {

struct SendStat {
  uint64_t total = 0;  // packets that reached the channel's send
  uint64_t success = 0;  // of them accepted
};

struct RecvStat {
  uint64_t total = 0;  // packets received and parsed
  uint64_t avg_cost = 0;  // mean send-to-receipt latency, microseconds
};

class IpcQualityMonitor {
 public:
  struct Key {
    int32_t from = 0;
    int32_t to = 0;
    int32_t msg_id = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };
  using SendTable = std::unordered_map<Key, SendStat, KeyHash>;
  using RecvTable = std::unordered_map<Key, RecvStat, KeyHash>;

  // Stores under the product key of HKEY_CURRENT_USER.
  IpcQualityMonitor();
  // Stores under another key (tests).
  IpcQualityMonitor(HKEY root, std::wstring key);

  void RecordSend(const Key& key, bool ok);
  // A negative latency (the sender's clock ahead of ours) counts as 0.
  void RecordRecv(const Key& key, int64_t cost_us);

  SendTable LoadSendStats() const;
  RecvTable LoadRecvStats() const;
  void SaveSendStats();
  void SaveRecvStats();

  SendTable send_table() const;
  RecvTable recv_table() const;

 private:
  std::wstring StorageKey() const;

  HKEY root_;
  std::wstring key_;  // empty: the product key, looked up when saving
  mutable std::mutex lock_;
  SendTable send_;
  RecvTable recv_;
};

}  // namespace ipc
