// Channels between this process and shm_peer, a second process under the same
// wineserver.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "diag_capture.h"
#include "ipc/shm/shm_channel.h"
#include "platform/encoding.h"
#include "platform/scoped_handle.h"
#include "support/named_event.h"
#include "support/peer_process.h"
#include "support/test_support.h"

using namespace ipc::shm;
using testsupport::UniqueName;

namespace {

std::string Text(const ShmBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// shm_peer, until it exits; its exit code is kept.
class Peer : public testsupport::PeerProcess {
 public:
  explicit Peer(const std::string& args) : PeerProcess(L"shm_peer.exe", args) {}
};

}  // namespace

TEST(ShmCrossProcess, MessagesTravelBothWays) {
  const std::string to_peer = UniqueName("to-peer"), from_peer = UniqueName("from-peer");
  ShmChannel back(from_peer, true);
  ASSERT_TRUE(back.connect(true));
  Peer peer("echo " + to_peer + " " + from_peer + " {ready} 3");
  ASSERT_TRUE(peer.WaitReady());
  ShmChannel out(to_peer, true);
  ASSERT_TRUE(out.connect(false));
  for (size_t size : {10u, 500u, 70000u}) {
    std::string message(size, '\0');
    for (size_t i = 0; i < size; ++i) message[i] = static_cast<char>('A' + i % 23);
    ASSERT_TRUE(out.send(message.data(), size, 0)) << size;
    EXPECT_EQ(Text(back.recv(10000)), message) << size;
  }
  EXPECT_EQ(peer.Join(), 0);
}

TEST(ShmCrossProcess, APeerKilledHoldingTheReadLockLeavesItToTheSurvivor) {
  DiagCapture diag;
  const std::string name = UniqueName("abandon");
  ShmChannel reader(name, true);
  ASSERT_TRUE(reader.connect(true));
  Peer peer("lock-and-die " + name + " {ready}");
  ASSERT_TRUE(peer.WaitReady());
  EXPECT_EQ(peer.Join(), 9);

  std::thread writer_thread([&] {
    ShmChannel writer(name, true);
    writer.connect(false);
    ::Sleep(200);
    writer.send("after", 5, 0);
  });
  ShmBuffer got = reader.recv(10000);
  writer_thread.join();
  EXPECT_EQ(Text(got), "after");
  EXPECT_EQ(diag.Count("]: WAIT_ABANDONED, try again.\n"), 1);
}

TEST(ShmCrossProcess, ARestartedPeerTakesANewPlaceAndTheDeadOneIsDropped) {
  DiagCapture diag;
  const std::string name = UniqueName("restart"), from_peer = UniqueName("restart-back");
  ShmChannel out(name, true);  // keeps the channel alive across the peer's death
  ASSERT_TRUE(out.connect(false));
  Peer first("reader-die " + name + " {ready}");
  ASSERT_TRUE(first.WaitReady());
  EXPECT_EQ(first.Join(), 9);
  const uint32_t dead = out.queue()->connections;
  ASSERT_NE(dead, 0u);  // a killed reader keeps its place

  ShmChannel back(from_peer, true);
  ASSERT_TRUE(back.connect(true));
  Peer second("echo " + name + " " + from_peer + " {ready} 300");
  ASSERT_TRUE(second.WaitReady());
  const uint32_t both = out.queue()->connections;
  EXPECT_NE(both & ~dead, 0u);
  for (int i = 0; i < 300; ++i) {
    const std::string m = "m" + std::to_string(i);
    ASSERT_TRUE(out.send(m.data(), m.size(), 0)) << i;
    ASSERT_EQ(Text(back.recv(10000)), m) << i;
  }
  EXPECT_EQ(second.Join(), 0);
  EXPECT_EQ(diag.Count("rem_cc = " + std::to_string(dead) + "\n"), 1);
}

TEST(ShmCrossProcess, AFullChannelNeverBlocksTheWriter) {
  const std::string name = UniqueName("full");
  const std::string quit = UniqueName("quit");
  platform::ScopedHandle quit_event(::CreateEventA(nullptr, TRUE, FALSE, quit.c_str()));
  Peer peer("idle-reader " + name + " {ready} " + quit);
  ASSERT_TRUE(peer.WaitReady());
  ShmChannel out(name, true);
  ASSERT_TRUE(out.connect(false));
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(out.send("fill", 4, 0)) << i;
  // The lap is full: the only reader is dropped, nobody is left to write to.
  EXPECT_FALSE(out.send("more", 4, 0));
  EXPECT_FALSE(out.send("wait", 4, 200));
  ::SetEvent(quit_event.Get());
  EXPECT_EQ(peer.Join(), 0);
}

// A writer killed after it claimed the slot under the cursor, before it moved
// the cursor on, leaves a claim nobody finishes: the next send takes the slot
// over, every reader stays and reads on.
TEST(ShmCrossProcess, AWriterKilledBetweenClaimAndCursorHoldsUpNoSend) {
  DiagCapture diag;
  const std::string name = UniqueName("dead-claim");
  ShmChannel first(name, true), second(name, true);
  ASSERT_TRUE(first.connect(true));
  ASSERT_TRUE(second.connect(true));
  const uint32_t readers = first.reader_bit() | second.reader_bit();
  Peer peer("claim-and-die " + name);
  ASSERT_EQ(peer.Join(), 9);
  ASSERT_EQ(first.queue()->write_cursor, 0u);  // claimed, the cursor never moved
  ASSERT_EQ(first.queue()->slots[0].read_state & kPendingMask, readers);

  auto sends = std::async(std::launch::async, [&] {
    ShmChannel writer(name, true);
    writer.connect(false);
    return writer.send("after", 5, 0) && writer.send("again", 5, 0);
  });
  if (sends.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "send still waits for the dead writer's claim\n");
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), 1);
  }
  EXPECT_TRUE(sends.get());
  EXPECT_EQ(first.queue()->connections, readers);
  for (ShmChannel* reader : {&first, &second}) {
    EXPECT_EQ(Text(reader->recv(0)), "after");
    EXPECT_EQ(Text(reader->recv(0)), "again");
    EXPECT_TRUE(reader->recv(0).empty());
  }
  EXPECT_EQ(diag.Count("rem_cc"), 0);
}

