// Benchmark: round-trip latency (median, 99th percentile) and one-way message
// rate between two processes, for 100-byte and 64 KiB messages, over a bare
// channel and over IPC packets (SendPacket, receive loop, handler thread).
//   ipc_bench                  runs everything and prints the figures
//   ipc_bench child ...        the second process (started by the first)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ipc/ipc_context.h"
#include "ipc/ipc_msg_handler.h"
#include "ipc/shm/shm_channel.h"

using namespace ipc;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kSmall = 100;
constexpr size_t kLarge = 64 * 1024;

// Whichever process asks for a name first creates the event, the other opens the same one. It is
// manual-reset, so a wait that begins after the signal still returns at once.
HANDLE Event(const std::string& name) { return ::CreateEventA(nullptr, TRUE, FALSE, name.c_str()); }

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Takes a copy to sort and needs at least one sample. With 3000 samples the median is at index
// 1500 and the 99th percentile at 2970.
void PrintLatency(const char* what, size_t size, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  std::printf("%-8s round trip %6zu B: median %8.1f us, p99 %8.1f us (%zu samples)\n", what, size,
              us[us.size() / 2], us[us.size() * 99 / 100], us.size());
}

// Child: echo on the channel pair, then count a one-way stream, per size.
int ChildChannel(const std::string& tag) {
  // This end receives on bench-in and sends on bench-out; BenchChannel does the reverse.
  shm::ShmChannel in("bench-in-" + tag, true), out("bench-out-" + tag, true);
  in.connect(true);
  out.connect(false);
  // Signalled after both ends are connected, because the parent goes on to send once its wait
  // ends.
  HANDLE ready = Event("bench-ready-" + tag);
  ::SetEvent(ready);
  for (;;) {
    shm::ShmBuffer b = in.recv(10000);
    if (b.empty()) return 2;
    // Command words cannot be mistaken for payloads: they have 4 or 5 bytes, the measured messages
    // 100 or 65536.
    if (b.size() == 4 && std::memcmp(b.data(), "quit", 4) == 0) return 0;
    if (b.size() == 5 && std::memcmp(b.data(), "count", 5) == 0) {
      // One-way stream until "stop", then report how many arrived.
      uint32_t n = 0;
      // Nothing is echoed in here, so the parent measures one direction; "stop" itself is not
      // counted.
      for (;;) {
        shm::ShmBuffer m = in.recv(10000);
        if (m.empty()) return 3;
        if (m.size() == 4 && std::memcmp(m.data(), "stop", 4) == 0) break;
        ++n;
      }
      out.send(&n, sizeof(n), 1000);
      continue;
    }
    out.send(b.data(), b.size(), 1000);
  }
}

int ChildPackets(const std::string& tag) {
  Init(ClientType::QuorvexVm);
  // The handler must be registered before the ready event is set, or the first 7001 packet could
  // arrive without one.
  GetIpcContext().msg_handler->Register({7001, [](const IpcPacketPtr& p) {
                                           auto back = std::make_shared<IpcPacket>(
                                               MakeSelfPacket(p->from, 7002, p->data, false));
                                           back->to_process_id = p->from_process_id;
                                           return SendPacket(back, true);
                                         }});
  HANDLE ready = Event("bench-ready-" + tag);
  ::SetEvent(ready);
  ::WaitForSingleObject(Event("bench-quit-" + tag), 600000);
  Uninit();
  return 0;
}

// Runs this same program as the child and waits up to 30 seconds for its ready event. Returns a
// process handle the caller has to close, or nullptr if the process could not be created.
HANDLE StartChild(const std::string& mode, const std::string& tag) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The path is quoted because it may contain spaces. Widening mode and tag character by character
  // is enough as they are plain ASCII. CreateProcessW needs a writable command line, which the
  // std::wstring provides.
  std::wstring cmd = L"\"" + std::wstring(self) + L"\" child " +
                     std::wstring(mode.begin(), mode.end()) + L" " +
                     std::wstring(tag.begin(), tag.end());
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
    return nullptr;
  ::CloseHandle(pi.hThread);
  ::WaitForSingleObject(Event("bench-ready-" + tag), 30000);
  return pi.hProcess;
}

