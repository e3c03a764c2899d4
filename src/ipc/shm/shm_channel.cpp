#include "ipc/shm/shm_channel.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

#include "ipc/shm/chunk_storage.h"
#include "ipc/shm/shm_diag.h"
#include "ipc/shm/spin_lock.h"

namespace ipc::shm {
namespace {

constexpr int kBusyTries = 32;
// How long a writer waits for another writer that claimed the slot under the
// cursor to move the cursor on. A writer killed (or frozen) between the two
// steps never does; its claim holds no message yet, so the slot is taken over.
constexpr uint64_t kClaimWaitMs = 500;
// The largest message a channel carries. A first fragment that announces
// more came from a foreign writer that is broken or hostile.
constexpr size_t kLargestMessage = size_t{4} << 20;
constexpr size_t kCacheTrimAbove = 1024;
constexpr uint32_t kCacheKeepDistance = 8192;
// The most that one reading thread holds of partial messages. Each may
// announce up to the largest message, and a writer that never sends the rest
// would otherwise make the reader commit that much for every id it uses.
constexpr size_t kCacheBytes = 4 * kLargestMessage;

// Partial messages being put together, per reading thread.
struct Partial {
  size_t filled = 0;
  ShmBuffer buffer;
};

struct PartialMap {
  std::unordered_map<uint32_t, Partial> partials;
  size_t bytes = 0;  // of all the partials' buffers

  auto erase(std::unordered_map<uint32_t, Partial>::iterator it) {
    bytes -= it->second.buffer.size();
    return partials.erase(it);
  }

