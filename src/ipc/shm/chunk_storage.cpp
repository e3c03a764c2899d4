/*
 * Lends out fixed-size chunks of shared memory for messages too large for a queue slot. A sender
 * gets one from take_storage, marked with a mask of the readers that owe a release; readers reach
 * it through find_storage and drop their bit with recycle_storage, while clear_message drops the
 * bits of readers that missed an overwritten slot. Whoever brings the mask to 0 puts the chunk
 * back on the pool's free list. That list is guarded by a spin lock in the shared header, the
 * masks by atomic operations alone.
 */
#include "ipc/shm/chunk_storage.h"

#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "ipc/shm/shm_diag.h"
#include "ipc/shm/shm_segment.h"
#include "ipc/shm/spin_lock.h"

namespace ipc::shm {
namespace {

// This process's mappings by chunk size. The mutex protects the map and prefix, not the pool
// contents, which other processes change too.
struct ChunkTable {
  std::shared_mutex lock;
  std::map<size_t, SegmentRecord*> pools;
  std::string prefix = "__CHUNK_INFO__";
};

// Never destroyed: detached handler threads may still release buffers while
// the process exits.
ChunkTable& Table() {
  static ChunkTable* table = new ChunkTable;
  return *table;
}

// How long a pool's lock may stay held before it is taken over: a program
// killed inside it never gives it back, and every sender of that chunk size
// would wait for ever. The lock guards a few stores only.
constexpr uint64_t kPoolLockPatienceMs = 500;

class PoolGuard {
 public:
  PoolGuard(ChunkPoolHeader* pool, size_t chunk_size)
      : guard_(&pool->lock, kPoolLockPatienceMs) {
    if (guard_.taken_over())
      DiagError("[chunk_storages] lock taken over: chunk_size = %zd\n",
                static_cast<ptrdiff_t>(chunk_size));
  }

