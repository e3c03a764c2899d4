#pragma once
// A TCP socket listening on a free loopback port, with Winsock started for as
// long as it lives: what the network stand-ins of the tests (a proxy, a port
// that counts its connections, one that answers nothing) listen on.
#include <winsock2.h>
#include <ws2tcpip.h>

namespace testsupport {

class LoopbackListener {
 public:
  // `backlog`: how many connections the system completes before one is
  // accepted.
  explicit LoopbackListener(int backlog) {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address_);
    if (socket_ == INVALID_SOCKET ||
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address_), sizeof(address_)) != 0 ||
        ::listen(socket_, backlog) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address_), &size) != 0)
      return;
    port_ = ntohs(address_.sin_port);
  }
  ~LoopbackListener() {
    Close();
    if (started_) ::WSACleanup();
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Closes the socket, once: an accept that waits on it returns
  // INVALID_SOCKET. Only the owner calls it; the socket's value stays.
  void Close() {
    if (closed_ || socket_ == INVALID_SOCKET) return;
    ::closesocket(socket_);
    closed_ = true;
  }

  SOCKET socket() const { return socket_; }
  // 0 when it does not listen.
  int port() const { return port_; }
  // 127.0.0.1 and the port, to connect to.
  const sockaddr_in& address() const { return address_; }

 private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  bool closed_ = false;
  sockaddr_in address_{};
  int port_ = 0;
};

}  // namespace testsupport
