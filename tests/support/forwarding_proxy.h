#pragma once
// A loopback HTTP proxy that stands in for the machine's proxy: it keeps the
// request line of every request it is offered and forwards those for one
// host name, which nothing resolves, to 127.0.0.1 on the same port. So a
// request for that name arrives at a loopback server only through the proxy,
// and one that bypasses the proxy shows in the proxy's requests as missing.
// Plain requests ("GET http://name:port/path HTTP/1.1") are sent on with the
// path alone and "Connection: close"; CONNECT to the name is tunnelled.
// Anything else is answered 502.
#include "support/loopback_listener.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class ForwardingProxy {
 public:
  explicit ForwardingProxy(std::string forwarded_host);
  ~ForwardingProxy();
  ForwardingProxy(const ForwardingProxy&) = delete;
  ForwardingProxy& operator=(const ForwardingProxy&) = delete;

  int port() const { return listener_.port(); }
  // "host:port" as a proxy setting names it.
  std::string address() const;
  // The request lines offered so far, in arrival order.
  std::vector<std::string> requests() const;

 private:
  void Serve(SOCKET client);
  void Track(SOCKET socket);
  void Untrack(SOCKET socket);

  std::string forwarded_host_;
  LoopbackListener listener_{64};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<SOCKET> open_;  // shut down by the destructor so no relay waits on
  std::vector<std::thread> connections_;
};

}  // namespace testsupport
