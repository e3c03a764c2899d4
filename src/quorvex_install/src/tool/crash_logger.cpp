/*
 * Records exceptions in a fixed table of slots on the faulting thread and leaves the logging to a
 * background thread. ExceptionHandler fills one slot through Enqueue and sets an event;
 * RecordMover wakes on it, or after 200 ms, and MoveRecords empties the ready slots into
 * InstallLogger. Each slot's atomic state says which side may touch it, so the handler needs no
 * lock. StopCrashHandler has to run while the logger still takes lines.
 */
#include "tool/crash_logger.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/install_logger.h"

namespace {

constexpr char kPrefix[] = "Crash!!!, exception code: ";
constexpr char kAddress[] = ", exception address: 0x";
// A stack overflow leaves a few pages for the handler; its code part is
// written as it stands instead of being formatted.
constexpr char kStackOverflowPrefix[] = "Crash!!!, exception code: 3221225725, exception address: 0x";

// A slot goes from free to writing to ready and back to free. The writer owns it while writing,
// the mover while ready.
enum SlotState : int { kFree = 0, kWriting = 1, kReady = 2 };

// The fields other than state are plain: the writer stores kReady after filling them and the mover
// loads state before reading them, which makes them visible across threads.
struct Slot {
  std::atomic<int> state{kFree};
  uint64_t sequence = 0;
  uint32_t thread_id = 0;
  FILETIME time{};
  // The longest record has 26 + 10 + 23 + 16 = 75 characters and a terminator, so it is not cut
  // here.
  char text[112] = {};
};

constexpr size_t kSlots = 256;
std::array<Slot, kSlots> g_slots;
std::atomic<uint64_t> g_next_sequence{0};
std::atomic<uint64_t> g_dropped{0};
const DWORD g_reentry_tls = ::TlsAlloc();
// Null until RecordMover starts; Enqueue checks for that.
HANDLE g_wake = nullptr;

// Stops one short of size, which leaves room for the terminator that the caller writes.
size_t Append(char* out, size_t at, size_t size, const char* text) {
  while (*text && at + 1 < size) out[at++] = *text++;
  return at;
}

// Digits come out lowest first and are copied backwards: 120 is collected as 0, 2, 1. The do loop
// makes zero print as "0".
size_t AppendDecimal(char* out, size_t at, size_t size, uint32_t value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (n && at + 1 < size) out[at++] = digits[--n];
  return at;
}

size_t AppendHex(char* out, size_t at, size_t size, uint64_t value) {
  char digits[17];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value);
  while (n && at + 1 < size) out[at++] = digits[--n];
  return at;
}

void Enqueue(uint32_t code, uint64_t address) {
  const uint64_t sequence = g_next_sequence.fetch_add(1);
  // Sequence 256 falls on slot 0 again. If the mover has not freed that slot yet, the new record
  // is dropped and the older one is kept.
  Slot& slot = g_slots[sequence % kSlots];
  int expected = kFree;
  if (!slot.state.compare_exchange_strong(expected, kWriting)) {
    g_dropped.fetch_add(1);  // the mover is behind; never wait for it here
    return;
  }
  slot.sequence = sequence;
  slot.thread_id = ::GetCurrentThreadId();
  ::GetSystemTimeAsFileTime(&slot.time);
  if (code == EXCEPTION_STACK_OVERFLOW) {
    size_t at = Append(slot.text, 0, sizeof(slot.text), kStackOverflowPrefix);
    at = AppendHex(slot.text, at, sizeof(slot.text), address);
    slot.text[at] = '\0';
  } else {
    FormatCrashRecord(code, address, slot.text, sizeof(slot.text));
  }
  // Must come after every other write to the slot, because the mover may read it from this moment
  // on.
  slot.state.store(kReady);
  if (g_wake) ::SetEvent(g_wake);
}

