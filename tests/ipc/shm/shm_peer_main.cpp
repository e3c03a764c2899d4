// Second process for the channel tests. Usage:
//   shm_peer echo <in> <out> <ready-event> <count>   read count messages, send each back
//   shm_peer lock-and-die <name> <ready-event>        die holding the read waiter's lock
//   shm_peer reader-die <name> <ready-event>          die connected as a reader
//   shm_peer idle-reader <name> <ready-event> <quit-event>  connect, never read
//   shm_peer claim-and-die <name>                    die between claiming a slot and
//                                                    moving the cursor
//   shm_peer write-and-die <name> <step>             send, and die at that step of the write
//   shm_peer write-and-pause <name> <pools> <step> <ready-event> <go-event> <text>
//                                                    send text, stopping at that step of
//                                                    the write until go is set
//   shm_peer pool-lock-and-die <pools> <ready-event>  die holding the 1024-byte pool's lock
// <step> is claimed, cursor-moved, force-begun or force-claimed; <pools> is the
// chunk pools' name prefix.
// Exit codes: 0 done, 2 a receive or send failed, 3 bad arguments.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "foreign_writer.h"
#include "ipc/shm/chunk_storage.h"
#include "ipc/shm/named_sync.h"
#include "ipc/shm/shm_channel.h"
#include "ipc/shm/spin_lock.h"

using ipc::shm::ShmChannel;

namespace {

void Signal(const char* name) {
  HANDLE e = ::CreateEventA(nullptr, TRUE, FALSE, name);
  ::SetEvent(e);
  ::CloseHandle(e);
}

void WaitFor(const char* name) {
  HANDLE e = ::CreateEventA(nullptr, TRUE, FALSE, name);
  ::WaitForSingleObject(e, 30000);
  ::CloseHandle(e);
}

bool ParseStep(const std::string& text, ipc::shm::WriteStep* step) {
  using ipc::shm::WriteStep;
  const std::pair<const char*, WriteStep> steps[] = {{"claimed", WriteStep::kClaimed},
                                                     {"cursor-moved", WriteStep::kCursorMoved},
                                                     {"force-begun", WriteStep::kForceBegun},
                                                     {"force-claimed", WriteStep::kForceClaimed}};
  for (const auto& [name, value] : steps)
    if (text == name) {
      *step = value;
      return true;
    }
  return false;
}

ipc::shm::WriteStep stop_at;
const char* ready_event = nullptr;
const char* go_event = nullptr;

void DieAtStep(ipc::shm::WriteStep step) {
  if (step == stop_at) ::TerminateProcess(::GetCurrentProcess(), 9);
}

// Stops once, at the first time the write reaches the step.
void PauseAtStep(ipc::shm::WriteStep step) {
  if (step != stop_at || ready_event == nullptr) return;
  Signal(std::exchange(ready_event, nullptr));
  WaitFor(go_event);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 3;
  const std::string mode = argv[1];
  if (mode == "echo" && argc == 6) {
    ShmChannel in(argv[2], true);
    ShmChannel out(argv[3], true);
    if (!in.connect(true) || !out.connect(false)) return 2;
    Signal(argv[4]);
    for (int i = 0, n = std::atoi(argv[5]); i < n; ++i) {
      auto buffer = in.recv(10000);
      if (buffer.empty()) return 2;
      if (!out.send(buffer.data(), buffer.size(), 0)) return 2;
    }
    return 0;
  }
  if (mode == "lock-and-die" && argc == 4) {
    ShmChannel channel(argv[2], true);
    ipc::shm::NamedMutex lock;
    if (!lock.open(std::string("_waiter_lock___RD_CONN__") + argv[2]) || !lock.lock()) return 2;
    Signal(argv[3]);
    ::TerminateProcess(::GetCurrentProcess(), 9);
  }
  if (mode == "reader-die" && argc == 4) {
    ShmChannel channel(argv[2], true);
    if (!channel.connect(true)) return 2;
    Signal(argv[3]);
    ::TerminateProcess(::GetCurrentProcess(), 9);
  }
  if (mode == "claim-and-die" && argc == 3) {
    ShmChannel channel(argv[2], true);
    if (channel.queue() == nullptr) return 2;
    foreign::Claim(channel.queue());
    ::TerminateProcess(::GetCurrentProcess(), 9);
  }
  if (mode == "write-and-die" && argc == 4) {
    if (!ParseStep(argv[3], &stop_at)) return 3;
    ShmChannel channel(argv[2], true);
    if (!channel.connect(false)) return 2;
    ipc::shm::SetWriteStepHook(DieAtStep);
    channel.send("lost", 4, 0);
    return 2;  // the step was never reached
  }
  if (mode == "write-and-pause" && argc == 8) {
    if (!ParseStep(argv[4], &stop_at)) return 3;
    ipc::shm::SetChunkPoolPrefix(argv[3]);
    ready_event = argv[5];
    go_event = argv[6];
    ShmChannel channel(argv[2], true);
    if (!channel.connect(false)) return 2;
    ipc::shm::SetWriteStepHook(PauseAtStep);
    const std::string text = argv[7];
    return channel.send(text.data(), text.size(), 0) && ready_event == nullptr ? 0 : 2;
  }
  if (mode == "pool-lock-and-die" && argc == 4) {
    ipc::shm::SetChunkPoolPrefix(argv[2]);
    ipc::shm::ChunkPoolHeader* pool = ipc::shm::chunk_storages(1024);
    if (pool == nullptr) return 2;
    ipc::shm::SpinLock::Lock(&pool->lock);
    Signal(argv[3]);
    ::TerminateProcess(::GetCurrentProcess(), 9);
  }
  if (mode == "idle-reader" && argc == 5) {
    ShmChannel channel(argv[2], true);
    if (!channel.connect(true)) return 2;
    Signal(argv[3]);
    WaitFor(argv[4]);
    return 0;
  }
  return 3;
}
