#pragma once
// A loopback TCP listener that counts the connections it is offered and
// closes each at once: a stand-in for a proxy that nothing may use.
#include "support/loopback_listener.h"

#include <atomic>
#include <thread>

namespace testsupport {

class CountingListener {
 public:
  CountingListener() {
    if (listener_.port() == 0) return;
    thread_ = std::thread([this] {
      for (;;) {
        const SOCKET peer = ::accept(listener_.socket(), nullptr, nullptr);
        if (peer == INVALID_SOCKET) return;  // closed by the destructor
        ++connections_;
        ::closesocket(peer);
      }
    });
  }
  ~CountingListener() {
    listener_.Close();
    if (thread_.joinable()) thread_.join();
  }
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;

  int port() const { return listener_.port(); }
  int connections() const { return connections_.load(); }

 private:
  LoopbackListener listener_{16};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace testsupport
