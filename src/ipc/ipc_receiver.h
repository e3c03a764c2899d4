#pragma once
// The receive loop on the process's own channel.
#include <future>
#include <memory>

#include "ipc/shm/shm_channel.h"

namespace ipc {

class IpcReceiver {
 public:
  IpcReceiver() = default;
  // Waits for the loop, then closes the channel.
  ~IpcReceiver();
  IpcReceiver(const IpcReceiver&) = delete;
  IpcReceiver& operator=(const IpcReceiver&) = delete;

  // Opens and connects the own channel and starts the loop; nothing for a
  // type without a name.
  void Start();
  // Until the stop flag: receive, parse, count, dispatch.
  void Run();
  // Ends the wait of the loop's current receive (after the stop flag is set),
  // so shut-down does not sit out the rest of it.
  void Wake();
  std::future<void>& task() { return task_; }
  bool connected() const { return connected_; }

 private:
  std::unique_ptr<shm::ShmChannel> channel_;
  bool connected_ = false;
  std::future<void> task_;
};

// Parses, counts and dispatches one received message; false when it was no
// valid packet.
bool HandleReceivedText(const std::string& text);

}  // namespace ipc
