/*
 * Checks the send and receive counts kept for each key and the JSON text they are saved as in the
 * registry. The Record methods gather the figures of one run in memory; the Save methods merge
 * them with the stored text and write the result back. An earlier run is therefore imitated either
 * by a second monitor on the same key or by text planted with Store. Tests that store anything
 * work under a TempRegKey of their own, so their values do not mix.
 */
#include <gtest/gtest.h>

#include "ipc/ipc_quality_monitor.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "support/test_support.h"

using namespace ipc;
using testsupport::TempRegKey;

namespace {

// Sender, target, message id; the saved JSON sorts its names and puts msg_id before to.
const IpcQualityMonitor::Key kKey{10008, 20001, 80001};

// The fallback text tells a value that is absent from one that is stored as an empty list.
std::string Stored(const TempRegKey& key, const wchar_t* name) {
  return WideToUtf8(RegReadString(key.root(), key.path(), name, L"<none>"));
}

// Returns void because ASSERT_TRUE leaves the function without a value.
void Store(const TempRegKey& key, const wchar_t* name, const std::string& text) {
  ASSERT_TRUE(RegWriteString(key.root(), key.path(), name, Utf8ToWide(text)));
}

}  // namespace

TEST(IpcQualityMonitor, SendCountsAddUpAcrossRuns) {
  TempRegKey key;
  for (int run = 1; run <= 2; ++run) {
    // A new monitor starts with empty counts, so only the registry carries the first run over: 1
    // of 3, then 2 of 6.
    IpcQualityMonitor monitor(key.root(), key.path());
    monitor.RecordSend(kKey, false);
    monitor.RecordSend(kKey, true);
    monitor.RecordSend(kKey, false);
    monitor.SaveSendStats();
    EXPECT_EQ(Stored(key, L"ipc_send_analysis"),
              "[[{\"from\":10008,\"msg_id\":80001,\"to\":20001},{\"success\":" +
                  std::to_string(run) + ",\"total\":" + std::to_string(3 * run) + "}]]");
  }
}

TEST(IpcQualityMonitor, ReceiveMeansAreWeightedByTheirTotals) {
  struct Case {
    const char* stored;
    uint64_t total, cost_each;
    uint64_t want_total, want_avg;
  };
  // First case: (100 * 2 + 300 * 2) / 4 = 200. An unweighted mean would give 200 too, but in the
  // second case it would give 2 instead of 3.
  const Case cases[] = {
      {R"({"avg_cost":100,"total":2})", 2, 300, 4, 200},
      {R"({"avg_cost":5,"total":2})", 1, 0, 3, 3},  // 10 / 3 truncated
  };
  for (const Case& c : cases) {
    TempRegKey key;
    Store(key, L"ipc_recv_analysis",
          std::string("[[{\"from\":10008,\"msg_id\":80001,\"to\":20001},") + c.stored + "]]");
    IpcQualityMonitor monitor(key.root(), key.path());
    for (uint64_t i = 0; i < c.total; ++i) monitor.RecordRecv(kKey, c.cost_each);
    monitor.SaveRecvStats();
    EXPECT_EQ(Stored(key, L"ipc_recv_analysis"),
              "[[{\"from\":10008,\"msg_id\":80001,\"to\":20001},{\"avg_cost\":" +
                  std::to_string(c.want_avg) + ",\"total\":" + std::to_string(c.want_total) +
                  "}]]");
  }
}

TEST(IpcQualityMonitor, RunningMeanClampsNegativeLatency) {
  IpcQualityMonitor monitor(HKEY_CURRENT_USER, L"unused");
  monitor.RecordRecv(kKey, 10);
  // (10 + 15) / 2 is 12.5, kept as 12.
  monitor.RecordRecv(kKey, 15);
  EXPECT_EQ(monitor.recv_table().at(kKey).total, 2u);
  EXPECT_EQ(monitor.recv_table().at(kKey).avg_cost, 12u);
  // Counts as a sample of 0, so the total still rises and the mean becomes 24 / 3 = 8.
  monitor.RecordRecv(kKey, -1000000);  // the sender's clock runs ahead
  EXPECT_EQ(monitor.recv_table().at(kKey).total, 3u);
  EXPECT_EQ(monitor.recv_table().at(kKey).avg_cost, 8u);
}

TEST(IpcQualityMonitor, UnreadableOrEmptyStoredValuesGiveWayToThisRun) {
  struct Case {
    const char* stored;  // null: nothing stored
    const char* want;
  };
  // Nothing is recorded in this test, so the wanted text shows exactly which stored entries
  // survive loading and saving.
  const Case cases[] = {
      {nullptr, "[]"},
      {"not json", "[]"},
      {R"({"a":1})", "[]"},
      {R"([[{"from":1,"to":2},{"avg_cost":1,"total":1}]])", "[]"},  // key without msg_id
      {R"([[{"from":1,"to":2,"msg_id":3}]])", "[]"},  // no value part
      // a stored total of 0 has no mean to weigh and is skipped
      {R"([[{"from":1,"msg_id":3,"to":2},{"avg_cost":7,"total":0}]])", "[]"},
      {R"([[{"from":1,"msg_id":3,"to":2},{"avg_cost":7,"total":1}],)"
       R"([{"from":1,"msg_id":3,"to":2},{"avg_cost":9,"total":5}]])",
       R"([[{"from":1,"msg_id":3,"to":2},{"avg_cost":7,"total":1}]])"},  // the first one counts
  };
  for (const Case& c : cases) {
    TempRegKey key;
    if (c.stored) Store(key, L"ipc_recv_analysis", c.stored);
    IpcQualityMonitor monitor(key.root(), key.path());
    monitor.SaveRecvStats();
    monitor.SaveSendStats();
    EXPECT_EQ(Stored(key, L"ipc_recv_analysis"), c.want) << (c.stored ? c.stored : "none");
    // Saving without any counts still writes an empty list instead of leaving the value absent.
    EXPECT_EQ(Stored(key, L"ipc_send_analysis"), "[]");
  }
}

TEST(IpcQualityMonitor, LoadingLeavesTheStoredValueInPlace) {
  TempRegKey key;
  const std::string stored = R"([[{"from":1,"msg_id":3,"to":2},{"success":1,"total":2}]])";
  Store(key, L"ipc_send_analysis", stored);
  IpcQualityMonitor monitor(key.root(), key.path());
  // Reads the registry only; the monitor has recorded nothing, so the single entry comes from the
  // stored text.
  const auto table = monitor.LoadSendStats();
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.begin()->second.total, 2u);
  EXPECT_EQ(Stored(key, L"ipc_send_analysis"), stored);
}

TEST(IpcQualityMonitor, KeyHashIsTheXorOfThreeFnv1aHashes) {
  // FNV-1a 64 of the four bytes 00 00 00 00 is 0x4d25767f9dce13f5; three equal
  // fields XOR to one of them.
  EXPECT_EQ(IpcQualityMonitor::KeyHash{}({0, 0, 0}), 0x4d25767f9dce13f5ull);
  // Two equal fields cancel out, so both keys hash to the hash of 1 alone. Different keys can thus
  // share a hash and must be told apart by comparing their fields.
  EXPECT_EQ(IpcQualityMonitor::KeyHash{}({1, 2, 2}), IpcQualityMonitor::KeyHash{}({1, 0, 0}));
}
