/*
 * Installs a sink that stores each diagnostic line behind its severity, for tests to count by
 * substring.
 */
#pragma once
// Collects the channel layer's diagnostic lines for the length of a test.
#include <mutex>
#include <string>
#include <vector>

#include "ipc/shm/shm_diag.h"

class DiagCapture {
 public:
  DiagCapture() {
    ipc::shm::SetDiagSink([this](bool info, const std::string& line) {
      std::lock_guard<std::mutex> guard(lock_);
      lines_.push_back((info ? "info: " : "error: ") + line);
    });
  }
  // The sink captures this, so it must go before the members do.
  ~DiagCapture() { ipc::shm::SetDiagSink(nullptr); }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  int Count(const std::string& part) {
    int n = 0;
    // Lines() copies under the lock; a line holding part twice counts once.
    for (const auto& line : Lines()) n += line.find(part) != std::string::npos;
    return n;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};