  // Run before every new partial of msg_id, also one that only marks a
  // message to skip: a writer that never finishes its messages must not grow
  // the map without end. Once there are many, partials of ids far from the
  // new one go; at the most held, those farthest from it (the oldest).
  void MakeRoom(uint32_t msg_id) {
    const auto distance = [msg_id](uint32_t id) { return std::max(id, msg_id) - std::min(id, msg_id); };
    if (partials.size() > kCacheTrimAbove) {
      for (auto c = partials.begin(); c != partials.end();)
        c = distance(c->first) > kCacheKeepDistance ? erase(c) : std::next(c);
    }
    while (partials.size() >= kReceiveCacheEntries) {
      erase(std::max_element(partials.begin(), partials.end(), [&](const auto& a, const auto& b) {
        return distance(a.first) < distance(b.first);
      }));
    }
  }
};

// A plain pointer per thread: mingw runs the destructors of thread_local
// objects after their storage is gone, which corrupts the heap when a thread
// that received ends. The map goes when the thread gives up a reader place.
thread_local PartialMap* receive_cache = nullptr;

PartialMap& ReceiveCache() {
  if (receive_cache == nullptr) receive_cache = new PartialMap;
  return *receive_cache;
}

void DropReceiveCache() {
  delete receive_cache;
  receive_cache = nullptr;
}

std::atomic<WriteStepHook> write_step_hook{nullptr};

void Step(WriteStep step) {
  if (WriteStepHook hook = write_step_hook.load(std::memory_order_acquire)) hook(step);
}

// The process-wide sender-id counter lives in the namespace of the first
// channel the process opens.
uint32_t* SenderIdCounter(bool global) {
  static ShmSegment* counter = [global] {
    auto* segment = new ShmSegment(global);
    segment->acquire("__CA_CONN__", sizeof(uint32_t), global);
    return segment;
  }();
  return counter->valid() ? static_cast<uint32_t*>(counter->get()) : nullptr;
}

// A slot that was free for this cursor (never used, or consumed by the last
// lap) but shows pending readers has just been claimed by a writer that has
// not moved the cursor on yet. Taking that for a full ring would force a
// write and drop every reader.
bool ClaimInProgress(uint64_t commit, uint32_t cur) { return commit == cur || commit == 0; }

}  // namespace

void SetWriteStepHook(WriteStepHook hook) {
  write_step_hook.store(hook, std::memory_order_release);
}

size_t ReceiveCacheBytes() { return receive_cache != nullptr ? receive_cache->bytes : 0; }
size_t ReceiveCacheEntries() { return receive_cache != nullptr ? receive_cache->partials.size() : 0; }

bool ShmChannel::ClaimWatch::Patient(uint32_t cur) {
  const uint64_t now = ::GetTickCount64();
  if (!watching || cursor != cur) {
    watching = true;
    cursor = cur;
    since = now;
    return true;
  }
  return now - since < kClaimWaitMs;
}

uint64_t ShmChannel::ClaimWatch::Left() const {
  const uint64_t waited = ::GetTickCount64() - since;
  return waited < kClaimWaitMs ? kClaimWaitMs - waited : 0;
}

namespace {

uint64_t NextState(uint64_t old_state, uint64_t epoch, uint32_t readers) {
  const uint64_t counter = ((((old_state & kCounterMask) >> 32) + 1) & 0xFFFFFF) << 32;
  return (epoch & kEpochMask) | counter | readers;
}

// A slot that still holds a message of the last lap is marked read by all
// before it is claimed, as its last reader would have marked it: a writer
// that comes while the claim is in progress then sees a claim, not a ring
// that a reader keeps full. False when the slot changed meanwhile.
bool Retire(QueueSlot& slot, uint64_t commit, uint32_t cur) {
  return Atomic(slot.commit).compare_exchange_strong(commit, uint64_t{cur},
                                                     std::memory_order_acq_rel);
}

// What the slot of the read cursor rd holds while a writer has claimed it for
// rd and not marked it written: consumed by the last lap, never used, or (a
// writer that does not mark a slot before it claims it) the last lap's message.
bool HalfWritten(uint64_t commit, uint32_t rd) {
  return ClaimInProgress(commit, rd) || commit == ~uint64_t{static_cast<uint32_t>(rd - 256)};
}

}  // namespace

ShmChannel::ShmChannel(const std::string& name, bool global) : global_(global) {
  info_.name = name;
  if (uint32_t* ca = SenderIdCounter(global))
    info_.sender_id = Atomic(*ca).fetch_add(1, std::memory_order_relaxed);
  info_.cc_waiter.open("__CC_CONN__" + name, global);
  info_.wt_waiter.open("__WT_CONN__" + name, global);
  info_.rd_waiter.open("__RD_CONN__" + name, global);
  info_.acc.acquire("__AC_CONN__" + name, sizeof(uint32_t), global);

  if (queue_segment_.acquire("__QU_CONN__64__8__" + name, kQueueSize, global) &&
      queue_segment_.size() >= kQueueSize)
    queue_ = static_cast<ShmQueue*>(queue_segment_.get());
  if (queue_ != nullptr && Atomic(queue_->constructed).load(std::memory_order_acquire) == 0) {
    SpinGuard guard(&queue_->header_lock);
    if (Atomic(queue_->constructed).load(std::memory_order_acquire) == 0) {
      Atomic(queue_->connections).store(0);
      Atomic(queue_->constructed).store(1, std::memory_order_release);
    }
  }
}

ShmChannel::~ShmChannel() {
  disconnect();
  queue_ = nullptr;
  queue_segment_.release();
  info_.acc.release();
  info_.cc_waiter.close();
  info_.wt_waiter.close();
  info_.rd_waiter.close();
}

bool ShmChannel::connect(bool receiver) {
  if (!receiver) {
    if (reader_bit_ != 0) disconnect();
    connected_ = queue_ != nullptr;
    return connected_;
  }
  connected_ = false;
  if (queue_ == nullptr) return false;
  if (reader_bit_ == 0) {
    auto connections = Atomic(queue_->connections);
    uint32_t current = connections.load();
    for (unsigned k = 0;;) {
      const uint32_t next = current | (current + 1);
      if (next == current) return false;  // all 32 reader places are taken
      if (connections.compare_exchange_weak(current, next)) {
        reader_bit_ = next ^ current;
        break;
      }
      Backoff(k);
    }
    read_cursor_ = Atomic(queue_->write_cursor).load(std::memory_order_acquire);
  }
  info_.cc_waiter.broadcast();
  connected_ = true;
  return true;
}

void ShmChannel::stop_receiving() { info_.rd_waiter.quit(); }

void ShmChannel::disconnect() {
  const uint32_t bit = reader_bit_;
  if (queue_ != nullptr && bit != 0) {
    Atomic(queue_->connections).fetch_and(~bit);
    reader_bit_ = 0;
  }
  connected_ = false;
  info_.cc_waiter.quit();
  info_.wt_waiter.quit();
  info_.rd_waiter.quit();
  if (bit != 0) DropReceiveCache();
}

void ShmChannel::Fill(QueueSlot& slot, const Fragment& f) {
  slot.sender_id = info_.sender_id;
  slot.msg_id = f.msg_id;
  slot.remain = f.remain;
  slot.storage = f.bytes == nullptr || f.length == 0 ? 1 : 0;
  std::memset(slot.data, 0, kSlotData);
  if (slot.storage)
    std::memcpy(slot.data, &f.chunk_id, sizeof(f.chunk_id));
  else
    std::memcpy(slot.data, f.bytes, std::min(f.length, kSlotData));
}

bool ShmChannel::Push(const Fragment& f, const OwnClaim* owed, ClaimWatch& watch) {
  auto connections = Atomic(queue_->connections);
  auto cursor = Atomic(queue_->write_cursor);
  auto epoch = Atomic(queue_->epoch);
  uint64_t e = epoch.load(std::memory_order_acquire);
  OwnClaim own{};
  if (owed != nullptr) own = *owed;
  for (unsigned k = 0;;) {
    const uint32_t cc = connections.load(std::memory_order_acquire);
    if (cc == 0) return false;
    const uint32_t cur = cursor.load(std::memory_order_acquire);
    QueueSlot& slot = queue_->slots[cur % kSlotCount];
    auto state = Atomic(slot.read_state);
    uint64_t rs = state.load(std::memory_order_acquire);
    const uint32_t pending = static_cast<uint32_t>(rs & kPendingMask);
    const uint64_t commit = Atomic(slot.commit).load(std::memory_order_acquire);
    // Another writer took this cursor meanwhile: what we read of the slot is
    // its write, not a reader's backlog.
    if (cursor.load(std::memory_order_acquire) != cur) continue;
    const bool claim = ClaimInProgress(commit, cur);
    if ((pending & cc) != 0 && (rs & kEpochMask) == (e & kEpochMask)) {
      if (claim && watch.Patient(cur)) {
        Backoff(k);
        continue;
      }
      return false;
    }
    if (pending == 0 && !claim) return false;
    if (!claim && !Retire(slot, commit, cur)) {
      Backoff(k);
      continue;
    }
    const uint64_t claimed = NextState(rs, e, cc);
    if (!state.compare_exchange_weak(rs, claimed, std::memory_order_acq_rel)) {
      Backoff(k);
      continue;
    }
    // What the old message owes its readers: ours to clear when we replaced
    // our own claim, the displaced readers' when it was still a message, and
    // nothing when it was another writer's claim (consumed, or that writer's
    // to clear).
    uint32_t unread = 0;
    if (own.state != 0 && own.cursor == cur && rs == own.state)
      unread = own.unread;
    else if (!claim)
      unread = pending;
    own = {cur, claimed, unread};
    uint64_t seen = e;
    if (!epoch.compare_exchange_strong(seen, seen, std::memory_order_acq_rel)) {
      e = seen;
      Backoff(k);
      continue;
    }
    Step(WriteStep::kClaimed);
    // Another writer took this slot over, taking us for dead: try again.
    if (uint32_t expected = cur;
        !cursor.compare_exchange_strong(expected, cur + 1, std::memory_order_acq_rel)) {
      Backoff(k);
      continue;
    }
    Step(WriteStep::kCursorMoved);
    if (owed != nullptr) clear_message(slot, own.unread);
    Fill(slot, f);
    Atomic(slot.commit).store(~static_cast<uint64_t>(cur), std::memory_order_release);
    return true;
  }
}

bool ShmChannel::ForcePush(const Fragment& f, ClaimWatch& watch) {
  auto connections = Atomic(queue_->connections);
  auto cursor = Atomic(queue_->write_cursor);
  auto epoch = Atomic(queue_->epoch);
  uint64_t e = epoch.fetch_add(kEpochStep, std::memory_order_acq_rel) + kEpochStep;
  Step(WriteStep::kForceBegun);
  for (unsigned k = 0;;) {
    uint32_t cc = connections.load(std::memory_order_acquire);
    if (cc == 0) return false;
    const uint32_t cur = cursor.load(std::memory_order_acquire);
    QueueSlot& slot = queue_->slots[cur % kSlotCount];
    auto state = Atomic(slot.read_state);
    uint64_t rs = state.load(std::memory_order_acquire);
    const uint32_t pending = static_cast<uint32_t>(rs & kPendingMask);
    const uint64_t commit = Atomic(slot.commit).load(std::memory_order_acquire);
    if (cursor.load(std::memory_order_acquire) != cur) continue;
    const bool claim = ClaimInProgress(commit, cur);
    const bool claimed = (pending & cc) != 0 && claim;
    if (claimed && watch.Patient(cur)) {
      Backoff(k);
      continue;
    }
    // The readers of a claim that was never finished missed nothing: they
    // stay, and the slot's old content was consumed by all long ago.
    const uint32_t unread = claimed ? 0 : pending;
    if ((unread & cc) != 0) {
      DiagInfo("force_push: k = %u, cc = %u, rem_cc = %u\n", k, cc, unread);
      cc = connections.fetch_and(~unread, std::memory_order_acq_rel) & ~unread;
      if (cc == 0) return false;
    }
    if (!claim && !Retire(slot, commit, cur)) {
      Backoff(k);
      continue;
    }
    const uint64_t own_state = NextState(rs, e, cc);
    if (!state.compare_exchange_weak(rs, own_state, std::memory_order_acq_rel)) {
      Backoff(k);
      continue;
    }
    Step(WriteStep::kForceClaimed);
    uint64_t seen = e;
    if (epoch.compare_exchange_strong(seen, seen, std::memory_order_acq_rel)) {
      if (uint32_t expected = cur;
          !cursor.compare_exchange_strong(expected, cur + 1, std::memory_order_acq_rel)) {
        Backoff(k);
        continue;
      }
      Step(WriteStep::kCursorMoved);
      clear_message(slot, unread);
      Fill(slot, f);
      Atomic(slot.commit).store(~static_cast<uint64_t>(cur), std::memory_order_release);
      return true;
    }
    // Another forced write overtook ours: write as a plain writer, and clear
    // the old message only if it is still the one our claim replaced.
    const OwnClaim own{cur, own_state, unread};
    if (Push(f, &own, watch)) return true;
    e = epoch.fetch_add(kEpochStep, std::memory_order_acq_rel) + kEpochStep;
    Backoff(k);
  }
}

bool ShmChannel::WaitPush(const Fragment& f, uint64_t timeout_ms) {
  bool written = false;
  ClaimWatch watch;
  if (timeout_ms == 0) {
    written = Push(f, nullptr, watch);
  } else {
    for (int i = 0; i < kBusyTries && !written; ++i) {
      written = Push(f, nullptr, watch);
      if (!written) ::SwitchToThread();
    }
    if (!written) {
      const auto r =
          info_.wt_waiter.wait_until([&] { return Push(f, nullptr, watch); }, timeout_ms);
      // A quit waiter ends the wait, and the fragment counts as written.
      written = r != ShmWaiter::WaitResult::kTimeout;
    }
  }
  if (!written) {
    DiagInfo("force_push: msg_id = %zd, remain = %d, size = %zd\n",
             static_cast<ptrdiff_t>(f.msg_id), f.remain, static_cast<ptrdiff_t>(f.length));
    if (!ForcePush(f, watch)) return false;
  }
  info_.rd_waiter.broadcast();
  return true;
}

bool ShmChannel::send(const void* data, size_t size, uint64_t timeout_ms) {
  if (data == nullptr || size == 0) {
    DiagError("fail: send(%p, %zd)\n", data, static_cast<ptrdiff_t>(size));
    return false;
  }
  if (size > kLargestMessage) {
    DiagError("fail: send, message too large: size = %zd\n", static_cast<ptrdiff_t>(size));
    return false;
  }
  if (!queue_segment_.opened()) {
    DiagError("%s", "fail: send, queue_of(h) == nullptr\n");
    return false;
  }
  if (queue_ == nullptr) {
    DiagError("%s", "fail: send, queue_of(h)->elems() == nullptr\n");
    return false;
  }
  const uint32_t cc = Atomic(queue_->connections).load(std::memory_order_acquire);
  if (cc == 0) {
    DiagError("%s", "fail: send, there is no receiver on this connection.\n");
    return false;
  }
  if (!info_.acc.valid()) {
    DiagError("%s", "fail: send, info_of(h)->acc() == nullptr\n");
    return false;
  }
  const uint32_t msg_id =
      Atomic(*static_cast<uint32_t*>(info_.acc.get())).fetch_add(1, std::memory_order_relaxed);
  const auto* bytes = static_cast<const uint8_t*>(data);

  if (size > kSlotData) {
    const TakenChunk chunk = take_storage(size, cc);
    if (chunk.bytes != nullptr) {
      std::memcpy(chunk.bytes, bytes, size);
      const Fragment f{msg_id, static_cast<int32_t>(size - kSlotData), nullptr, 0, chunk.id};
      return WaitPush(f, timeout_ms);
    }
  }
  const size_t full = size / kSlotData;
  for (size_t i = 0; i < full; ++i) {
    const Fragment f{msg_id, static_cast<int32_t>(size - kSlotData - kSlotData * i),
                     bytes + kSlotData * i, kSlotData, 0};
    if (!WaitPush(f, timeout_ms)) return false;
  }
  if (const size_t rest = size % kSlotData; rest != 0) {
    const Fragment f{msg_id, static_cast<int32_t>(rest) - static_cast<int32_t>(kSlotData),
                     bytes + size - rest, rest, 0};
    if (!WaitPush(f, timeout_ms)) return false;
  }
  return true;
}

bool ShmChannel::Pop(SlotCopy& out) {
  for (;;) {
    QueueSlot& slot = queue_->slots[read_cursor_ % kSlotCount];
    auto commit = Atomic(slot.commit);
    const uint64_t seen_commit = commit.load(std::memory_order_acquire);
    if (seen_commit != ~static_cast<uint64_t>(read_cursor_)) {
      if (!PassUnwritten(slot, seen_commit)) return false;
      continue;
    }
    read_watch_.watching = false;
    auto state = Atomic(slot.read_state);
    const uint64_t seen_state = state.load(std::memory_order_acquire);
    std::memcpy(&out, &slot, sizeof(out));
    // A forced write drops a lagging reader before it takes the slot over, so a
    // reader that finds itself dropped cannot trust what it just copied.
    if ((Atomic(queue_->connections).load(std::memory_order_acquire) & reader_bit_) == 0)
      return false;
    const uint32_t next_cursor = read_cursor_ + 1;
    const uint64_t consumed = static_cast<uint32_t>(next_cursor + 255);
    uint64_t rs = seen_state;
    for (unsigned k = 0;;) {
      if (((rs ^ seen_state) & kEpochMask) != 0) return false;  // overwritten meanwhile
      if ((rs & kPendingMask) == 0) {
        commit.store(consumed, std::memory_order_release);
        break;
      }
      const uint64_t counter = ((((rs & kCounterMask) >> 32) + 1) & 0xFFFFFF) << 32;
      const uint64_t next = (rs & kEpochMask) | counter | ((rs & kPendingMask) & ~reader_bit_);
      if ((next & kPendingMask) == 0) commit.store(consumed, std::memory_order_release);
      if (state.compare_exchange_weak(rs, next, std::memory_order_acq_rel)) break;
      Backoff(k);
    }
    read_cursor_ = next_cursor;
    return true;
  }
}

// The cursor has moved past the slot under the read cursor, but the slot is
// not marked written. Its writer marks it moments later, unless it was killed
// in between: then nobody ever will, and the reader would wait on it for good
// and be dropped a lap later for leaving it unread. After the claim wait the
// slot is passed as read. True when the read cursor moved on.
bool ShmChannel::PassUnwritten(QueueSlot& slot, uint64_t commit) {
  const uint32_t rd = read_cursor_;
  const uint32_t cur = Atomic(queue_->write_cursor).load(std::memory_order_acquire);
  if (static_cast<int32_t>(cur - rd) <= 0) return false;  // nothing new
  if (!HalfWritten(commit, rd)) return false;
  if (read_watch_.Patient(rd)) return false;
  if ((Atomic(queue_->connections).load(std::memory_order_acquire) & reader_bit_) == 0)
    return false;
  auto state = Atomic(slot.read_state);
  uint64_t rs = state.load(std::memory_order_acquire);
  bool marked = false;
  for (unsigned k = 0; (rs & reader_bit_) != 0;) {
    const uint64_t counter = ((((rs & kCounterMask) >> 32) + 1) & 0xFFFFFF) << 32;
    const uint64_t next = (rs & kEpochMask) | counter | ((rs & kPendingMask) & ~reader_bit_);
    if ((next & kPendingMask) == 0 && !marked) {
      // The last one marks it consumed, unless its writer came back and
      // marked it written: then it is read as any other.
      uint64_t expected = commit;
      if (!Atomic(slot.commit).compare_exchange_strong(
              expected, static_cast<uint32_t>(rd + kSlotCount), std::memory_order_acq_rel))
        return expected == ~static_cast<uint64_t>(rd);
      marked = true;
    }
    if (state.compare_exchange_weak(rs, next, std::memory_order_acq_rel)) break;
    Backoff(k);
  }
  DiagInfo("fail: recv, slot never written, passed: cursor = %u\n", rd);
  read_watch_.watching = false;
  read_cursor_ = rd + 1;
  return true;
}

bool ShmChannel::TakeOne(SlotCopy& out, uint64_t timeout_ms) {
  if (timeout_ms == 0) return Pop(out);
  for (int i = 0; i < kBusyTries; ++i) {
    if (Pop(out)) return true;
    ::SwitchToThread();
  }
  // A half-written slot holds the reader up for what is left of the claim
  // wait, once; after that it is passed, or the wait is a full one.
  for (bool shortened = false;;) {
    const bool shorten = !shortened && read_watch_.watching;
    const uint64_t wait = shorten ? std::min(timeout_ms, read_watch_.Left() + 1) : timeout_ms;
    switch (info_.rd_waiter.wait_until([&] { return Pop(out); }, wait)) {
      case ShmWaiter::WaitResult::kReady:
        return true;
      case ShmWaiter::WaitResult::kQuit:
        return false;
      case ShmWaiter::WaitResult::kTimeout:
        if (!shorten || wait == timeout_ms) return false;
        shortened = true;
        break;
    }
  }
}

ShmBuffer ShmChannel::recv(uint64_t timeout_ms) {
  if (queue_ == nullptr) {
    DiagError("%s", "fail: recv, queue_of(h) == nullptr\n");
    return {};
  }
  if (reader_bit_ == 0) return {};
  PartialMap& cache = ReceiveCache();
  auto& partials = cache.partials;
  for (;;) {
    SlotCopy m;
    if (!TakeOne(m, timeout_ms)) return {};
    info_.wt_waiter.broadcast();
    if (info_.acc.valid() && m.sender_id == info_.sender_id) continue;
    const int32_t r_size = static_cast<int32_t>(kSlotData) + m.remain;
    if (r_size <= 0) {
      DiagError("fail: recv, r_size = %d\n", r_size);
      return {};
    }
    const size_t size = static_cast<size_t>(r_size);
    if (size > kLargestMessage) {
      DiagError("fail: recv, message too large: msg_id = %zd, size = %zd\n",
                static_cast<ptrdiff_t>(m.msg_id), static_cast<ptrdiff_t>(size));
      // The fragments that follow it go the same way (an entry without bytes).
      if (m.storage != 1 && m.remain > 0) {
        cache.MakeRoom(m.msg_id);
        partials.try_emplace(m.msg_id);
      }
      continue;
    }
    if (m.storage == 1) {
      int32_t id = 0;
      std::memcpy(&id, m.data, sizeof(id));
      if (uint8_t* bytes = find_storage(id, size)) {
        const uint32_t mask = Atomic(queue_->connections).load(std::memory_order_acquire);
        const uint32_t bit = reader_bit_;
        return ShmBuffer(bytes, size, [id, size, mask, bit] {
          recycle_storage(id, size, mask, bit);
        });
      }
      DiagInfo("fail: shm::handle for large message. msg_id: %zd, buf_id: %zd, size: %zd\n",
               static_cast<ptrdiff_t>(m.msg_id), static_cast<ptrdiff_t>(id),
               static_cast<ptrdiff_t>(size));
      continue;
    }
    auto it = partials.find(m.msg_id);
    if (it == partials.end()) {
      if (size <= kSlotData) {
        ShmBuffer out(size);
        std::memcpy(out.data(), m.data, size);
        return out;
      }
      cache.MakeRoom(m.msg_id);
      if (size > kCacheBytes - cache.bytes) {
        DiagError("fail: recv, receive cache full: msg_id = %zd, size = %zd, held = %zd\n",
                  static_cast<ptrdiff_t>(m.msg_id), static_cast<ptrdiff_t>(size),
                  static_cast<ptrdiff_t>(cache.bytes));
        partials.try_emplace(m.msg_id);  // its fragments go the same way
        continue;
      }
      Partial partial{kSlotData, ShmBuffer(size)};
      std::memcpy(partial.buffer.data(), m.data, kSlotData);
      partials.emplace(m.msg_id, std::move(partial));
      cache.bytes += size;
      continue;
    }
    Partial& partial = it->second;
    if (partial.buffer.empty()) {  // a message too large to take
      if (m.remain <= 0) cache.erase(it);
      continue;
    }
    const size_t room = partial.buffer.size() - partial.filled;
    if (m.remain <= 0) {
      const size_t n = std::min(size, room);
      std::memcpy(partial.buffer.data() + partial.filled, m.data, n);
      ShmBuffer out = std::move(partial.buffer);
      cache.bytes -= out.size();
      partials.erase(it);
      return out;
    }
    const size_t n = std::min(kSlotData, room);
    std::memcpy(partial.buffer.data() + partial.filled, m.data, n);
    partial.filled += n;
  }
}

}  // namespace ipc::shm
