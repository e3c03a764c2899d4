// The endpoint of this process runs as Launcher; peers run as QuorvexVm. No
// other subsystem's tests use these two types, and the ipc_endpoint lock
// keeps these tests apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "collector.h"
#include "ipc/ipc_context.h"
#include "ipc/ipc_msg_handler.h"
#include "ipc/ipc_quality_monitor.h"
#include "ipc/ipc_querier.h"
#include "ipc/ipc_receiver.h"
#include "ipc/process_info.h"
#include "ipc/shm/shm_channel.h"
#include "support/folder_acl.h"
#include "support/peer_process.h"
#include "shm/foreign_writer.h"

using namespace ipc;
using nlohmann::json;

namespace {

using testsupport::PeerProcess;

constexpr ClientType kSelf = ClientType::Launcher;
constexpr ClientType kPeer = ClientType::QuorvexVm;

// Takes the sender type from the running endpoint, so it has to be called after Init to carry
// Launcher. The false leaves handle_self_ipc off: such a packet is dropped if it comes back to
// this process.
IpcPacketPtr Packet(ClientType to, int32_t msg_id, json data) {
  return std::make_shared<IpcPacket>(MakeSelfPacket(to, msg_id, std::move(data), false));
}

// A key that was never counted gives 0 instead of failing, so a refused send and an unknown key
// look alike here.
size_t SendTotal(const IpcQualityMonitor::Key& key) {
  const auto table = GetIpcContext().quality_monitor->send_table();
  const auto it = table.find(key);
  return it == table.end() ? 0 : it->second.total;
}

// The peer serving as QuorvexVm until the test ends.
class ServingPeer {
 public:
  // The command line uses the name of quit_, so quit_ must stay declared before peer_: members are
  // built in that order. 10017 is the number of QuorvexVm, and {ready} sits where the peer's serve
  // mode expects the name of its ready event.
  ServingPeer() : peer_(L"ipc_peer.exe", "serve 10017 {ready} " + quit_.name()) {}
  ~ServingPeer() {
    // Set before Join, because the peer waits up to 60 s for this event before it shuts down and
    // returns 0.
    quit_.Set();
    EXPECT_EQ(peer_.Join(), 0);
  }
  // The peer signals readiness only after its handlers are registered, so a test that sends
  // earlier could lose its packet or question.
  bool Ready() { return peer_.WaitReady(); }

 private:
  NamedEvent quit_;
  PeerProcess peer_;
};

// As long as a thread start may take on a loaded machine.
constexpr std::chrono::seconds kThreadStart{30};

// Whole milliseconds, rounded down, on the steady clock, which changes to the system time do not
// disturb.
int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               t)
      .count();
}

}  // namespace

// Send counts outlive Uninit, so the empty table expected here needs a process in which nothing
// has been sent yet.
TEST(IpcEndpoint, BeforeInitNothingIsSentOrAsked) {
  EXPECT_EQ(MakeSelfPacket(kPeer, 1, nullptr, false).from, ClientType::UNKNOWN);
  for (ClientType to : {kPeer, ClientType::Installer, ClientType::VezozIve}) {
    EXPECT_FALSE(SendPacket(Packet(to, 1, nullptr), true));
    EXPECT_FALSE(SendPacket(Packet(to, 1, nullptr)));
  }
  EXPECT_TRUE(GetIpcContext().quality_monitor->send_table().empty());
  // With no endpoint running the status is Stopped, not SendFailed or Timeout.
  EXPECT_EQ(IpcQuerier::QueryJson(kPeer, QueryId::StopDownload, {}, 100).status,
            QueryStatus::Stopped);
}

