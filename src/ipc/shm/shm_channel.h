#pragma once
// A named broadcast message ring in shared memory: many writers, up to 32
// readers, in any processes. Every reader connected when a message is written
// reads it. The segment names and layouts are shared with the installed client
// and the host applications.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ipc/shm/shm_buffer.h"
#include "ipc/shm/shm_layout.h"
#include "ipc/shm/shm_segment.h"
#include "ipc/shm/shm_waiter.h"

namespace ipc::shm {

// Points inside one fragment's write. A test program stops or ends its writer
// at one of them to play a writer that stalls or is killed half-way.
enum class WriteStep {
  kClaimed,  // the slot under the cursor is claimed; the cursor has not moved
  kCursorMoved,  // the cursor has moved on; the slot is not marked written yet
  kForceBegun,  // a forced write has moved the epoch on
  kForceClaimed,  // a forced write has claimed its slot; the epoch is not confirmed
};
using WriteStepHook = void (*)(WriteStep step);
// Called at each of those points of every write of this process; null: none.
void SetWriteStepHook(WriteStepHook hook);

// The most partial messages that one reading thread holds at once.
constexpr size_t kReceiveCacheEntries = 4096;

// Bytes and number of the partial messages that the calling thread holds (for
// inspection).
size_t ReceiveCacheBytes();
size_t ReceiveCacheEntries();

// The named parts that every channel object of a name shares besides its queue.
struct ConnectionInfo {
  std::string name;
  uint32_t sender_id = 0;
  ShmWaiter cc_waiter;  // connect
  ShmWaiter wt_waiter;  // write
  ShmWaiter rd_waiter;  // read
  ShmSegment acc;  // message-id counter
};

// Used by one thread at a time; a reader must be read on one thread (partial
// messages are reassembled per thread).
class ShmChannel {
 public:
  ShmChannel(const std::string& name, bool global);
  ~ShmChannel();
  ShmChannel(const ShmChannel&) = delete;
  ShmChannel& operator=(const ShmChannel&) = delete;

  // As a reader: takes a reader bit and reads from the current write cursor
  // on. As a writer: needs the queue only.
  bool connect(bool receiver);
  void disconnect();
  // Wakes a recv that waits now; it and every later recv of this object
  // return at once with nothing (a receiver being shut down).
  void stop_receiving();
  // Writes one message; timeout_ms 0 writes at once, overwriting the oldest
  // slot when a reader lags a whole lap behind.
  bool send(const void* data, size_t size, uint64_t timeout_ms);
  // The next complete message from another channel object, or an empty buffer
  // after one wait of timeout_ms without any write.
  ShmBuffer recv(uint64_t timeout_ms);

  const std::string& name() const { return info_.name; }
  bool global() const { return global_; }
  bool connected() const { return connected_; }
  uint32_t reader_bit() const { return reader_bit_; }
  uint32_t sender_id() const { return info_.sender_id; }
  ShmQueue* queue() const { return queue_; }

 private:
  struct Fragment {
    uint32_t msg_id;
    int32_t remain;
    const uint8_t* bytes;  // null for a chunk reference
    size_t length;
    int32_t chunk_id;
  };
  struct SlotCopy {
    uint32_t sender_id;
    uint32_t msg_id;
    int32_t remain;
    uint8_t storage;
    uint8_t padding[3];
    uint8_t data[kSlotData];
  };
  static_assert(sizeof(SlotCopy) == kSlotHeadAndData);

  // Follows one slot that another writer holds half-written, to give it a
  // bounded time before it is taken for abandoned.
  struct ClaimWatch {
    bool watching = false;
    uint32_t cursor = 0;
    uint64_t since = 0;
    // True while the slot of cur may still be finished by its writer.
    bool Patient(uint32_t cur);
    // Milliseconds of patience left for the watched slot.
    uint64_t Left() const;
  };
  // A claim of this writer whose slot still holds the message it replaces.
  struct OwnClaim {
    uint32_t cursor;
    uint64_t state;  // read_state as this writer set it
    uint32_t unread;  // readers that never read the old message
  };

  void Fill(QueueSlot& slot, const Fragment& f);
  // owed: null for a plain write; otherwise the write clears what it
  // overwrites, and owed the claim of a forced write it falls back from.
  bool Push(const Fragment& f, const OwnClaim* owed, ClaimWatch& watch);
  bool ForcePush(const Fragment& f, ClaimWatch& watch);
  bool WaitPush(const Fragment& f, uint64_t timeout_ms);
  bool Pop(SlotCopy& out);
  bool PassUnwritten(QueueSlot& slot, uint64_t commit);
  bool TakeOne(SlotCopy& out, uint64_t timeout_ms);

  bool global_;
  ConnectionInfo info_;
  ShmSegment queue_segment_;
  ShmQueue* queue_ = nullptr;
  uint32_t reader_bit_ = 0;
  uint32_t read_cursor_ = 0;
  ClaimWatch read_watch_;  // the slot under the read cursor, when half-written
  bool connected_ = false;
};

}  // namespace ipc::shm