// Order matters: the receiving end is connected before the child starts and connects its sender,
// and the sending end is connected after the wait for the child's ready event.
void BenchChannel(const std::string& tag) {
  shm::ShmChannel back("bench-out-" + tag, true);
  back.connect(true);
  HANDLE child = StartChild("channel", tag);
  shm::ShmChannel out("bench-in-" + tag, true);
  out.connect(false);
  for (size_t size : {kSmall, kLarge}) {
    std::string message(size, 'x');
    const int rounds = size == kSmall ? 3000 : 500;
    std::vector<double> us;
    for (int i = 0; i < rounds; ++i) {
      const auto t0 = Clock::now();
      out.send(message.data(), size, 1000);
      shm::ShmBuffer b = back.recv(5000);
      if (b.size() != size) {
        std::printf("channel echo lost at %d\n", i);
        return;
      }
      us.push_back(Micros(Clock::now() - t0));
    }
    PrintLatency("channel", size, us);

    const int count = size == kSmall ? 50000 : 3000;
    out.send("count", 5, 1000);
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) out.send(message.data(), size, 1000);
    out.send("stop", 4, 1000);
    // The child answers after it has read "stop", so the time covers reception of the stream and
    // not just the send calls. The rate uses the number that arrived, which stays 0 if the answer
    // is missing.
    shm::ShmBuffer n = back.recv(30000);
    const double seconds = Micros(Clock::now() - t0) / 1e6;
    uint32_t got = 0;
    if (n.size() == sizeof(got)) std::memcpy(&got, n.data(), sizeof(got));
    std::printf("channel  one-way    %6zu B: %10.0f messages/s (%u of %d arrived)\n", size,
                got / seconds, got, count);
  }
  out.send("quit", 4, 1000);
  ::WaitForSingleObject(child, 10000);
  ::CloseHandle(child);
}

void BenchPackets(const std::string& tag) {
  Init(ClientType::Launcher);
  static std::atomic<int> echoes{0};
  // Auto-reset, so one successful wait uses up the signal. Static because the handler stays
  // registered after this function returns, until main calls Uninit.
  static HANDLE echoed = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
  GetIpcContext().msg_handler->Register({7002, [](const IpcPacketPtr&) {
                                           ++echoes;
                                           ::SetEvent(echoed);
                                           return true;
                                         }});
  HANDLE child = StartChild("packets", tag);
  for (size_t size : {kSmall, kLarge}) {
    // The payload makes the whole packet text about `size` bytes.
    const auto probe = PacketWireText(MakeSelfPacket(ClientType::QuorvexVm, 7001, "", false));
    // Subtracts the length of a packet with an empty payload; if that alone reaches the size, the
    // payload is one byte.
    const std::string payload(size > probe.size() ? size - probe.size() : 1, 'p');
    const int rounds = size == kSmall ? 1000 : 200;
    std::vector<double> us, send_us;
    for (int i = 0; i < rounds; ++i) {
      auto packet =
          std::make_shared<IpcPacket>(MakeSelfPacket(ClientType::QuorvexVm, 7001, payload, false));
      const auto t0 = Clock::now();
      const bool sent = SendPacket(packet, true);
      // Recorded before the failure check, so send_us has an entry for the median even if the
      // first echo is lost; us may stay empty and is tested before printing.
      send_us.push_back(Micros(Clock::now() - t0));
      if (!sent || ::WaitForSingleObject(echoed, 5000) != WAIT_OBJECT_0) {
        std::printf("packet echo lost at %d\n", i);
        break;
      }
      us.push_back(Micros(Clock::now() - t0));
    }
    std::sort(send_us.begin(), send_us.end());
    std::printf("packet   SendPacket call (open, write, close): median %8.1f us\n",
                send_us[send_us.size() / 2]);
    const size_t text_size =
        PacketWireText(MakeSelfPacket(ClientType::QuorvexVm, 7001, payload, false)).size();
    if (!us.empty()) PrintLatency("packet", text_size, us);
  }
  ::SetEvent(Event("bench-quit-" + tag));
  ::WaitForSingleObject(child, 10000);
  ::CloseHandle(child);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "child") {
    const std::string mode = argv[2];
    return mode == "channel" ? ChildChannel(argv[3]) : ChildPackets(argv[3]);
  }
  // The process id keeps the event and channel names of parallel runs apart, and the suffixes
  // separate the two benchmarks.
  const std::string tag = std::to_string(::GetCurrentProcessId());
  BenchChannel(tag + "-c");
  BenchPackets(tag + "-p");
  Uninit();
  return 0;
}