TEST(IpcEndpoint, LifecycleAndTargetsThatCannotBeReached) {
  Init(kSelf);
  Init(ClientType::Installer);  // a second start changes nothing
  EXPECT_EQ(GetIpcContext().own_type, kSelf);
  // The second argument selects the name in the Global namespace; without it the name has no
  // prefix.
  EXPECT_EQ(PresenceMutexName(kSelf, true), "Global\\quorvex_ipc_inited_Launcher");
  EXPECT_EQ(PresenceMutexName(ClientType::AppStore, false), "quorvex_ipc_inited_AppStore");
  // READ_CONTROL is needed to read the ACL below; SYNCHRONIZE alone would only allow waiting.
  platform::ScopedHandle presence(
      ::OpenMutexA(SYNCHRONIZE | READ_CONTROL, FALSE, "Global\\quorvex_ipc_inited_Launcher"));
  EXPECT_TRUE(presence.IsValid());
  // Whoever may open it may hold it after this process has gone, and so
  // pass for it: only the interactive user, SYSTEM and Administrators may.
  const testsupport::FileAcl acl = testsupport::ReadKernelObjectAcl(presence.Get());
  EXPECT_TRUE(testsupport::OnlyUserSystemAndAdministrators(acl, MUTEX_ALL_ACCESS))
      << testsupport::AclText(acl);
  // A named mutex exists as long as any handle to it is open. If this one stayed open, the
  // OpenMutexA after Uninit would still succeed.
  presence.Reset();

  // These values have no channel name of their own, so the send is refused whether uac is unset,
  // true or false.
  for (int32_t to : {0, 10007, 10012}) {
    for (std::optional<bool> uac : {std::optional<bool>{}, std::optional<bool>{true},
                                    std::optional<bool>{false}})
      EXPECT_FALSE(SendPacket(Packet(static_cast<ClientType>(to), 1, nullptr), uac)) << to;
  }
  // No AppStore runs: its presence mutex is missing in both namespaces.
  EXPECT_FALSE(IsClientAlive(ClientType::AppStore, true));
  EXPECT_TRUE(IsClientAlive(ClientType::Netbar, true));  // never looked for
  EXPECT_FALSE(SendPacket(Packet(ClientType::AppStore, 10003, {{"content", "x"}})));
  EXPECT_FALSE(SendPacket(Packet(ClientType::AppStore, 10003, {{"content", "x"}}), true));
  // A target refused for its missing name or presence mutex never reaches the channel and leaves
  // no entry, unlike the Netbar send that follows.
  EXPECT_TRUE(GetIpcContext().quality_monitor->send_table().empty());
  // Nobody listens on Netbar: the send is tried, fails in the channel and counts.
  EXPECT_FALSE(SendPacket(Packet(ClientType::Netbar, 7, nullptr)));
  const auto sends = GetIpcContext().quality_monitor->send_table();
  ASSERT_EQ(sends.size(), 1u);
  // The key's fields are sender type, target type and message id, here Launcher to Netbar with
  // message 7.
  EXPECT_EQ(sends.begin()->first, (IpcQualityMonitor::Key{10009, 70001, 7}));
  EXPECT_EQ(sends.begin()->second.total, 1u);
  EXPECT_EQ(sends.begin()->second.success, 0u);

  // The second call must do no harm.
  Uninit();
  Uninit();
  presence.Reset(::OpenMutexA(SYNCHRONIZE, FALSE, "Global\\quorvex_ipc_inited_Launcher"));
  EXPECT_FALSE(presence.IsValid());
  // After Uninit the send is refused before it is counted: the total stays at 1, and the table can
  // still be read.
  EXPECT_FALSE(SendPacket(Packet(ClientType::Netbar, 7, nullptr)));
  EXPECT_EQ(SendTotal({10009, 70001, 7}), 1u);
}

TEST(IpcEndpoint, PacketTextOnTheWireEndsWithItsNul) {
  // The test itself plays QuorvexVm and reads the raw bytes, with no receiver in between. It
  // connects before the send, which would fail without a reader.
  shm::ShmChannel raw("QuorvexVm", true);
  ASSERT_TRUE(raw.connect(true));
  Init(kSelf);
  // The keys are given as b, a but arrive as a, b, since the JSON object sorts them.
  auto packet = Packet(kPeer, 7001, {{"b", 2}, {"a", "é"}});
  // Copied now because the send changes this same packet through the shared pointer. The short
  // sleep moves the clock on, so that the new stamp is strictly greater.
  const uint64_t stamped = *packet->send_time_us;
  ::Sleep(2);
  ASSERT_TRUE(SendPacket(packet, true));
  EXPECT_GT(*packet->send_time_us, stamped);  // restamped by the send
  shm::ShmBuffer got = raw.recv(5000);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.data()[got.size() - 1], 0);
  const std::string text(reinterpret_cast<const char*>(got.data()), got.size() - 1);
  // Process id, time and unique id differ on every run and are filled in from their sources;
  // everything else is compared byte for byte.
  EXPECT_EQ(text, "{\"data\":{\"a\":\"é\",\"b\":2},\"from\":10009,\"from_process_id\":" +
                      std::to_string(::GetCurrentProcessId()) +
                      ",\"handle_self_ipc\":false,\"msg_id\":7001,\"send_time_us\":" +
                      std::to_string(*packet->send_time_us) +
                      ",\"to\":10017,\"to_process_id\":0,\"uac\":true,\"unique_id\":\"" +
                      *packet->unique_id + "\"}");
}

