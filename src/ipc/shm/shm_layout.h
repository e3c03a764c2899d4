#pragma once
// Byte layouts of the shared segments of a channel. Peers map the same bytes,
// so every offset and width here is fixed; all words are little-endian.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ipc::shm {

constexpr size_t kSlotCount = 256;
constexpr size_t kSlotData = 64;

struct QueueSlot {
  uint32_t sender_id;
  uint32_t msg_id;
  int32_t remain;  // size - 64 x (fragment index + 1)
  uint8_t storage;  // 1: data holds the id of a chunk
  uint8_t padding[3];
  uint8_t data[kSlotData];
  uint64_t read_state;  // pending readers | change counter << 32 | epoch byte << 56
  uint64_t commit;  // ~cursor once written, next lap's cursor once read by all
};
static_assert(sizeof(QueueSlot) == 96);
static_assert(offsetof(QueueSlot, remain) == 8 && offsetof(QueueSlot, storage) == 12);
static_assert(offsetof(QueueSlot, data) == 16 && offsetof(QueueSlot, read_state) == 80);
static_assert(offsetof(QueueSlot, commit) == 88);

// The first 80 bytes of a slot: what a reader copies out.
constexpr size_t kSlotHeadAndData = offsetof(QueueSlot, read_state);

struct ShmQueue {
  uint32_t connections;  // one bit per connected reader
  uint32_t header_lock;
  uint8_t constructed;
  uint8_t reserved0[55];
  uint32_t write_cursor;
  uint8_t reserved1[60];
  uint64_t epoch;  // only its top byte changes
  uint8_t reserved2[56];
  QueueSlot slots[kSlotCount];
  uint8_t reserved3[64];
};
static_assert(sizeof(ShmQueue) == 24832);
static_assert(offsetof(ShmQueue, write_cursor) == 64 && offsetof(ShmQueue, epoch) == 128);
static_assert(offsetof(ShmQueue, slots) == 192);

constexpr size_t kQueueSize = sizeof(ShmQueue);
constexpr uint64_t kEpochMask = 0xFF00000000000000ull;
constexpr uint64_t kEpochStep = 1ull << 56;
constexpr uint64_t kCounterMask = 0x00FFFFFF00000000ull;
constexpr uint64_t kPendingMask = 0x00000000FFFFFFFFull;

constexpr size_t kChunkCount = 32;
constexpr size_t kChunkHeader = 8;  // pending-readers word and padding before the bytes

struct ChunkPoolHeader {
  uint8_t next[kChunkCount];
  uint8_t head;  // 32: none free
  uint8_t prepared;
  uint8_t padding[2];
  uint32_t lock;
};
static_assert(sizeof(ChunkPoolHeader) == 40 && offsetof(ChunkPoolHeader, lock) == 36);

// The pool for a message of `size` bytes: the smallest multiple of 1024 that
// holds the size and the chunk header.
inline size_t ChunkSizeFor(size_t size) { return ((size + 7) & ~size_t{1023}) + 1024; }
inline size_t ChunkPoolBytes(size_t chunk_size) {
  return sizeof(ChunkPoolHeader) + kChunkCount * chunk_size;
}

template <typename T>
std::atomic_ref<T> Atomic(T& word) {
  return std::atomic_ref<T>(word);
}

}  // namespace ipc::shm
