#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "diag_capture.h"
#include "foreign_writer.h"
#include "ipc/shm/shm_channel.h"
#include "platform/scoped_handle.h"
#include "support/test_support.h"

using namespace ipc::shm;
using testsupport::UniqueName;

namespace {

std::string Text(const ShmBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// A view of a named segment mapped without the channel code, as a peer would.
class RawView {
 public:
  explicit RawView(const std::string& segment) {
    handle_.Reset(::OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE,
                                     ToSystemName("Global\\__IPC_SHM__" + segment).c_str()));
    if (handle_) view_.Reset(::MapViewOfFile(handle_.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  }
  bool ok() const { return view_.IsValid(); }
  template <typename T>
  T At(size_t offset) const {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(view_.Get()) + offset, sizeof(T));
    return value;
  }
  const uint8_t* Bytes(size_t offset) const {
    return static_cast<const uint8_t*>(view_.Get()) + offset;
  }

 private:
  platform::ScopedHandle handle_;
  platform::ScopedMappedView view_;
};

}  // namespace

TEST(ShmChannel, QueueBytesAfterASendAndARead) {
  const std::string name = UniqueName("layout");
  ShmChannel reader(name, true);
  ShmChannel writer(name, true);
  ASSERT_TRUE(reader.connect(true));
  ASSERT_TRUE(writer.connect(false));
  RawView q("__QU_CONN__64__8__" + name);
  RawView acc("__AC_CONN__" + name);
  ASSERT_TRUE(q.ok());
  ASSERT_TRUE(acc.ok());
  EXPECT_EQ(q.At<uint32_t>(0), 1u);  // connections: the first reader bit
  EXPECT_EQ(q.At<uint32_t>(4), 0u);  // header lock free
  EXPECT_EQ(q.At<uint8_t>(8), 1u);  // constructed

  ASSERT_TRUE(writer.send("hello", 5, 0));
  EXPECT_EQ(q.At<uint32_t>(64), 1u);  // write cursor
  EXPECT_EQ(q.At<uint64_t>(128), 0u);  // epoch
  EXPECT_EQ(q.At<uint32_t>(192 + 0), writer.sender_id());
  EXPECT_EQ(q.At<uint32_t>(192 + 4), 0u);  // first message id of the name
  EXPECT_EQ(q.At<int32_t>(192 + 8), -59);  // remain: 5 - 64
  EXPECT_EQ(q.At<uint8_t>(192 + 12), 0u);  // storage
  EXPECT_EQ(std::memcmp(q.Bytes(192 + 16), "hello", 5), 0);
  for (size_t i = 5; i < 64; ++i) ASSERT_EQ(q.At<uint8_t>(192 + 16 + i), 0u) << i;
  EXPECT_EQ(q.At<uint64_t>(192 + 80), (1ull << 32) | 1u);  // one change, reader 1 pending
  EXPECT_EQ(q.At<uint64_t>(192 + 88), ~0ull);  // commit = ~cursor 0
  EXPECT_EQ(acc.At<uint32_t>(0), 1u);
  EXPECT_EQ(q.At<uint64_t>(192 + 96 + 88), 0u);  // the next slot was never used

  ShmBuffer got = reader.recv(0);
  EXPECT_EQ(Text(got), "hello");
  EXPECT_EQ(q.At<uint64_t>(192 + 80), 2ull << 32);  // two changes, nobody pending
  EXPECT_EQ(q.At<uint64_t>(192 + 88), 256u);  // consumed: the next lap's cursor
  EXPECT_TRUE(reader.recv(0).empty());
}

TEST(ShmChannel, MessagesOfEverySizeArriveWhole) {
  const std::string name = UniqueName("sizes");
  ShmChannel reader(name, true);
  ShmChannel writer(name, true);
  ASSERT_TRUE(reader.connect(true));
  ASSERT_TRUE(writer.connect(false));
  for (size_t size : {1u, 63u, 64u, 65u, 128u, 200u, 1016u, 1017u, 5000u, 65536u}) {
    std::string message(size, '\0');
    for (size_t i = 0; i < size; ++i) message[i] = static_cast<char>('a' + (i * 7 + size) % 26);
    ASSERT_TRUE(writer.send(message.data(), message.size(), 0)) << size;
    ShmBuffer got = reader.recv(1000);
    ASSERT_EQ(got.size(), size);
    EXPECT_EQ(Text(got), message) << size;
  }
}

TEST(ShmChannel, SendFailsWithoutAReaderOrData) {
  DiagCapture diag;
  const std::string name = UniqueName("noreader");
  ShmChannel writer(name, true);
  ASSERT_TRUE(writer.connect(false));
  EXPECT_FALSE(writer.send("x", 1, 0));
  EXPECT_EQ(diag.Count("error: fail: send, there is no receiver on this connection.\n"), 1);
  EXPECT_FALSE(writer.send(nullptr, 1, 0));
  EXPECT_FALSE(writer.send("x", 0, 0));
  EXPECT_EQ(diag.Count("error: fail: send("), 2);
}

TEST(ShmChannel, ThirtyThirdReaderFailsUntilAPlaceIsFreed) {
  const std::string name = UniqueName("readers");
  std::vector<std::unique_ptr<ShmChannel>> readers;
  uint32_t bits = 0;
  for (int i = 0; i < 32; ++i) {
    readers.push_back(std::make_unique<ShmChannel>(name, true));
    ASSERT_TRUE(readers.back()->connect(true)) << i;
    bits |= readers.back()->reader_bit();
  }
  EXPECT_EQ(bits, 0xFFFFFFFFu);
  ShmChannel extra(name, true);
  EXPECT_FALSE(extra.connect(true));
  EXPECT_EQ(extra.reader_bit(), 0u);
  EXPECT_TRUE(extra.recv(1000).empty());  // without a place it does not wait

  const uint32_t freed = readers[7]->reader_bit();
  readers[7]->disconnect();
  EXPECT_TRUE(extra.connect(true));
  EXPECT_EQ(extra.reader_bit(), freed);
}

TEST(ShmChannel, ReadersSeeOnlyWhatOthersWroteAfterTheyConnected) {
  const std::string name = UniqueName("late");
  ShmChannel early(name, true);
  ShmChannel both(name, true);  // writes and reads on one object
  ASSERT_TRUE(early.connect(true));
  ASSERT_TRUE(both.connect(true));
  ShmChannel writer(name, true);
  ASSERT_TRUE(writer.connect(false));
  ASSERT_TRUE(writer.send("first", 5, 0));
  ShmChannel late(name, true);
  ASSERT_TRUE(late.connect(true));
  ASSERT_TRUE(both.send("own", 3, 0));
  ASSERT_TRUE(writer.send("second", 6, 0));

  EXPECT_EQ(Text(early.recv(0)), "first");
  EXPECT_EQ(Text(early.recv(0)), "own");
  EXPECT_EQ(Text(early.recv(0)), "second");
  EXPECT_EQ(Text(both.recv(0)), "first");
  EXPECT_EQ(Text(both.recv(0)), "second");  // its own message is skipped
  EXPECT_EQ(Text(late.recv(0)), "own");
  EXPECT_EQ(Text(late.recv(0)), "second");
  EXPECT_TRUE(late.recv(0).empty());
}

TEST(ShmChannel, ALaggingReaderIsDroppedAfterAFullLap) {
  DiagCapture diag;
  const std::string name = UniqueName("lap");
  ShmChannel active(name, true);
  ShmChannel idle(name, true);
  ShmChannel writer(name, true);
  ASSERT_TRUE(active.connect(true));
  ASSERT_TRUE(idle.connect(true));
  ASSERT_TRUE(writer.connect(false));
  for (int i = 0; i < 256; ++i) {
    const std::string m = std::to_string(i);
    ASSERT_TRUE(writer.send(m.data(), m.size(), 0));
    ASSERT_EQ(Text(active.recv(0)), m);
  }
  EXPECT_EQ(diag.Count("force_push"), 0);
  EXPECT_EQ(active.queue()->connections, active.reader_bit() | idle.reader_bit());

  // The 257th write finds the idle reader's first unread slot.
  ASSERT_TRUE(writer.send("257", 3, 0));
  EXPECT_EQ(diag.Count("info: force_push: msg_id = 256, remain = -61, size = 3\n"), 1);
  EXPECT_EQ(diag.Count("info: force_push: k = 0, cc = 3, rem_cc = 2\n"), 1);
  EXPECT_EQ(active.queue()->connections, active.reader_bit());
  EXPECT_EQ(Text(active.recv(0)), "257");
  ASSERT_TRUE(writer.send("258", 3, 0));
  EXPECT_EQ(Text(active.recv(0)), "258");
  EXPECT_TRUE(idle.recv(0).empty());
  EXPECT_TRUE(idle.recv(50).empty());
}

TEST(ShmChannel, TimedReceiveEndsEmptyOrWithTheNextWrite) {
  const std::string name = UniqueName("timed");
  ShmChannel reader(name, true);
  ASSERT_TRUE(reader.connect(true));
  EXPECT_TRUE(reader.recv(30).empty());

  std::thread writer_thread([&] {
    ShmChannel writer(name, true);
    writer.connect(false);
    ::Sleep(100);
    writer.send("late", 4, 0);
  });
  ShmBuffer got = reader.recv(10000);
  writer_thread.join();
  EXPECT_EQ(Text(got), "late");
}

// Writers that race for one slot must not take each other's claim for a full
// ring: that forced write would drop every reader.
TEST(ShmChannel, RacingWritersKeepTheReaders) {
  DiagCapture diag;
  const std::string name = UniqueName("race");
  ShmChannel reader(name, true);
  ASSERT_TRUE(reader.connect(true));
  constexpr int kThreads = 4, kEach = 60;  // fewer than the 256 slots: never full
  for (int round = 0; round < 10; ++round) {
    std::atomic<int> ready{0};
    std::atomic<int> sent{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&, t] {
        ShmChannel writer(name, true);
        writer.connect(false);
        ++ready;
        while (ready.load() < kThreads) {
        }
        for (int i = 0; i < kEach; ++i) {
          const std::string m = std::to_string(t * 1000 + i);
          sent += writer.send(m.data(), m.size(), 0);
        }
      });
    }
    for (auto& w : writers) w.join();
    ASSERT_EQ(sent, kThreads * kEach) << "round " << round;
    // A writer that stalls between its claim and the cursor's move has its
    // slot taken over (a forced write) and writes again: no reader is dropped
    // for that, and every message arrives once, whole.
    std::multiset<std::string> expected, received;
    for (int t = 0; t < kThreads; ++t)
      for (int i = 0; i < kEach; ++i) expected.insert(std::to_string(t * 1000 + i));
    for (ShmBuffer b; !(b = reader.recv(0)).empty();) received.insert(Text(b));
    ASSERT_EQ(received, expected) << "round " << round;
    ASSERT_EQ(diag.Count("rem_cc"), 0) << "round " << round;
    ASSERT_EQ(reader.queue()->connections, reader.reader_bit()) << "round " << round;
  }
}