// A writer killed after it moved the cursor on, before it marked its slot
// written, leaves a slot that nobody will ever fill: the readers pass it after
// a while and read on, and a lap later, when the slot comes round again,
// nobody is dropped.
TEST(ShmCrossProcess, AWriterKilledBeforeMarkingItsSlotHoldsUpNoReader) {
  DiagCapture diag;
  const std::string name = UniqueName("dead-write");
  ShmChannel first(name, true), second(name, true);
  ASSERT_TRUE(first.connect(true));
  ASSERT_TRUE(second.connect(true));
  const uint32_t readers = first.reader_bit() | second.reader_bit();
  Peer peer("write-and-die " + name + " cursor-moved");
  ASSERT_EQ(peer.Join(), 9);
  ASSERT_EQ(first.queue()->write_cursor, 1u);
  ASSERT_EQ(first.queue()->slots[0].commit, 0u);  // never marked written

  ShmChannel writer(name, true);
  ASSERT_TRUE(writer.connect(false));
  ASSERT_TRUE(writer.send("after", 5, 0));
  for (ShmChannel* reader : {&first, &second}) EXPECT_EQ(Text(reader->recv(10000)), "after");
  for (int i = 0; i < 300; ++i) {
    const std::string m = "m" + std::to_string(i);
    ASSERT_TRUE(writer.send(m.data(), m.size(), 0)) << i;
    for (ShmChannel* reader : {&first, &second}) ASSERT_EQ(Text(reader->recv(10000)), m) << i;
  }
  EXPECT_EQ(first.queue()->connections, readers);
  EXPECT_EQ(diag.Count("rem_cc"), 0);
}

