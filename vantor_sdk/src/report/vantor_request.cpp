/*
 * Packs one event into bytes, sends them to the collector over TCP and tells the transport manager
 * how it went. The constructor picks the uploader and packs; Run sends the body, has CheckResponse
 * judge the answer and ends in PostSucceeded or PostFailed. A request must be owned by a
 * shared_ptr before Run, because it passes itself on through shared_from_this. Send works with
 * shorter time limits once the transport is no longer running, so that stopping is not held up for
 * long.
 */
#include "report/vantor_request.h"

#include "report/request_packing.h"
#include "report/transport_mgr.h"
#include "report/utils/log/log.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

VantorRequest::VantorRequest(const std::string& code, const StringMap& params)
    : event_code(code), content(params) {
  // Any kind but 1 gets the uploader whose Send returns false, so its requests end in PostFailed.
  if (GetSdkState().config.uploader_kind == 1) uploader = std::make_shared<TcpUploader>();
  else uploader = std::make_shared<HttpUploader>();
  Pack();
}

void VantorRequest::Pack() {
  // Stops at the first success. After three failures the body is cleared, so no partial bytes
  // remain, and emptiness is the failure mark that Report and Run test.
  for (int attempt = 0; attempt < 3; ++attempt)
    if (PackEventRequest(event_code, content, body)) return;
  body.clear();
}

void VantorRequest::Run() {
  // Counted before the body is looked at, so a run that finds nothing to send counts as an attempt
  // too.
  ++report_count;
  auto self = shared_from_this();
  TransportMgr& transport = TransportMgr::Instance();
  if (body.empty()) {
    utils::LogRequest("Run_Request: [valid]", self);
    transport.PostFailed(self);
    return;
  }
  utils::LogRequest("Run_Request", self);
  const CollectorEndpoint endpoint = GetCollectorEndpoint();
  std::string response;
  if (uploader->Send(endpoint.host, endpoint.port, body, response)) {
    if (CheckResponse(response)) transport.PostSucceeded(self);
    else transport.PostFailed(self);
    return;
  }
  utils::LogRequest("DoRequest_Failed", self);
  transport.PostFailed(self);
}

// Only an answer that decodes fully and carries result code -1 counts as failure: 0 or 5 gives
// true, -1 gives false. Empty and unreadable answers pass as success, so a delivered event is not
// marked failed over its reply.
bool VantorRequest::CheckResponse(const std::string& response) {
  if (response.empty()) {
    utils::LogRequest("Reponse_Empty_As_Success", shared_from_this());
    return true;
  }
  // Two layers: the socket frame first, then the package inside its body. Failure of either falls
  // through to the log line below.
  if (auto socket_response = DecodeSocketResponse(response)) {
    if (auto package = DecodeResponsePackage(socket_response->body))
      return package->result_code != -1;
  }
  utils::LogRequest("Reponse_Parse_Failed_As_Success", shared_from_this());
  return true;
}

namespace {

// The collector answers with one short frame and closes. A peer that sends
// without end, however slowly each piece comes, would otherwise hold a
// worker of the pool for ever: the whole exchange has a deadline, and the
// answer a bound far above any real one.
constexpr long kRunningDeadlineMs = 10000;
constexpr long kStoppingDeadlineMs = 1000;
constexpr size_t kMaxAnswerBytes = 64 * 1024;

// Rounds down to whole milliseconds and never goes below 0, so callers can take 0 as "time is up".
long RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<long>(left.count()) : 0;
}

// Waits until the socket has something to read (or the peer closed it), at
// most `wait_ms`; false when nothing came.
bool WaitReadable(SOCKET s, long wait_ms) {
  // With no time left the socket is not even polled, so data already waiting cannot stretch the
  // deadline.
  if (wait_ms <= 0) return false;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  // Splits milliseconds into seconds and microseconds: 3000 becomes 3 s and 0 us, 500 becomes 0 s
  // and 500000 us.
  timeval timeout{wait_ms / 1000, (wait_ms % 1000) * 1000};
  return ::select(0, &readable, nullptr, nullptr, &timeout) > 0;
}

// Closes the handle on every return path of Send. It must not be copied, since each copy would
// close the same handle.
struct Socket {
  SOCKET s = INVALID_SOCKET;
  ~Socket() {
    if (s != INVALID_SOCKET) ::closesocket(s);
  }
};

}  // namespace