TEST(IpcDispatch, FiltersAndCountsOfReceivedText) {
  Init(kSelf);
  Collector got;
  ASSERT_TRUE(GetIpcContext().msg_handler->Register(
      {7002, [&](const IpcPacketPtr& p) { return got.Add(p); }}));
  const std::string me = std::to_string(::GetCurrentProcessId());
  struct Case {
    std::string text;
    bool parsed;
  };
  // The flag tells only whether the text could be parsed. Of the eight parsed cases, three are
  // dropped by the filter (other-type, other-pid, self) and one finds no handler, which leaves
  // four payloads for the collector.
  const Case cases[] = {
      {"not json", false},
      {R"({"from":10017,"to":10009,"msg_id":7002})", false},  // no data
      {R"({"from":10017,"to":10001,"msg_id":7002,"data":"other-type"})", true},
      {R"({"from":10017,"to":10009,"msg_id":7002,"data":"other-pid","to_process_id":1})", true},
      {R"({"from":10017,"to":10009,"msg_id":7002,"data":"any-pid","to_process_id":0})", true},
      {R"({"from":10017,"to":10009,"msg_id":7002,"data":"my-pid","to_process_id":)" + me + "}",
       true},
      {R"({"from":10009,"to":10009,"msg_id":7002,"data":"self","from_process_id":)" + me + "}",
       true},
      {R"({"from":10009,"to":10009,"msg_id":7002,"data":"self-wanted","handle_self_ipc":true,)"
       R"("from_process_id":)" + me + "}",
       true},
      {R"({"from":10017,"to":10009,"msg_id":7002,"data":"no-pids"})", true},
      {R"({"from":10017,"to":10009,"msg_id":7999,"data":"no-handler"})", true},
  };
  for (const Case& c : cases) EXPECT_EQ(HandleReceivedText(c.text), c.parsed) << c.text;
  // Waits for the four expected payloads, then a little longer and reads again, so that a payload
  // let through by mistake has time to show up.
  auto items = got.WaitFor(4);
  ::Sleep(200);
  items = got.Items();
  // Handlers run on several threads, so the order of arrival is not fixed.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"\"any-pid\"", "\"my-pid\"", "\"no-pids\"",
                                              "\"self-wanted\""}));
  uint64_t counted = 0;
  for (const auto& [key, stat] : GetIpcContext().quality_monitor->recv_table())
    counted += stat.total;
  EXPECT_EQ(counted, 8u);  // every parsed packet, dropped or not

  // Each step adds a mismatch while the earlier ones remain, which pins the order of the checks:
  // target type first, then target process, then the sender being this process.
  IpcPacket p;
  p.to = kSelf;
  p.from_process_id = ::GetCurrentProcessId();
  EXPECT_EQ(FilterReason(p), "Skip self ipc message.");
  p.to_process_id = 1;
  EXPECT_EQ(FilterReason(p), "Target pid not matched.");
  p.to = ClientType::AppStore;
  EXPECT_EQ(FilterReason(p), "Target client not matched.");
}

TEST(IpcDispatch, FirstHandlerStaysAndHandlersRunSideBySide) {
  Init(kSelf);
  std::atomic<int> inside{0};
  std::atomic<int> overlapped{0};
  auto& handlers = *GetIpcContext().msg_handler;
  // Each call waits until both are inside; the counter is never lowered. Run one after the other,
  // the first would time out with inside at 1 and add 0, the second would add 1, and the total
  // would be 1 instead of 2.
  ASSERT_TRUE(handlers.Register({7004, [&](const IpcPacketPtr&) {
                                   ++inside;
                                   testsupport::WaitUntil([&] { return inside >= 2; }, kThreadStart);
                                   overlapped += inside >= 2;
                                   return true;
                                 }}));
  // The second registration for the same id must be refused; if this handler ran, -100 would spoil
  // the count.
  EXPECT_FALSE(handlers.Register({7004, [&](const IpcPacketPtr&) {
                                    overlapped = -100;
                                    return true;
                                  }}));
  const std::string text = R"({"from":10017,"to":10009,"msg_id":7004,"data":0})";
  // Both calls must return without waiting for the handler, or the two could never overlap.
  HandleReceivedText(text);
  HandleReceivedText(text);
  // Once overlapped is 2, both handlers have finished with the locals they capture by reference.
  testsupport::WaitUntil([&] { return overlapped >= 2; }, kThreadStart);
  EXPECT_EQ(overlapped, 2);
}

