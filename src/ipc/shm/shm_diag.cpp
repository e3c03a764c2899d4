/*
 * Formats diagnostic text and hands it to one process-wide sink, or to a standard stream while
 * none is set. A mutex covers both the choice and the output, so lines of several threads do not
 * mix.
 */
#include "ipc/shm/shm_diag.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace ipc::shm {
namespace {

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

DiagSink& Sink() {
  static DiagSink sink;
  return sink;
}

void Emit(bool info, const char* format, va_list args) {
  char line[1024];
  std::vsnprintf(line, sizeof(line), format, args);
  // Held while the sink runs: a sink that reports a diagnostic or replaces itself would lock this
  // mutex twice on one thread.
  std::lock_guard<std::mutex> guard(SinkLock());
  if (Sink()) {
    Sink()(info, line);
    return;
  }
  std::FILE* stream = info ? stdout : stderr;
  std::fputs(line, stream);
  std::fflush(stream);
}

}  // namespace

void SetDiagSink(DiagSink sink) {
  std::lock_guard<std::mutex> guard(SinkLock());
  Sink() = std::move(sink);
}

void DiagError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Emit(false, format, args);
  va_end(args);
}

void DiagInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Emit(true, format, args);
  va_end(args);
}

}  // namespace ipc::shm