// Partial messages stay in the reading thread's cache at their full size
// until their last fragment. What one thread holds of them is bounded in
// total: a message that would pass the bound is skipped with its fragments,
// as one above the single-message bound is.
TEST(ShmChannel, PartialMessagesHoldABoundedNumberOfBytes) {
  DiagCapture diag;
  const std::string name = UniqueName("cache");
  ShmChannel reader(name, true);
  ShmChannel writer(name, true);
  ASSERT_TRUE(reader.connect(true));
  ASSERT_TRUE(writer.connect(false));
  constexpr size_t kLargest = size_t{4} << 20;
  constexpr int32_t kFirst = static_cast<int32_t>(kLargest) - 64;
  const uint8_t bytes[64] = {'p'};
  const uint32_t id = 1u << 30;  // far from the writer's own ids
  for (uint32_t i = 0; i < 5; ++i) {
    foreign::Write(reader.queue(), id + i, kFirst, 0, bytes, sizeof(bytes));
    ASSERT_TRUE(reader.recv(0).empty()) << i;
  }
  EXPECT_EQ(ReceiveCacheBytes(), 4 * kLargest);
  EXPECT_EQ(diag.Count("error: fail: recv, receive cache full: msg_id = " +
                       std::to_string(id + 4) + ", size = " + std::to_string(kLargest)),
            1);
  foreign::Write(reader.queue(), id + 4, -60, 0, "skip", 4);  // its last fragment
  EXPECT_TRUE(reader.recv(0).empty());

  // A held message that ends gives its bytes back, and the next one fits.
  foreign::Write(reader.queue(), id, -60, 0, "tail", 4);
  ShmBuffer done = reader.recv(0);
  ASSERT_EQ(done.size(), kLargest);
  EXPECT_EQ(std::memcmp(done.data() + 64, "tail", 4), 0);
  EXPECT_EQ(ReceiveCacheBytes(), 3 * kLargest);
  foreign::Write(reader.queue(), id + 5, kFirst, 0, bytes, sizeof(bytes));
  EXPECT_TRUE(reader.recv(0).empty());
  EXPECT_EQ(ReceiveCacheBytes(), 4 * kLargest);
  EXPECT_EQ(diag.Count("receive cache full"), 1);
  ASSERT_TRUE(writer.send("next", 4, 0));
  EXPECT_EQ(Text(reader.recv(0)), "next");
}

