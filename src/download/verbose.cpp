/*
 * Formats a text into a buffer that grows until it fits, then passes it to the callback.
 */
#include "download/verbose.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace rangedl {

void output_verbose(const VerboseCallback& callback, const char* format, ...) {
  if (!callback || !format) return;
  std::vector<char> buffer(1024);
  for (;;) {
    va_list args;
    // Each attempt restarts the arguments, because vsnprintf consumes them.
    va_start(args, format);
    const int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (n < 0) return;  // a text that cannot be formatted is dropped
    if (static_cast<size_t>(n) < buffer.size()) break;
    if (buffer.size() >= static_cast<size_t>(INT_MAX) - 1024) return;
    // Grows in steps of 1024: a text of 3000 characters takes the buffer from 1024 to 3072,
    // leaving room for the terminator.
    buffer.resize(buffer.size() + 1024 * ((static_cast<size_t>(n) - buffer.size()) / 1024 + 1));
  }
  callback(std::string(buffer.data()));
}

}  // namespace rangedl
