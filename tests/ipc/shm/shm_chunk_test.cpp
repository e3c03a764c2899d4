// Cases that count and hold the chunks of the 1024-byte pool. Every program on
// the machine shares the product's pools and takes and returns their chunks at
// any moment, so each process of these tests uses pools of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "diag_capture.h"
#include "ipc/shm/chunk_storage.h"
#include "ipc/shm/shm_channel.h"
#include "ipc/shm/spin_lock.h"
#include "support/test_support.h"

using namespace ipc::shm;
using testsupport::UniqueName;

namespace {

constexpr size_t kChunk = 1024;

const bool kOwnPools = [] {
  SetChunkPoolPrefix(UniqueName("chunks") + "_");
  return true;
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
