// Test helper: one "installer run" of the log. Usage:
//   log_writer <threads> <lines per thread> [message]
// Logs before Start and after Stop too, which must leave no trace.
#include "platform/install_logger.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

void Worker(int index, int lines, const std::string& message) {
  for (int i = 0; i < lines; ++i)
    INSTALL_LOG("worker {} line {} {}", index, i, message);
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 1;
  const int lines = argc > 2 ? std::atoi(argv[2]) : 1;
  const std::string message = argc > 3 ? argv[3] : "payload";

  INSTALL_LOG("before start");
  auto& logger = InstallLogger::Instance();
  logger.Start("quorvex_install", std::ios::app);
  logger.Start("other_name", std::ios::trunc);  // a second start changes nothing
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(Worker, t, lines, message);
  for (auto& t : pool) t.join();
  logger.Stop();
  INSTALL_LOG("after stop");
  return 0;
}
