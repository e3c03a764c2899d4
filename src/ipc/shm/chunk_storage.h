#pragma once
// Pools of 32 chunks per chunk size, always in the Global namespace: a message
// above 64 bytes travels in one chunk while one is free. A chunk's first word
// holds the readers that still have to release it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ipc/shm/shm_layout.h"

namespace ipc::shm {

// The pools are named "__CHUNK_INFO__" and the chunk size. A test program
// that counts chunks names its own pools before its first message, as every
// program on the machine shares the pools of that name.
void SetChunkPoolPrefix(const std::string& prefix);

// The mapped pool of a chunk size, created or opened on first use and kept
// until the process ends; null when it cannot be had.
ChunkPoolHeader* chunk_storages(size_t chunk_size);

struct TakenChunk {
  int32_t id = 0;
  uint8_t* bytes = nullptr;  // null: no chunk free
};

// A free chunk for a message of size bytes, owed to the readers of mask.
TakenChunk take_storage(size_t size, uint32_t mask);
// The message bytes of chunk id for a message of size bytes; null when invalid.
uint8_t* find_storage(int32_t id, size_t size);
// A reader is done with the chunk: drops its bit and the readers no longer in
// mask. Whoever takes the pending mask to 0 gives the chunk back, once.
void recycle_storage(int32_t id, size_t size, uint32_t mask, uint32_t bit);
// A slot that refers to a chunk is being overwritten: the readers in
// unread_by never read it, so their bits go; the chunk returns when that takes
// the pending mask to 0.
void clear_message(const QueueSlot& slot, uint32_t unread_by);

// Number of free chunks of a size (for inspection).
size_t free_chunks(size_t chunk_size);

}  // namespace ipc::shm