// A writer of another program can open a partial message under every id it
// likes and never finish one: announcing more than a channel carries, more
// than the bytes left to hold, or a few bytes each. The reading thread keeps
// a bounded number of them all the same, and the newest stay.
TEST(ShmChannel, PartialMessagesHoldABoundedNumberOfEntries) {
  DiagCapture diag;
  constexpr size_t kLargest = size_t{4} << 20;
  const struct {
    const char* what;
    int32_t remain;  // of each first fragment
    int held;  // partials of the largest size written first
  } cases[] = {
      {"too large to take", static_cast<int32_t>(kLargest) - 63, 0},
      {"beyond the bytes left", static_cast<int32_t>(kLargest) - 64, 4},
      {"small", 64, 0},
  };
  const uint8_t bytes[64] = {'p'};
  for (const auto& c : cases) {
    const std::string name = UniqueName("entries");
    ShmChannel reader(name, true);
    ShmChannel writer(name, true);
    ASSERT_TRUE(reader.connect(true));
    ASSERT_TRUE(writer.connect(false));
    uint32_t id = 1u << 30;  // far from the writer's own ids
    for (int i = 0; i < c.held; ++i) {
      foreign::Write(reader.queue(), id++, static_cast<int32_t>(kLargest) - 64, 0, bytes, sizeof(bytes));
      ASSERT_TRUE(reader.recv(0).empty());
    }
    for (size_t i = 0; i < kReceiveCacheEntries + 500; ++i) {
      foreign::Write(reader.queue(), id++, c.remain, 0, bytes, sizeof(bytes));
      ASSERT_TRUE(reader.recv(0).empty()) << c.what << " " << i;
    }
    EXPECT_LE(ReceiveCacheEntries(), kReceiveCacheEntries) << c.what;
    if (c.remain == 64) {  // the newest partial still completes
      foreign::Write(reader.queue(), id - 1, -60, 0, "tail", 4);
      ShmBuffer done = reader.recv(0);
      ASSERT_EQ(done.size(), 128u) << c.what;
      EXPECT_EQ(std::memcmp(done.data() + 64, "tail", 4), 0);
    }
    ASSERT_TRUE(writer.send("next", 4, 0));
    EXPECT_EQ(Text(reader.recv(0)), "next") << c.what;
  }
}