 private:
  BoundedSpinGuard guard_;
};

// Chunks follow the header back to back, so id 2 with a chunk size of 1024 starts 2048 bytes after
// it. The id is not checked here; callers must have done so.
uint32_t* PendingWord(ChunkPoolHeader* pool, size_t chunk_size, int32_t id) {
  auto* base = reinterpret_cast<uint8_t*>(pool) + sizeof(ChunkPoolHeader);
  return reinterpret_cast<uint32_t*>(base + static_cast<size_t>(id) * chunk_size);
}

// Pushes onto the front of the list: with head 5, freeing 2 sets next[2] = 5 and head = 2. The
// chunk must not be on the list already, or the list would loop.
void PushFree(ChunkPoolHeader* pool, size_t chunk_size, int32_t id) {
  PoolGuard guard(pool, chunk_size);
  pool->next[id] = pool->head;
  pool->head = static_cast<uint8_t>(id);
}

// Takes the pending mask to (mask & keep); true when this call brought it to 0.
bool DropReaders(uint32_t* word, uint32_t keep) {
  auto pending = Atomic(*word);
  uint32_t p = pending.load(std::memory_order_acquire);
  for (unsigned k = 0;;) {
    // Another call already brought the mask to 0 and returns the chunk; reporting true again would
    // free it twice.
    if (p == 0) return false;
    const uint32_t next = p & keep;
    if (pending.compare_exchange_weak(p, next, std::memory_order_acq_rel)) return next == 0;
    Backoff(k);
  }
}

}  // namespace

// Affects pools acquired from now on; sizes already in the table keep their segment.
void SetChunkPoolPrefix(const std::string& prefix) {
  ChunkTable& table = Table();
  std::unique_lock<std::shared_mutex> exclusive(table.lock);
  table.prefix = prefix;
}

// Known pools are found under the shared lock. Otherwise the exclusive lock is taken and the
// record looked at again, since another thread may have filled it in between.
ChunkPoolHeader* chunk_storages(size_t chunk_size) {
  ChunkTable& table = Table();
  {
    std::shared_lock<std::shared_mutex> shared(table.lock);
    auto it = table.pools.find(chunk_size);
    if (it != table.pools.end() && it->second != nullptr && it->second->mem != nullptr)
      return it->second->size >= ChunkPoolBytes(chunk_size)
                 ? static_cast<ChunkPoolHeader*>(it->second->mem)
                 : nullptr;
  }
  std::unique_lock<std::shared_mutex> exclusive(table.lock);
  // A reference into the map, so a successful acquire is remembered, while a failed one leaves
  // null and the next call tries again.
  SegmentRecord*& record = table.pools[chunk_size];
  if (record == nullptr) {
    record = acquire(table.prefix + std::to_string(chunk_size), ChunkPoolBytes(chunk_size), true);
    if (record == nullptr) {
      DiagError("[chunk_storages] chunk_shm.id_info_.acquire failed: chunk_size = %zd\n",
                static_cast<ptrdiff_t>(chunk_size));
      return nullptr;
    }
  }
  size_t mapped = 0;
  void* mem = get_mem(record, &mapped);
  if (mem == nullptr) {
    DiagError("[chunk_storages] chunk_shm.id_info_.get failed: chunk_size = %zd\n",
              static_cast<ptrdiff_t>(chunk_size));
    return nullptr;
  }
  // A pool that a foreign process created smaller than this size needs is of no use.
  if (mapped < ChunkPoolBytes(chunk_size)) return nullptr;
  return static_cast<ChunkPoolHeader*>(mem);
}

// Failure shows in null bytes, not in the id, which is then 0 and looks valid.
TakenChunk take_storage(size_t size, uint32_t mask) {
  const size_t chunk_size = ChunkSizeFor(size);
  ChunkPoolHeader* pool = chunk_storages(chunk_size);
  if (pool == nullptr) return {};
  int32_t id = -1;
  {
    PoolGuard guard(pool, chunk_size);
    if (pool->prepared == 0) {
      static const uint8_t zero[34] = {};
      // The first user links 0 to 1, 1 to 2 and so on; the last entry holds kChunkCount, which
      // marks the end. A header with data in these bytes keeps its list.
      if (std::memcmp(pool, zero, sizeof(zero)) == 0) {
        for (size_t i = 0; i < kChunkCount; ++i) pool->next[i] = static_cast<uint8_t>(i + 1);
      }
      pool->prepared = 1;
    }
    if (pool->head < kChunkCount) {
      id = pool->head;
      pool->head = pool->next[id];
    }
  }
  if (id < 0) return {};
  // The chunk is off the list, so no lock is needed, but the mask must be in place before the
  // caller publishes the id to readers.
  Atomic(*PendingWord(pool, chunk_size, id)).store(mask, std::memory_order_release);
  return {id, reinterpret_cast<uint8_t*>(PendingWord(pool, chunk_size, id)) + kChunkHeader};
}

// The size selects the pool, so it must lead to the same chunk size as the one given to
// take_storage.
uint8_t* find_storage(int32_t id, size_t size) {
  if (id < 0 || id >= static_cast<int32_t>(kChunkCount)) {
    DiagError("[find_storage] id is invalid: id = %ld, size = %zd\n", static_cast<long>(id),
              static_cast<ptrdiff_t>(size));
    return nullptr;
  }
  const size_t chunk_size = ChunkSizeFor(size);
  ChunkPoolHeader* pool = chunk_storages(chunk_size);
  if (pool == nullptr) return nullptr;
  return reinterpret_cast<uint8_t*>(PendingWord(pool, chunk_size, id)) + kChunkHeader;
}

void recycle_storage(int32_t id, size_t size, uint32_t mask, uint32_t bit) {
  if (id < 0 || id >= static_cast<int32_t>(kChunkCount)) {
    DiagError("[recycle_storage] id is invalid: id = %ld, size = %zd\n", static_cast<long>(id),
              static_cast<ptrdiff_t>(size));
    return;
  }
  const size_t chunk_size = ChunkSizeFor(size);
  ChunkPoolHeader* pool = chunk_storages(chunk_size);
  if (pool == nullptr) return;
  // With mask 0110 and bit 0010 the kept readers are 0100: a pending 0111 becomes 0100, and the
  // chunk stays out until that last reader releases it.
  if (DropReaders(PendingWord(pool, chunk_size, id), mask & ~bit)) PushFree(pool, chunk_size, id);
}

void clear_message(const QueueSlot& slot, uint32_t unread_by) {
  if (slot.storage != 1) return;
  // Adding kSlotData back to remain gives the full message size, which selects the pool.
  const int32_t r_size = static_cast<int32_t>(kSlotData) + slot.remain;
  if (r_size <= 0) {
    DiagError("[clear_message] invalid msg size: %d\n", r_size);
    return;
  }
  int32_t id = 0;
  // A slot that refers to a chunk carries the chunk id in its first data bytes.
  std::memcpy(&id, slot.data, sizeof(id));
  if (id < 0 || id >= static_cast<int32_t>(kChunkCount)) {
    DiagError("[release_storage] id is invalid: id = %ld, size = %zd\n", static_cast<long>(id),
              static_cast<ptrdiff_t>(r_size));
    return;
  }
  if (unread_by == 0) return;  // every reader read it and gives it back itself
  const size_t chunk_size = ChunkSizeFor(static_cast<size_t>(r_size));
  ChunkPoolHeader* pool = chunk_storages(chunk_size);
  if (pool == nullptr) return;
  if (DropReaders(PendingWord(pool, chunk_size, id), ~unread_by)) PushFree(pool, chunk_size, id);
}

size_t free_chunks(size_t chunk_size) {
  ChunkPoolHeader* pool = chunk_storages(chunk_size);
  if (pool == nullptr) return 0;
  PoolGuard guard(pool, chunk_size);
  if (pool->prepared == 0) return kChunkCount;
  size_t n = 0;
  // The bound on n ends the walk even if the links form a loop.
  for (uint8_t i = pool->head; i < kChunkCount && n <= kChunkCount; i = pool->next[i]) ++n;
  return n;
}

}  // namespace ipc::shm
