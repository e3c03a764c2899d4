// Second process for the channel tests. Usage:
//   shm_peer echo <in> <out> <ready-event> <count>   read count messages, send each back
//   shm_peer lock-and-die <name> <ready-event>        die holding the read waiter's lock
//   shm_peer reader-die <name> <ready-event>          die connected as a reader
//   shm_peer idle-reader <name> <ready-event> <quit-event>  connect, never read
//   shm_peer claim-and-die <name>                    die between claiming a slot and
//                                                    moving the cursor
// Exit codes: 0 done, 2 a receive or send failed, 3 bad arguments.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "foreign_writer.h"
#include "ipc/shm/named_sync.h"
#include "ipc/shm/shm_channel.h"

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
  if (mode == "idle-reader" && argc == 5) {
    ShmChannel channel(argv[2], true);
    if (!channel.connect(true)) return 2;
    Signal(argv[3]);
    WaitFor(argv[4]);
    return 0;
  }
  return 3;
}
