#include "support/forwarding_proxy.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace testsupport {
namespace {

constexpr size_t kMaxHead = 64 * 1024;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// send may take only part of the bytes, so this loops until all are gone; false means the peer no
// longer accepts data.
bool SendAll(SOCKET socket, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const int n = ::send(socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Copies until `from` has no more to give or `to` takes no more.
void Relay(SOCKET from, SOCKET to) {
  char buffer[16384];
  for (;;) {
    const int n = ::recv(from, buffer, sizeof(buffer), 0);
    if (n <= 0 || !SendAll(to, std::string(buffer, static_cast<size_t>(n)))) return;
  }
}

SOCKET ConnectLoopback(int port) {
  const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) return socket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::closesocket(socket);
    return INVALID_SOCKET;
  }
  return socket;
}

// "name:port" into its parts; false when the port is missing or not a number.
bool SplitHostPort(const std::string& authority, int default_port, std::string& host, int& port) {
  const size_t colon = authority.rfind(':');
  if (colon == std::string::npos) {
    host = authority;
    port = default_port;
    // Without a colon the default decides: "name" gives port 80 for a plain request, but fails for
    // CONNECT, which passes 0.
    return default_port != 0;
  }
  host = authority.substr(0, colon);
  char* end = nullptr;
  port = static_cast<int>(std::strtol(authority.c_str() + colon + 1, &end, 10));
  // "name:" parses as 0 and "name:80x" stops before the end of the text, so both are refused.
  return end && *end == '\0' && port > 0 && port < 65536;
}

}  // namespace

ForwardingProxy::ForwardingProxy(std::string forwarded_host)
    : forwarded_host_(Lower(std::move(forwarded_host))) {
  if (listener_.port() == 0) return;
  acceptor_ = std::thread([this] {
    for (;;) {
      const SOCKET client = ::accept(listener_.socket(), nullptr, nullptr);
      if (client == INVALID_SOCKET) return;  // closed by the destructor
      // Track locks mutex_ itself, so it must finish before the lock below is taken. Tracking
      // before the thread starts lets the destructor shut down this client whatever its thread is
      // doing.
      Track(client);
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, client] { Serve(client); });
    }
  });
}

ForwardingProxy::~ForwardingProxy() {
  // The order matters: closing the listener ends the accept loop, and once the acceptor is joined
  // no connection can be added behind the shutdown below.
  listener_.Close();
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    for (SOCKET socket : open_) ::shutdown(socket, SD_BOTH);
    // The threads are joined outside the lock, because Serve needs mutex_ for Untrack before it
    // can end.
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
}

std::string ForwardingProxy::address() const { return "127.0.0.1:" + std::to_string(port()); }

std::vector<std::string> ForwardingProxy::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ForwardingProxy::Track(SOCKET socket) {
  std::lock_guard lock(mutex_);
  open_.push_back(socket);
}

void ForwardingProxy::Untrack(SOCKET socket) {
  std::lock_guard lock(mutex_);
  open_.erase(std::remove(open_.begin(), open_.end(), socket), open_.end());
}

void ForwardingProxy::Serve(SOCKET client) {
  std::string head;
  char buffer[4096];
  size_t end = std::string::npos;
  // The size is checked before each read, so the head can pass kMaxHead by less than one buffer.
  // If no blank line is found, nothing is recorded or answered and the client is just closed.
  while ((end = head.find("\r\n\r\n")) == std::string::npos && head.size() < kMaxHead) {
    const int n = ::recv(client, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<size_t>(n));
  }
  SOCKET origin = INVALID_SOCKET;
  if (end != std::string::npos) {
    // Bytes read past the blank line, such as the start of a body or of tunnelled data, are passed
    // to the origin before relaying begins.
    const std::string rest = head.substr(end + 4);
    head.resize(end + 2);  // each header line with its line end
    const std::string line = head.substr(0, head.find("\r\n"));
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(line);
    }
    std::istringstream words(line);
    std::string method, target, version;
    words >> method >> target >> version;
    std::string host;
    int port = 0;
    if (method == "CONNECT") {
      if (SplitHostPort(target, 0, host, port) && Lower(host) == forwarded_host_ &&
          (origin = ConnectLoopback(port)) != INVALID_SOCKET) {
        Track(origin);
        SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
        if (!rest.empty()) SendAll(origin, rest);
      }
    } else if (Lower(target).rfind("http://", 0) == 0) {
      const size_t path_at = target.find('/', 7);
      const std::string authority =
          target.substr(7, path_at == std::string::npos ? std::string::npos : path_at - 7);
      const std::string path = path_at == std::string::npos ? "/" : target.substr(path_at);
      if (SplitHostPort(authority, 80, host, port) && Lower(host) == forwarded_host_ &&
          (origin = ConnectLoopback(port)) != INVALID_SOCKET) {
        Track(origin);
        // One request per connection: the origin closes after its answer,
        // and so does the proxy, so a kept-alive client asks anew.
        std::string forwarded = method + " " + path + " " + version + "\r\n";
        // The line end kept by the resize above makes this offset valid even for a request without
        // headers, where it equals the head's size and yields an empty string.
        std::istringstream lines(head.substr(line.size() + 2));
        for (std::string header; std::getline(lines, header);) {
          if (!header.empty() && header.back() == '\r') header.pop_back();
          if (header.empty()) continue;
          const std::string name = Lower(header.substr(0, header.find(':')));
          if (name == "connection" || name == "proxy-connection" || name == "keep-alive") continue;
          forwarded += header + "\r\n";
        }
        forwarded += "Connection: close\r\n\r\n";
        SendAll(origin, forwarded + rest);
      }
    }
  }
  if (origin == INVALID_SOCKET) {
    if (end != std::string::npos)
      SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  } else {
    // When the client stops sending, only the origin's sending side is shut, so the answer can
    // still arrive. When the origin finishes, shutting the client down wakes this thread's recv so
    // that the join returns.
    std::thread upstream([client, origin] {
      Relay(client, origin);
      ::shutdown(origin, SD_SEND);
    });
    Relay(origin, client);
    ::shutdown(client, SD_BOTH);
    upstream.join();
    // Untracked before closing, so the destructor cannot shut down a handle value the system has
    // since reused.
    Untrack(origin);
    ::closesocket(origin);
  }
  ::shutdown(client, SD_SEND);
  Untrack(client);
  ::closesocket(client);
}

}  // namespace testsupport
