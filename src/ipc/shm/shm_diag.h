#pragma once
// The channel layer writes no installer log: each failure becomes one printf-style
// line on the standard error stream (info lines on the standard output stream).
// The installer runs without a console, so a test or a host may redirect them.
#include <functional>
#include <string>

namespace ipc::shm {

// Receives every diagnostic line; info is true for the lines meant for stdout.
using DiagSink = std::function<void(bool info, const std::string& line)>;

// Replaces the sink (an empty function restores the standard streams).
void SetDiagSink(DiagSink sink);

void DiagError(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void DiagInfo(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

}  // namespace ipc::shm
