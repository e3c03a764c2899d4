/*
 * Counts the packets sent and received per (from, to, message id) in two in-memory tables that
 * share one mutex, and merges them with JSON totals kept in the registry. RecordSend and
 * RecordRecv fill the tables while the process runs. The save methods load the stored totals, fold
 * them into memory, then write the result back as an array of [key, values] pairs. As the fold
 * changes the live tables, each save belongs once at the end of a run: a second call would add the
 * stored totals again.
 */
#include "ipc/ipc_quality_monitor.h"

#include <nlohmann/json.hpp>

#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/registry.h"

namespace ipc {
namespace {

using nlohmann::json;

constexpr wchar_t kSendValue[] = L"ipc_send_analysis";
constexpr wchar_t kRecvValue[] = L"ipc_recv_analysis";

// FNV-1a over the four bytes of the value, lowest byte first; the cast to unsigned keeps the
// shifts well defined for negative ids.
uint64_t Fnv1a(int32_t value) {
  uint64_t h = 0xcbf29ce484222325ull;
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    h ^= (u >> (8 * i)) & 0xFF;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Throws for a missing key as well as for a value that is not a number; Load turns either into an
// empty table.
const json& Number(const json& j, const char* key) {
  const json& v = j.at(key);
  if (!v.is_number()) throw json::type_error::create(302, "type must be number", &v);
  return v;
}

// Accepts each JSON number form. Fractions are cut off, so 2.9 reads as 2, and unsigned values
// skip the signed path so that large totals survive.
template <typename T>
T Read(const json& j, const char* key) {
  const json& v = Number(j, key);
  if (v.is_number_float()) return static_cast<T>(static_cast<int64_t>(v.get<double>()));
  if (v.is_number_unsigned()) return static_cast<T>(v.get<uint64_t>());
  return static_cast<T>(v.get<int64_t>());
}

IpcQualityMonitor::Key ReadKey(const json& k) {
  return {Read<int32_t>(k, "from"), Read<int32_t>(k, "to"), Read<int32_t>(k, "msg_id")};
}

json KeyJson(const IpcQualityMonitor::Key& key) {
  return {{"from", key.from}, {"msg_id", key.msg_id}, {"to", key.to}};
}

// Reads a stored table; anything unreadable gives an empty one.
template <typename Table, typename ReadValue>
Table Load(HKEY root, const std::wstring& key, const wchar_t* value, ReadValue read_value) {
  Table table;
  if (key.empty()) return table;
  const std::string text = WideToUtf8(RegReadString(root, key, value, L"DEFAULT_VALUE"));
  try {
    // Parsed without exceptions: a missing value is the normal first run, and
    // a throw would reach the installer's crash handler as a fault.
    const json stored = json::parse(text, nullptr, false);
    // The fallback text DEFAULT_VALUE is no JSON, so a missing value ends here as a discarded
    // parse result. One malformed element further down likewise drops the whole table, including
    // entries already read.
    if (!stored.is_array()) return {};
    for (const json& element : stored) {
      if (!element.is_array() || element.size() < 2) return {};
      table.emplace(ReadKey(element.at(0)), read_value(element.at(1)));  // first one counts
    }
  } catch (const std::exception&) {
    return {};
  }
  return table;
}

}  // namespace

// XOR ignores order, so 1 to 2 and 2 to 1 hash alike; Key's equality still keeps them apart.
size_t IpcQualityMonitor::KeyHash::operator()(const Key& key) const {
  return static_cast<size_t>(Fnv1a(key.from) ^ Fnv1a(key.to) ^ Fnv1a(key.msg_id));
}

IpcQualityMonitor::IpcQualityMonitor() : root_(HKEY_CURRENT_USER) {}

IpcQualityMonitor::IpcQualityMonitor(HKEY root, std::wstring key)
    : root_(root), key_(std::move(key)) {}

// An empty result makes loading return nothing and saving do nothing.
std::wstring IpcQualityMonitor::StorageKey() const {
  return key_.empty() ? ClientPaths::Instance().GetRegistryKey(ComponentKind::kData) : key_;
}

void IpcQualityMonitor::RecordSend(const Key& key, bool ok) {
  std::lock_guard<std::mutex> guard(lock_);
  SendStat& stat = send_[key];
  ++stat.total;
  if (ok) ++stat.success;
}

void IpcQualityMonitor::RecordRecv(const Key& key, int64_t cost_us) {
  const uint64_t cost = cost_us < 0 ? 0 : static_cast<uint64_t>(cost_us);
  std::lock_guard<std::mutex> guard(lock_);
  RecvStat& stat = recv_[key];
  const uint64_t n = stat.total;
  // Running mean in whole microseconds, rounded down: three packets averaging 100 and a new one of
  // 200 give (3 * 100 + 200) / 4 = 125.
  stat.avg_cost = (n * stat.avg_cost + cost) / (n + 1);
  stat.total = n + 1;
}

IpcQualityMonitor::SendTable IpcQualityMonitor::LoadSendStats() const {
  return Load<SendTable>(root_, StorageKey(), kSendValue, [](const json& v) {
    return SendStat{Read<uint64_t>(v, "total"), Read<uint64_t>(v, "success")};
  });
}

IpcQualityMonitor::RecvTable IpcQualityMonitor::LoadRecvStats() const {
  return Load<RecvTable>(root_, StorageKey(), kRecvValue, [](const json& v) {
    return RecvStat{Read<uint64_t>(v, "total"), static_cast<uint64_t>(Read<int64_t>(v, "avg_cost"))};
  });
}

// The stored value is overwritten in place, so a failed write keeps the totals
// of earlier runs.
void IpcQualityMonitor::SaveSendStats() {
  const std::wstring key = StorageKey();
  if (key.empty()) return;
  // Loaded before the lock is taken, so recording threads do not wait for the registry.
  const SendTable stored = LoadSendStats();
  json out = json::array();
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& [k, s] : stored) {
      // Creates a zero entry for a key not seen in this run, so that older keys are written back
      // too.
      SendStat& current = send_[k];
      current.total += s.total;
      current.success += s.success;
    }
    for (const auto& [k, s] : send_)
      out.push_back(json::array({KeyJson(k), {{"success", s.success}, {"total", s.total}}}));
  }
  RegWriteString(root_, key, kSendValue, Utf8ToWide(out.dump()));
}

