#pragma once
// A loopback TCP port that answers nothing, as a network that drops every
// packet to a host does: a listener whose accept queue is filled by
// connections nobody accepts, so the system drops every further connection
// request without a reply and a client waits for its own connect time-out.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <vector>

namespace testsupport {

class SilentListener {
 public:
  SilentListener() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address_);
    if (listener_ == INVALID_SOCKET ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address_), sizeof(address_)) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &size) != 0)
      return;
    port_ = ntohs(address_.sin_port);
    // Connections complete until the queue is full; the first one that gets
    // no answer shows that the port has gone silent.
    for (int i = 0; i < 4 && !silent_; ++i) {
      const SOCKET client = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      if (client == INVALID_SOCKET) return;
      if (Connects(client)) {
        fillers_.push_back(client);
      } else {
        ::closesocket(client);
        silent_ = true;
      }
    }
  }
  ~SilentListener() {
    for (SOCKET s : fillers_) ::closesocket(s);
    if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
    if (started_) WSACleanup();
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // True once a connection request to the port went unanswered.
  bool silent() const { return silent_; }
  int port() const { return port_; }

 private:
  // A connection that completes within half a second.
  bool Connects(SOCKET client) {
    u_long non_blocking = 1;
    ::ioctlsocket(client, FIONBIO, &non_blocking);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address_), sizeof(address_)) == 0) return true;
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return false;
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(client, &writable);
    timeval wait{0, 500000};
    return ::select(0, nullptr, &writable, nullptr, &wait) == 1;
  }

  bool started_ = false;
  SOCKET listener_ = INVALID_SOCKET;
  sockaddr_in address_{};
  int port_ = 0;
  bool silent_ = false;
  std::vector<SOCKET> fillers_;
};

}  // namespace testsupport