TEST(IpcDispatch, AResponseChannelMakesAPacketAQuery) {
  Init(kSelf);
  Collector messages;
  std::atomic<int> questions{0};
  GetIpcContext().msg_handler->Register(
      {7002, [&](const IpcPacketPtr& p) { return messages.Add(p); }});
  GetIpcContext().query_responser->Register({7150, [&](const json& data) {
                                               ++questions;
                                               return data;
                                             }});
  // Message 7002 has a handler, but the filled response_channel sends the packet to the query
  // responser, where query_id 7150 picks the function.
  HandleReceivedText(
      R"({"from":10017,"to":10009,"msg_id":7002,"data":{"query_id":7150,"data":1},)"
      R"("response_channel":"nobody-listens"})");
  // An empty response_channel counts as none, so this one goes to the message handler.
  HandleReceivedText(
      R"({"from":10017,"to":10009,"msg_id":7002,"data":"plain","response_channel":""})");
  // The exact match also shows that the question did not reach the message handler. Payloads are
  // collected as JSON text, hence the inner quotes.
  EXPECT_EQ(messages.WaitFor(1), std::vector<std::string>{"\"plain\""});
  testsupport::WaitUntil([&] { return questions > 0; }, kThreadStart);
  EXPECT_EQ(questions, 1);
}

// A broken or hostile writer on this process's own channel announces messages
// of nearly 2 GiB: the receiver takes none of them and handles what follows.
TEST(IpcDispatch, MessagesTooLargeToTakeLeaveTheReceiverListening) {
  Init(kSelf);
  Collector got;
  ASSERT_TRUE(GetIpcContext().msg_handler->Register(
      {7002, [&](const IpcPacketPtr& p) { return got.Add(p); }}));
  // Opens the queue that this process's own receiver reads, to write into it directly.
  shm::ShmChannel own(ClientTypeToName(kSelf), IsProcessElevated());
  ASSERT_NE(own.queue(), nullptr);
  // 0x7FFFFF00 is 256 bytes short of 2 GiB, while only the single byte "{" is supplied.
  for (uint32_t i = 0; i < 16; ++i)
    foreign::Write(own.queue(), (1u << 30) + i, 0x7FFFFF00, 0, "{", 1);
  // Sent to this very process, so handle_self_ipc must be true or the filter would drop it.
  ASSERT_TRUE(SendPacket(std::make_shared<IpcPacket>(MakeSelfPacket(kSelf, 7002, "after", true))));
  EXPECT_EQ(got.WaitFor(1), std::vector<std::string>{"\"after\""});
}

TEST(IpcCrossProcess, PacketsTravelBothWays) {
  Init(kSelf);
  Collector echoes;
  GetIpcContext().msg_handler->Register(
      {7002, [&](const IpcPacketPtr& p) { return echoes.Add(p); }});
  ServingPeer peer;
  ASSERT_TRUE(peer.Ready());
  // A long payload beside a short one; both must come back unchanged.
  const std::string big(5000, 'z');
  ASSERT_TRUE(SendPacket(Packet(kPeer, 7001, {{"token", "one"}})));
  ASSERT_TRUE(SendPacket(Packet(kPeer, 7001, {{"token", big}})));
  auto items = echoes.WaitFor(2);
  // The two echoes may arrive in either order; sorted, "one" comes before the run of z.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"{\"token\":\"one\"}",
                                              "{\"token\":\"" + big + "\"}"}));
}

TEST(IpcCrossProcess, ReceiverKeepsOnlyPacketsForThisProcess) {
  Init(kSelf);
  Collector got;
  GetIpcContext().msg_handler->Register({7002, [&](const IpcPacketPtr& p) { return got.Add(p); }});
  NamedEvent done;
  // The peer sends 7002 to type 10009 three times: to process 1, to process 0, which means any,
  // and to this one.
  PeerProcess peer(L"ipc_peer.exe",
                   "filters 10009 " + std::to_string(::GetCurrentProcessId()) + " " + done.name());
  ASSERT_TRUE(done.Wait());
  // The peer signals done even when a send failed; its exit code, 2 in that case, tells the
  // difference.
  EXPECT_EQ(peer.Join(), 0);
  // As above, the extra sleep gives the packet for process 1 time to appear if it were let
  // through.
  got.WaitFor(2);
  ::Sleep(200);
  auto items = got.Items();
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"\"any-pid\"", "\"my-pid\""}));
}