// A slot whose message of the last lap only a reader that has left never read
// is free to write. A writer killed right after it claimed such a slot must
// not make the next writer take the claim for a full ring, whose forced write
// would drop every reader.
TEST(ShmCrossProcess, AWriterKilledClaimingASlotLeftByAGoneReaderDropsNobody) {
  DiagCapture diag;
  const std::string name = UniqueName("gone-claim");
  ShmChannel reader(name, true), gone(name, true), writer(name, true);
  ASSERT_TRUE(reader.connect(true));
  ASSERT_TRUE(gone.connect(true));
  ASSERT_TRUE(writer.connect(false));
  const uint32_t gone_bit = gone.reader_bit();
  ASSERT_TRUE(writer.send("first", 5, 0));
  ASSERT_EQ(Text(reader.recv(0)), "first");
  gone.disconnect();  // leaves slot 0 unread
  for (int i = 1; i < 256; ++i) {
    const std::string m = std::to_string(i);
    ASSERT_TRUE(writer.send(m.data(), m.size(), 0)) << i;
    ASSERT_EQ(Text(reader.recv(0)), m) << i;
  }
  ShmQueue* q = reader.queue();
  ASSERT_EQ(q->slots[0].read_state & kPendingMask, gone_bit);

  Peer peer("write-and-die " + name + " claimed");
  ASSERT_EQ(peer.Join(), 9);
  ASSERT_EQ(q->write_cursor, 256u);  // claimed, the cursor never moved
  ASSERT_EQ(q->slots[0].read_state & kPendingMask, reader.reader_bit());

  auto sent = std::async(std::launch::async, [&] { return writer.send("after", 5, 0); });
  if (sent.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "send still waits for the dead writer's claim\n");
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), 1);
  }
  EXPECT_TRUE(sent.get());
  EXPECT_EQ(q->connections, reader.reader_bit());
  EXPECT_EQ(Text(reader.recv(0)), "after");
  EXPECT_TRUE(reader.recv(0).empty());
  EXPECT_EQ(diag.Count("rem_cc"), 0);
}

// A forced write drops the reader that keeps the ring full and claims the
// slot. A writer that comes before it has moved the cursor on must see a
// claim there, not a ring still full, whose forced write would drop every
// reader that is left.
TEST(ShmCrossProcess, AForcedWritersClaimIsNoFullRingToTheNextWriter) {
  DiagCapture diag;
  const std::string name = UniqueName("forced-claim");
  ShmChannel reader(name, true), idle(name, true), writer(name, true);
  ASSERT_TRUE(reader.connect(true));
  ASSERT_TRUE(idle.connect(true));
  ASSERT_TRUE(writer.connect(false));
  for (int i = 0; i < 256; ++i) {
    const std::string m = std::to_string(i);
    ASSERT_TRUE(writer.send(m.data(), m.size(), 0)) << i;
    ASSERT_EQ(Text(reader.recv(0)), m) << i;
  }
  NamedEvent ready, go;
  Peer forcer("write-and-pause " + name + " __CHUNK_INFO__ force-claimed " + ready.name() + " " +
              go.name() + " forced");
  ASSERT_TRUE(ready.Wait());
  ASSERT_EQ(reader.queue()->connections, reader.reader_bit());  // the idle one is dropped
  ASSERT_EQ(reader.queue()->write_cursor, 256u);

  auto sent = std::async(std::launch::async, [&] { return writer.send("after", 5, 0); });
  if (sent.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "send still waits for the forced writer's claim\n");
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), 1);
  }
  EXPECT_TRUE(sent.get());
  go.Set();
  EXPECT_EQ(forcer.Join(), 0);
  EXPECT_EQ(reader.queue()->connections, reader.reader_bit());
  EXPECT_EQ(diag.Count("rem_cc"), 0);
  EXPECT_EQ(Text(reader.recv(0)), "after");
  EXPECT_EQ(Text(reader.recv(0)), "forced");
  EXPECT_TRUE(reader.recv(0).empty());
}
