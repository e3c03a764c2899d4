/*
 * Sends one-line text commands to the collector's control port and turns the answers into ports
 * and JSON. Each command uses a new connection, so no connection state is kept between calls. An
 * unreachable collector shows up as an empty answer, which Listen and Records map to 0 and an
 * empty array.
 */
#include "collector_control.h"

#include "support/test_support.h"

#include <winsock2.h>

#include <thread>

namespace collector {
namespace {

std::string Command(const std::string& line) {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return {};
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(testsupport::ServerPort("vantor_collector")));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    const std::string text = line + "\n";
    ::send(s, text.data(), static_cast<int>(text.size()), 0);
    // The answer has no length prefix: it ends when the collector closes the connection.
    char buffer[4096];
    int n;
    while ((n = ::recv(s, buffer, sizeof(buffer), 0)) > 0) answer.append(buffer, n);
  }
  ::closesocket(s);
  return answer;
}

}  // namespace

int Listen(const std::string& mode) {
  const std::string answer = Command("listen " + mode);
  return answer.empty() ? 0 : std::stoi(answer);
}

void SetMode(int port, const std::string& mode) {
  Command("mode " + std::to_string(port) + " " + mode);
}

nlohmann::json Records(int port) {
  const std::string answer = Command("events " + std::to_string(port));
  return answer.empty() ? nlohmann::json::array() : nlohmann::json::parse(answer);
}

nlohmann::json WaitForRecords(int port, size_t count, std::chrono::milliseconds timeout) {
  nlohmann::json records;
  // The predicate stores each poll's result, so after a timeout the caller gets the last, shorter
  // list and must check its size.
  testsupport::WaitUntil([&] { return (records = Records(port)).size() >= count; }, timeout,
                         std::chrono::milliseconds(100));
  return records;
}

}  // namespace collector
