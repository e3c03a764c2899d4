// Cases that count and hold the chunks of the 1024-byte pool. Every program on
// the machine shares the product's pools and takes and returns their chunks at
// any moment, so each process of these tests uses pools of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "diag_capture.h"
#include "support/peer_process.h"
#include "ipc/shm/chunk_storage.h"
#include "ipc/shm/shm_channel.h"
#include "ipc/shm/spin_lock.h"
#include "support/named_event.h"
#include "support/test_support.h"

using namespace ipc::shm;
using testsupport::UniqueName;
using testsupport::PeerProcess;

namespace {

constexpr size_t kChunk = 1024;

const std::string kPools = [] {
  const std::string prefix = UniqueName("chunks") + "_";
  SetChunkPoolPrefix(prefix);
  return prefix;
}();

std::string Text(const ShmBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// The free list of the pool, in order.
std::vector<int> FreeList() {
  ChunkPoolHeader* pool = chunk_storages(kChunk);
  std::vector<int> ids;
  if (pool == nullptr) return ids;
  SpinGuard guard(&pool->lock);
  for (uint8_t i = pool->head; i < kChunkCount && ids.size() <= 2 * kChunkCount;
       i = pool->next[i])
    ids.push_back(i);
  return ids;
}

bool NoDuplicates(const std::vector<int>& ids) {
  return std::set<int>(ids.begin(), ids.end()).size() == ids.size();
}

uint32_t PendingOf(int id) {
  auto* base = reinterpret_cast<uint8_t*>(chunk_storages(kChunk)) + sizeof(ChunkPoolHeader);
  return Atomic(*reinterpret_cast<uint32_t*>(base + id * kChunk)).load();
}

// Holds every free 1024-byte chunk for the length of a test.
class AllChunksTaken {
 public:
  AllChunksTaken() {
    for (TakenChunk c; (c = take_storage(100, 1u << 31)).bytes != nullptr;) ids_.push_back(c.id);
  }
  ~AllChunksTaken() {
    for (int id : ids_) recycle_storage(id, 100, 0, 1u << 31);
  }

 private:
  std::vector<int> ids_;
};

struct Channel {
  explicit Channel(const std::string& name) : reader(name, true), writer(name, true) {
    reader.connect(true);
    writer.connect(false);
  }
  const QueueSlot& Slot(uint32_t i) const { return reader.queue()->slots[i % kSlotCount]; }
  ShmChannel reader;
  ShmChannel writer;
};

}  // namespace

TEST(ShmChunks, ChunkSizeIsTheNextKibibyteAboveTheMessageAndItsHeader) {
  const std::pair<size_t, size_t> cases[] = {
      {1, 1024}, {65, 1024}, {1016, 1024}, {1017, 2048}, {2040, 2048}, {2041, 3072},
      {65536, 66560}};
  for (auto [size, chunk] : cases) EXPECT_EQ(ChunkSizeFor(size), chunk) << size;
}

TEST(ShmChunks, A65ByteMessageTravelsInOneChunkAnd64BytesInOneSlot) {
  Channel ch(UniqueName("chunk"));
  const std::string small(64, 's');
  ASSERT_TRUE(ch.writer.send(small.data(), small.size(), 0));
  EXPECT_EQ(ch.Slot(0).storage, 0u);
  EXPECT_EQ(ch.Slot(0).remain, 0);
  EXPECT_EQ(Text(ch.reader.recv(0)), small);

  const std::string large(65, 'L');
  ASSERT_TRUE(ch.writer.send(large.data(), large.size(), 0));
  const QueueSlot& slot = ch.Slot(1);
  EXPECT_EQ(slot.storage, 1u);
  EXPECT_EQ(slot.remain, 1);
  int32_t id = -1;
  std::memcpy(&id, slot.data, sizeof(id));
  ASSERT_GE(id, 0);
  ASSERT_LT(id, 32);
  EXPECT_EQ(ch.Slot(2).commit, 0u);  // one slot only
  EXPECT_EQ(PendingOf(id), ch.reader.reader_bit());
  {
    ShmBuffer got = ch.reader.recv(0);
    EXPECT_EQ(Text(got), large);
    EXPECT_EQ(got.data(), find_storage(id, 65));  // handed over without a copy
    auto free_now = FreeList();
    EXPECT_EQ(std::count(free_now.begin(), free_now.end(), id), 0);
  }
  auto free_after = FreeList();
  EXPECT_EQ(std::count(free_after.begin(), free_after.end(), id), 1);
  EXPECT_EQ(PendingOf(id), 0u);
}

TEST(ShmChunks, WithoutAFreeChunkLargeMessagesTravelInPieces) {
  AllChunksTaken hold;
  const std::pair<size_t, std::vector<int>> cases[] = {
      {200, {136, 72, 8, -56}}, {128, {64, 0}}, {65, {1, -63}}};
  Channel ch(UniqueName("pieces"));
  uint32_t cursor = 0;
  for (const auto& [size, remains] : cases) {
    std::string message(size, '\0');
    for (size_t i = 0; i < size; ++i) message[i] = static_cast<char>(i * 31 + 5);
    ASSERT_TRUE(ch.writer.send(message.data(), size, 0)) << size;
    const uint32_t msg_id = ch.Slot(cursor).msg_id;
    for (size_t i = 0; i < remains.size(); ++i) {
      const QueueSlot& slot = ch.Slot(cursor + i);
      EXPECT_EQ(slot.remain, remains[i]) << size << " fragment " << i;
      EXPECT_EQ(slot.storage, 0u);
      EXPECT_EQ(slot.msg_id, msg_id);
    }
    cursor += remains.size();
    EXPECT_EQ(ch.reader.queue()->write_cursor, cursor);
    ShmBuffer got = ch.reader.recv(0);
    EXPECT_EQ(Text(got), message) << size;
  }
}

// The chunk of an overwritten slot returns to the pool exactly once, whether
// the reader that read it lets go of it before or after the overwrite.
TEST(ShmChunks, AnOverwrittenChunkReturnsToThePoolOnce) {
  for (bool release_first : {true, false}) {
    DiagCapture diag;
    const std::string name = UniqueName("twice");
    ShmChannel active(name, true);
    ShmChannel idle(name, true);
    ShmChannel writer(name, true);
    ASSERT_TRUE(active.connect(true));
    ASSERT_TRUE(idle.connect(true));
    ASSERT_TRUE(writer.connect(false));
    const std::string large(100, 'c');
    ASSERT_TRUE(writer.send(large.data(), large.size(), 0));
    int32_t id = -1;
    std::memcpy(&id, active.queue()->slots[0].data, sizeof(id));
    ShmBuffer held = active.recv(0);
    ASSERT_EQ(Text(held), large);
    if (release_first) held.reset();
    for (int i = 1; i <= 256; ++i) {  // the last one overwrites slot 0
      ASSERT_TRUE(writer.send("x", 1, 0));
      ASSERT_EQ(Text(active.recv(0)), "x");
    }
    ASSERT_EQ(diag.Count("rem_cc = 2"), 1) << "the idle reader was dropped";
    held.reset();
    const auto free_list = FreeList();
    EXPECT_TRUE(NoDuplicates(free_list)) << release_first;
    EXPECT_EQ(std::count(free_list.begin(), free_list.end(), id), 1) << release_first;
    EXPECT_EQ(PendingOf(id), 0u);

    // Two new large messages get two different chunks.
    ShmChannel r2(UniqueName("twice-check"), true);
    ASSERT_TRUE(r2.connect(true));
    ShmChannel w2(r2.name(), true);
    ASSERT_TRUE(w2.connect(false));
    const std::string a(300, 'a'), b(300, 'b');
    ASSERT_TRUE(w2.send(a.data(), a.size(), 0));
    ASSERT_TRUE(w2.send(b.data(), b.size(), 0));
    ShmBuffer got_a = r2.recv(0);
    ShmBuffer got_b = r2.recv(0);
    EXPECT_EQ(Text(got_a), a);
    EXPECT_EQ(Text(got_b), b);
  }
}

// Two forced writes race for one slot, whose old message lies in a chunk that
// was given back long ago and now holds a newer message that a reader still
// has. The first, its epoch overtaken by the second, falls back to a normal
// write over its own claim: that chunk must stay taken.
TEST(ShmChunks, AForcedWriteThatFallsBackFreesNoChunkInUse) {
  DiagCapture diag;
  const std::string name = UniqueName("fallback");
  ShmChannel reader(name, true), writer(name, true);
  ASSERT_TRUE(reader.connect(true));
  ASSERT_TRUE(writer.connect(false));
  const std::string old_text(100, 'o'), held_text(100, 'h'), next_text(100, 'n');
  int32_t old_id = -1, held_id = -2;
  ASSERT_TRUE(writer.send(old_text.data(), old_text.size(), 0));
  std::memcpy(&old_id, reader.queue()->slots[0].data, sizeof(old_id));
  ASSERT_EQ(Text(reader.recv(0)), old_text);  // and given back
  ASSERT_TRUE(writer.send(held_text.data(), held_text.size(), 0));
  std::memcpy(&held_id, reader.queue()->slots[1].data, sizeof(held_id));
  ASSERT_EQ(held_id, old_id);  // the chunk given back last goes out first
  ShmBuffer held = reader.recv(0);
  ASSERT_EQ(Text(held), held_text);
  for (int i = 2; i < 256; ++i) {
    ASSERT_TRUE(writer.send("x", 1, 0)) << i;
    ASSERT_EQ(Text(reader.recv(0)), "x") << i;
  }

  // A writer of another program dies with slot 0 claimed: both writers wait
  // for it, then force their way in.
  PeerProcess dead(L"shm_peer.exe", "claim-and-die " + name);
  ASSERT_EQ(dead.Join(), 9);
  NamedEvent first_ready, first_go, second_ready, second_go;
  PeerProcess first(L"shm_peer.exe", "write-and-pause " + name + " " + kPools +
                                         " force-claimed " + first_ready.name() + " " +
                                         first_go.name() + " first");
  ASSERT_TRUE(first_ready.Wait());
  PeerProcess second(L"shm_peer.exe", "write-and-pause " + name + " " + kPools +
                                          " force-begun " + second_ready.name() + " " +
                                          second_go.name() + " second");
  ASSERT_TRUE(second_ready.Wait());
  first_go.Set();
  EXPECT_EQ(first.Join(), 0);
  second_go.Set();
  EXPECT_EQ(second.Join(), 0);
  EXPECT_EQ(reader.queue()->connections, reader.reader_bit());
  EXPECT_EQ(diag.Count("rem_cc"), 0);
  EXPECT_EQ(Text(reader.recv(0)), "first");
  EXPECT_EQ(Text(reader.recv(0)), "second");

  auto free_list = FreeList();
  EXPECT_EQ(std::count(free_list.begin(), free_list.end(), held_id), 0);
  ASSERT_TRUE(writer.send(next_text.data(), next_text.size(), 0));
  EXPECT_EQ(Text(reader.recv(0)), next_text);
  EXPECT_EQ(Text(held), held_text);
  held.reset();
  free_list = FreeList();
  EXPECT_TRUE(NoDuplicates(free_list));
  EXPECT_EQ(std::count(free_list.begin(), free_list.end(), held_id), 1);
}

// A program killed while it holds a pool's lock never gives it back: senders
// of that chunk size take the lock over after a while instead of hanging.
TEST(ShmChunks, AProgramKilledHoldingAPoolLockHoldsUpNoSender) {
  DiagCapture diag;
  ChunkPoolHeader* pool = chunk_storages(kChunk);  // kept mapped across the death
  ASSERT_NE(pool, nullptr);
  PeerProcess holder(L"shm_peer.exe", "pool-lock-and-die " + kPools + " {ready}");
  ASSERT_TRUE(holder.WaitReady());
  ASSERT_EQ(holder.Join(), 9);
  ASSERT_EQ(Atomic(pool->lock).load(), 1u);

  Channel ch(UniqueName("locked"));
  const std::string large(100, 'k');
  auto sent = std::async(std::launch::async,
                         [&] { return ch.writer.send(large.data(), large.size(), 0); });
  if (sent.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "send still waits for the dead program's pool lock\n");
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), 1);
  }
  EXPECT_TRUE(sent.get());
  EXPECT_EQ(ch.Slot(0).storage, 1u);  // in a chunk
  EXPECT_EQ(Text(ch.reader.recv(0)), large);
  EXPECT_EQ(Atomic(pool->lock).load(), 0u);
  EXPECT_EQ(diag.Count("error: [chunk_storages] lock taken over: chunk_size = 1024\n"), 1);
}