TEST(IpcQuery, AnswersArriveEachOnItsOwnChannel) {
  Init(kSelf);
  ServingPeer peer;
  ASSERT_TRUE(peer.Ready());
  // All three questions are out before any answer is read. The first two share an id and differ
  // only in n, so swapped answers would be noticed.
  auto first = IpcQuerier::Query<json>(kPeer, static_cast<QueryId>(7101), json{{"n", 1}}, 5000);
  auto second = IpcQuerier::Query<json>(kPeer, static_cast<QueryId>(7101), json{{"n", 2}}, 5000);
  auto empty = IpcQuerier::Query<json>(kPeer, static_cast<QueryId>(7102), json(nullptr), 5000);
  const auto a = first.get();
  const auto b = second.get();
  const auto e = empty.get();
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ((*a)["echo"], json({{"n", 1}}));
  EXPECT_EQ((*b)["echo"], json({{"n", 2}}));
  // A different process id proves that the peer answered, not this process.
  EXPECT_NE((*a)["pid"], ::GetCurrentProcessId());
  ASSERT_TRUE(e.has_value());  // an empty answer is still an answer
  EXPECT_EQ(*e, json::object());
}

TEST(IpcQuery, UnansweredQueryTimesOutAndAnAbsentTargetFailsAtOnce) {
  Init(kSelf);
  ServingPeer peer;
  ASSERT_TRUE(peer.Ready());
  auto start = std::chrono::steady_clock::now();
  // The peer has no responser for 7199, so the question is delivered but no answer comes.
  EXPECT_EQ(IpcQuerier::QueryJson(kPeer, static_cast<QueryId>(7199), {}, 500).status,
            QueryStatus::Timeout);
  // The lower bound shows that the query waited its full time instead of giving up early.
  EXPECT_GE(MsSince(start), 500);

  start = std::chrono::steady_clock::now();
  EXPECT_EQ(IpcQuerier::QueryJson(ClientType::Netbar, QueryId::StopDownload, {}, 10000).status,
            QueryStatus::SendFailed);
  EXPECT_LT(MsSince(start), 5000);  // not after the time-out
  // The typed form reports failure as an empty optional, without the status.
  auto absent = IpcQuerier::Query<json>(ClientType::Netbar, QueryId::StopDownload, 1, 10000);
  EXPECT_FALSE(absent.get().has_value());
}

TEST(IpcQuery, OwnQueriesAreNotAnsweredByThisProcess) {
  Init(kSelf);
  // A responser is registered here, so the time-out comes from the question being dropped as this
  // process's own, not from a missing answerer.
  GetIpcContext().query_responser->Register({7101, [](const json&) { return json(1); }});
  EXPECT_EQ(IpcQuerier::QueryJson(kSelf, static_cast<QueryId>(7101), {}, 300).status,
            QueryStatus::Timeout);
}

TEST(IpcQuery, UninitStopsARunningQuery) {
  shm::ShmChannel raw("QuorvexVm", true);  // takes the question, never answers
  ASSERT_TRUE(raw.connect(true));
  Init(kSelf);
  // QueryJson blocks until it has a result, so it runs on a thread of its own while this one calls
  // Uninit.
  auto pending = std::async(std::launch::async, [] {
    return IpcQuerier::QueryJson(kPeer, static_cast<QueryId>(7101), {}, 20000).status;
  });
  // Taking the question off the channel proves that the query has been sent and is waiting, so
  // Uninit meets it in that state.
  ASSERT_FALSE(raw.recv(5000).empty());
  Uninit();
  EXPECT_EQ(pending.get(), QueryStatus::Stopped);
}

TEST(IpcEndpoint, ATypeWithoutANameHasNoReceiver) {
  // This type maps to the channel name UNKNOWN. Init still creates the receiver object, but starts
  // no task and connects to nothing.
  Init(ClientType::UNKNOWN_10007);
  ASSERT_TRUE(GetIpcContext().receiver);
  EXPECT_FALSE(GetIpcContext().receiver->task().valid());
  EXPECT_FALSE(GetIpcContext().receiver->connected());
  Uninit();
}
