#pragma once
// A loopback TCP port that answers nothing, as a network that drops every
// packet to a host does: a listener whose accept queue is filled by
// connections nobody accepts, so the system drops every further connection
// request without a reply and a client waits for its own connect time-out.
#include "support/loopback_listener.h"

#include <vector>

namespace testsupport {

class SilentListener {
 public:
  SilentListener() {
    if (listener_.port() == 0) return;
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
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // True once a connection request to the port went unanswered.
  bool silent() const { return silent_; }
  int port() const { return listener_.port(); }

 private:
  // A connection that completes within half a second.
  bool Connects(SOCKET client) {
    u_long non_blocking = 1;
    ::ioctlsocket(client, FIONBIO, &non_blocking);
    const sockaddr_in& address = listener_.address();
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
      return true;
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return false;
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(client, &writable);
    timeval wait{0, 500000};
    return ::select(0, nullptr, &writable, nullptr, &wait) == 1;
  }

  LoopbackListener listener_{0};
  bool silent_ = false;
  std::vector<SOCKET> fillers_;
};

}  // namespace testsupport
