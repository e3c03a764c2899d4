// A peer saves its statistics under the product key of the user hive at the
// end of each run; the totals add up across runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ipc/shm/shm_channel.h"
#include "support/peer_process.h"
#include "platform/client_paths.h"
#include "platform/registry.h"

namespace {

using testsupport::PeerProcess;

std::wstring ProductKey() {
  ClientPaths::Instance().Init(L"Quorvex");
  return ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
}

void DeleteValue(const wchar_t* name) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, ProductKey().c_str(), 0, KEY_ALL_ACCESS, &key) ==
      ERROR_SUCCESS) {
    ::RegDeleteValueW(key, name);
    ::RegCloseKey(key);
  }
}

std::string Stored(const wchar_t* name) {
  return WideToUtf8(RegReadString(HKEY_CURRENT_USER, ProductKey(), name, L"<none>"));
}

// One run of the peer as FerrunHeadless (10014): three sends of 80001 to
// FerrunCrashNotifyHelper (10013), the last one to a reader of ours, and two
// packets to itself. No other test uses these two types.
void RunPeer() {
  NamedEvent need_reader, reader_ready;
  PeerProcess peer(L"ipc_peer.exe", "stats-run " + need_reader.name() + " " + reader_ready.name());
  ASSERT_TRUE(need_reader.Wait(60000)) << "peer ended with " << peer.Join();
  ipc::shm::ShmChannel reader("FerrunCrashNotifyHelper", true);
  ASSERT_TRUE(reader.connect(true));
  reader_ready.Set();
  EXPECT_FALSE(reader.recv(30000).empty());
  EXPECT_EQ(peer.Join(), 0);
}

}  // namespace

TEST(IpcStatistics, SavedTotalsAddUpAcrossRuns) {
  DeleteValue(L"ipc_send_analysis");
  DeleteValue(L"ipc_recv_analysis");
  for (int run = 1; run <= 2; ++run) {
    RunPeer();
    const std::string n = std::to_string(run);
    const std::string sends = Stored(L"ipc_send_analysis");
    EXPECT_NE(sends.find("[{\"from\":10014,\"msg_id\":80001,\"to\":10013},{\"success\":" + n +
                         ",\"total\":" + std::to_string(3 * run) + "}]"),
              std::string::npos)
        << sends;
    EXPECT_NE(sends.find("[{\"from\":10014,\"msg_id\":7003,\"to\":10014},{\"success\":" +
                         std::to_string(2 * run) + ",\"total\":" + std::to_string(2 * run) +
                         "}]"),
              std::string::npos)
        << sends;
    const auto received = nlohmann::json::parse(Stored(L"ipc_recv_analysis"));
    ASSERT_TRUE(received.is_array());
    ASSERT_EQ(received.size(), 1u) << received.dump();
    EXPECT_EQ(received[0][0], nlohmann::json({{"from", 10014}, {"msg_id", 7003}, {"to", 10014}}));
    EXPECT_EQ(received[0][1]["total"], 2 * run);
  }
  DeleteValue(L"ipc_send_analysis");
  DeleteValue(L"ipc_recv_analysis");
}
