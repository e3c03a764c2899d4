#pragma once
// What a clipboard write holds while it runs, and the error it raises.
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace base::clipboard {

class ClipboardException : public std::exception {
 public:
  ClipboardException(std::string message, int32_t code)
      : message_(std::move(message)), code_(code) {}
  const char* what() const noexcept override { return message_.c_str(); }
  int32_t code() const { return code_; }

 private:
  std::string message_;
  int32_t code_;
};

}  // namespace base::clipboard

struct ClipboardGuard {
  bool opened = false;
  HGLOBAL memory = nullptr;  // still owned by the writer

  ClipboardGuard() = default;
  ClipboardGuard(const ClipboardGuard&) = delete;
  ClipboardGuard& operator=(const ClipboardGuard&) = delete;
  ~ClipboardGuard() { Close(); }

  // Releases whatever is still held.
  void Close();
};
