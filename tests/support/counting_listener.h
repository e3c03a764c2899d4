#pragma once
// A loopback TCP listener that counts the connections it is offered and
// closes each at once: a stand-in for a proxy that nothing may use.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <thread>

namespace testsupport {

class CountingListener {
 public:
  CountingListener() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    if (socket_ == INVALID_SOCKET ||
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(socket_, 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const SOCKET peer = ::accept(socket_, nullptr, nullptr);
        if (peer == INVALID_SOCKET) return;  // closed by the destructor
        ++connections_;
        ::closesocket(peer);
      }
    });
  }
  ~CountingListener() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    if (thread_.joinable()) thread_.join();
    if (started_) WSACleanup();
  }
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;

  int port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace testsupport