std::string LogTime(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // FILETIME counts 100 ns ticks from 1601; the subtraction moves the start to 1970, as time_t
  // expects.
  const uint64_t unix_ticks = ticks - 116444736000000000ULL;
  const std::time_t seconds = static_cast<std::time_t>(unix_ticks / 10'000'000);
  std::tm local{};
  localtime_s(&local, &seconds);
  char clock[32] = {};
  std::strftime(clock, sizeof(clock), "%m-%d %H:%M:%S", &local);
  // The milliseconds within the second: 12,345,678 ticks are 1 second and 234 milliseconds.
  return fmt::format("[{}.{:03}] ", clock, (unix_ticks / 10'000) % 1000);
}

// Hands the stored records to the log, oldest first.
void MoveRecords() {
  struct Line {
    uint64_t sequence;
    std::string text;
  };
  // Collected before logging because table order stops matching age once the sequence wraps around
  // the table.
  std::vector<Line> lines;
  for (Slot& slot : g_slots) {
    // A slot still being written is left for a later pass.
    if (slot.state.load() != kReady) continue;
    lines.push_back({slot.sequence, fmt::format("{}[{}.{}][ExceptionHandler]: {}", LogTime(slot.time),
                                                slot.thread_id, ::GetCurrentProcessId(), slot.text)});
    // Freed only after its text is copied, since another thread may claim it at once.
    slot.state.store(kFree);
  }
  std::sort(lines.begin(), lines.end(),
            [](const Line& a, const Line& b) { return a.sequence < b.sequence; });
  for (Line& line : lines) InstallLogger::Instance().Push(std::move(line.text));
  // Records lost while every slot was taken are at least counted in the log.
  if (const uint64_t dropped = g_dropped.exchange(0); dropped != 0) {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    InstallLogger::Instance().Push(
        fmt::format("{}[{}.{}][ExceptionHandler]: {} crash records dropped", LogTime(now),
                    ::GetCurrentThreadId(), ::GetCurrentProcessId(), dropped));
  }
}

class RecordMover {
 public:
  static RecordMover& Instance() {
    // Built after the logger, so it is torn down first and its last records still reach the log.
    InstallLogger::Instance();
    static RecordMover mover;
    return mover;
  }
  ~RecordMover() { Stop(); }

  void Start() {
    std::lock_guard lock(mutex_);
    // A second Start while the thread runs does nothing.
    if (thread_.joinable()) return;
    // An auto-reset event: one wait consumes the signal, and several signals before that wait
    // count as one. That loses nothing, as each pass scans the whole table.
    if (!g_wake) g_wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    stop_.store(false);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        ::WaitForSingleObject(g_wake, 200);
        MoveRecords();
      }
    });
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) {
      stop_.store(true);
      ::SetEvent(g_wake);
      thread_.join();
    }
    // Takes the records stored after the thread's last pass. It comes after the join so that two
    // threads do not move records at the same time.
    MoveRecords();
  }

 private:
  std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace

size_t FormatCrashRecord(uint32_t code, uint64_t address, char* out, size_t size) {
  if (!out || size == 0) return 0;
  size_t at = Append(out, 0, size, kPrefix);
  at = AppendDecimal(out, at, size, code);
  at = Append(out, at, size, kAddress);
  at = AppendHex(out, at, size, address);
  out[at] = '\0';
  return at;
}

LONG CALLBACK ExceptionHandler(EXCEPTION_POINTERS* info) {
  if (!info || !info->ExceptionRecord) return EXCEPTION_CONTINUE_SEARCH;
  // TlsGetValue clears the last error; the faulting code may still want it.
  const DWORD saved_error = ::GetLastError();
  const bool tracked = g_reentry_tls != TLS_OUT_OF_INDEXES;
  // The mark is per thread. An exception raised while this thread is recording another is passed
  // on unrecorded, which prevents endless recursion; other threads are unaffected.
  if (tracked && ::TlsGetValue(g_reentry_tls)) {
    ::SetLastError(saved_error);
    return EXCEPTION_CONTINUE_SEARCH;
  }
  if (tracked) ::TlsSetValue(g_reentry_tls, reinterpret_cast<void*>(1));
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  Enqueue(static_cast<uint32_t>(record.ExceptionCode),
          reinterpret_cast<uint64_t>(record.ExceptionAddress));
  if (tracked) ::TlsSetValue(g_reentry_tls, nullptr);
  ::SetLastError(saved_error);
  return EXCEPTION_CONTINUE_SEARCH;
}

void InstallCrashHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The mover starts first so that the wake event exists before the handler can run. Because of
    // the once flag, a call after StopCrashHandler does not start the mover again.
    RecordMover::Instance().Start();
    ::AddVectoredExceptionHandler(0, ExceptionHandler);
  });
}

void StopCrashHandler() { RecordMover::Instance().Stop(); }