bool TcpUploader::Send(const std::string& host, uint16_t port, const std::string& body,
                       std::string& response) {
  // Read once, so all limits of this call agree even if the transport stops meanwhile. The
  // deadline starts before the name lookup and the connect, so their time is taken from sending
  // and reading.
  const bool running = TransportMgr::Instance().running();
  const long connect_timeout_ms = running ? 3000 : 500;
  const DWORD receive_timeout_ms = running ? 3000 : 500;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(running ? kRunningDeadlineMs : kStoppingDeadlineMs);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (hostent* entry = ::gethostbyname(host.c_str()); entry && entry->h_addr_list[0])
    std::memcpy(&address.sin_addr, entry->h_addr_list[0], sizeof(address.sin_addr));

  Socket socket;
  socket.s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket.s == INVALID_SOCKET) return false;
  int buffer_size = 65536;
  ::setsockopt(socket.s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer_size),
               sizeof(buffer_size));
  ::setsockopt(socket.s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&buffer_size),
               sizeof(buffer_size));
  ::setsockopt(socket.s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receive_timeout_ms),
               sizeof(receive_timeout_ms));
  // Non-blocking only around the connect, which then returns straight away and leaves the waiting
  // to the bounded select below. The later sends and reads need the blocking mode for their
  // time-outs to apply.
  u_long non_blocking = 1;
  if (::ioctlsocket(socket.s, FIONBIO, &non_blocking) != 0) return false;
  // On loopback the connection often stands at once; that is a success too.
  const bool connected_at_once =
      ::connect(socket.s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  u_long blocking = 0;
  if (::ioctlsocket(socket.s, FIONBIO, &blocking) != 0) return false;
  if (!connected_at_once) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket.s, &writable);
    FD_SET(socket.s, &failed);
    timeval timeout{connect_timeout_ms / 1000, (connect_timeout_ms % 1000) * 1000};
    // Winsock reports a refused connection in the failed set, so a positive count alone proves
    // nothing; the socket must be writable.
    if (::select(0, nullptr, &writable, &failed, &timeout) <= 0 || !FD_ISSET(socket.s, &writable))
      return false;
  }

  if (body.empty()) return false;
  size_t sent = 0;
  // send may take only part of the body: if 600 of 1000 bytes go out, the next round sends 400
  // from offset 600, with the time-out cut to what is left.
  while (sent < body.size()) {
    // A peer that reads nothing blocks a send once the buffers are full.
    const DWORD send_timeout_ms = static_cast<DWORD>(RemainingMs(deadline));
    // A time-out of 0 would tell Winsock to wait without limit, so it must not reach setsockopt.
    if (send_timeout_ms == 0) return false;
    ::setsockopt(socket.s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&send_timeout_ms),
                 sizeof(send_timeout_ms));
    const int n = ::send(socket.s, body.data() + sent, static_cast<int>(body.size() - sent), 0);
    if (n <= 0) {
      ::WSAGetLastError();
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  ::shutdown(socket.s, SD_SEND);

  char piece[512];
  for (;;) {
    // Each read waits the receive time-out at most, and all of them together
    // no longer than the deadline.
    if (!WaitReadable(socket.s, std::min<long>(static_cast<long>(receive_timeout_ms),
                                               RemainingMs(deadline)))) {
      std::printf("recv failed with error: %d\n", WSAETIMEDOUT);
      return false;
    }
    const int n = ::recv(socket.s, piece, sizeof(piece), 0);
    // The peer's close is the only successful end. The response may still be empty, which
    // CheckResponse accepts.
    if (n == 0) return true;
    if (n < 0) {
      std::printf("recv failed with error: %d\n", ::WSAGetLastError());
      return false;
    }
    // Checked before appending, so the response never outgrows the bound: exactly 65536 bytes
    // pass, one more fails the exchange.
    if (response.size() + static_cast<size_t>(n) > kMaxAnswerBytes) {
      std::printf("recv failed with error: %d\n", WSAEMSGSIZE);
      return false;
    }
    response.append(piece, static_cast<size_t>(n));
  }
}

namespace utils {

// The gate comes first to spare the lookups when logging is off. A missing key is logged as empty
// text, and find leaves the content unchanged.
void LogRequest(const std::string& tag, const std::shared_ptr<VantorRequest>& request) {
  if (!Vantor::LogGateOpen()) return;
  auto param = [&](const char* key) {
    auto it = request->content.find(key);
    return it == request->content.end() ? std::string() : it->second;
  };
  VANTOR_LOG(1, "utils::LogRequest")
      << tag << ", event_code=" << request->event_code << ", log_id=" << param("log_id")
      << ", event_time=" << param("event_time")
      << ", report_count=" << std::to_string(request->report_count);
}

}  // namespace utils
