#pragma once
// Writes into a channel's queue the way another program's writer does, one
// step at a time, so tests can stop a writer half-way or write fragments that
// this channel code never would.
#include <cstring>

#include "ipc/shm/shm_layout.h"

namespace foreign {

// Step one of a write: claims the slot under the cursor for every connected
// reader (the cursor does not move yet). Returns the claimed cursor.
inline uint32_t Claim(ipc::shm::ShmQueue* q) {
  using namespace ipc::shm;
  const uint64_t epoch = Atomic(q->epoch).load() & kEpochMask;
  for (;;) {
    const uint32_t cur = Atomic(q->write_cursor).load();
    auto state = Atomic(q->slots[cur % kSlotCount].read_state);
    uint64_t rs = state.load();
    const uint64_t counter = ((((rs & kCounterMask) >> 32) + 1) & 0xFFFFFF) << 32;
    if (state.compare_exchange_strong(rs, epoch | counter | Atomic(q->connections).load()))
      return cur;
  }
}

// A whole write of one fragment with the given header and payload.
inline void Write(ipc::shm::ShmQueue* q, uint32_t msg_id, int32_t remain, uint8_t storage,
                  const void* data, size_t length) {
  using namespace ipc::shm;
  const uint32_t cur = Claim(q);
  Atomic(q->write_cursor).store(cur + 1);
  QueueSlot& slot = q->slots[cur % kSlotCount];
  slot.sender_id = 0xF0F0F0F0u;  // no channel object of this process
  slot.msg_id = msg_id;
  slot.remain = remain;
  slot.storage = storage;
  std::memset(slot.data, 0, kSlotData);
  std::memcpy(slot.data, data, length < kSlotData ? length : kSlotData);
  Atomic(slot.commit).store(~static_cast<uint64_t>(cur));
}

}  // namespace foreign
