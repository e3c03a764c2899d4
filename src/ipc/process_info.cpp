/*
 * Thin wrappers that give the IPC layer the process facts and the wall-clock time it needs.
 */
#include "ipc/process_info.h"

#include <chrono>

#include "platform/encoding.h"
#include "platform/windows_helpers.h"

namespace ipc {

bool IsProcessElevated() {
  // The leading :: selects the platform function; without it the call would name this function
  // itself. The static runs the query once, even with several threads.
  static const bool elevated = ::IsProcessElevated();
  return elevated;
}

SECURITY_ATTRIBUTES* GetSharedObjectSecurityAttributes() {
  return ::GetSharedObjectSecurityAttributes();
}

std::string CurrentModuleFileName() { return WideToUtf8(GetCurrentModuleName()); }

uint64_t NowMicroseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

uint64_t NowMilliseconds() { return NowMicroseconds() / 1000; }

}  // namespace ipc
