#pragma once
// Collects the payloads a message handler receives on its threads.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/ipc_packet.h"

class Collector {
 public:
  bool Add(const ipc::IpcPacketPtr& packet) {
    std::lock_guard<std::mutex> guard(lock_);
    items_.push_back(packet->data.dump());
    cv_.notify_all();
    return true;
  }
  // Waits until n payloads arrived; returns them all.
  std::vector<std::string> WaitFor(size_t n, int ms = 30000) {
    std::unique_lock<std::mutex> guard(lock_);
    cv_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return items_.size() >= n; });
    return items_;
  }
  std::vector<std::string> Items() {
    std::lock_guard<std::mutex> guard(lock_);
    return items_;
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<std::string> items_;
};