// Another program's writer may announce any size in a fragment's remain
// field. One that announces more than a channel carries is skipped with its
// fragments, not allocated; the reader goes on with the next message.
TEST(ShmChannel, AForeignMessageTooLargeToTakeIsSkipped) {
  const std::string name = UniqueName("huge");
  ShmChannel reader(name, true);
  ShmChannel writer(name, true);
  ASSERT_TRUE(reader.connect(true));
  ASSERT_TRUE(writer.connect(false));
  constexpr int32_t kHuge = 0x7FFFFF00;
  const int32_t chunk_id = 0;
  struct Fragment {
    int32_t remain;
    uint8_t storage;
  };
  const struct {
    const char* what;
    std::vector<Fragment> fragments;
  } cases[] = {
      {"fragments", {{kHuge, 0}, {kHuge - 64, 0}, {-60, 0}}},
      {"a chunk", {{kHuge, 1}}},
      {"just above the largest", {{(4 << 20) - 63, 0}, {-63, 0}}},
  };
  uint32_t msg_id = 1u << 30;  // far from the writer's own ids
  for (const auto& c : cases) {
    DiagCapture diag;
    for (const Fragment& f : c.fragments)
      foreign::Write(reader.queue(), msg_id, f.remain, f.storage, f.storage ? &chunk_id : nullptr,
                     f.storage ? sizeof(chunk_id) : 0);
    ++msg_id;
    ASSERT_TRUE(writer.send("next", 4, 0)) << c.what;
    ShmBuffer got = reader.recv(0);
    EXPECT_EQ(Text(got), "next") << c.what << ": " << got.size() << " bytes";
    EXPECT_TRUE(reader.recv(0).empty()) << c.what;
    EXPECT_GE(diag.Count("error: fail: recv, message too large"), 1) << c.what;
  }

  // The largest message still travels whole; one byte more is refused.
  const std::string largest(4 << 20, 'q');
  ASSERT_TRUE(writer.send(largest.data(), largest.size(), 0));
  EXPECT_EQ(reader.recv(0).size(), largest.size());
  DiagCapture diag;
  const std::string above(largest.size() + 1, 'q');
  EXPECT_FALSE(writer.send(above.data(), above.size(), 0));
  EXPECT_EQ(diag.Count("error: fail: send, message too large: size = 4194305\n"), 1);
}