void IpcQualityMonitor::SaveRecvStats() {
  const std::wstring key = StorageKey();
  if (key.empty()) return;
  const RecvTable stored = LoadRecvStats();
  json out = json::array();
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& [k, s] : stored) {
      if (s.total == 0) continue;  // no mean to weigh; never written by us
      RecvStat& current = recv_[k];
      const uint64_t total = current.total + s.total;
      // Mean weighted by packet counts: 1 packet at 100 and 3 stored at 200 give (100 + 600) / 4 =
      // 175. It needs the old current.total, so that is replaced only afterwards.
      current.avg_cost = (current.total * current.avg_cost + s.total * s.avg_cost) / total;
      current.total = total;
    }
    for (const auto& [k, s] : recv_)
      out.push_back(json::array({KeyJson(k), {{"avg_cost", s.avg_cost}, {"total", s.total}}}));
  }
  RegWriteString(root_, key, kRecvValue, Utf8ToWide(out.dump()));
}

// Returns a copy made under the lock, which later recording does not change.
IpcQualityMonitor::SendTable IpcQualityMonitor::send_table() const {
  std::lock_guard<std::mutex> guard(lock_);
  return send_;
}

IpcQualityMonitor::RecvTable IpcQualityMonitor::recv_table() const {
  std::lock_guard<std::mutex> guard(lock_);
  return recv_;
}

}  // namespace ipc
