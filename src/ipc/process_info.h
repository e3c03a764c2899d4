#pragma once
// What the IPC layer asks of the running process, over the platform utilities.
#include <windows.h>

#include <cstdint>
#include <string>

namespace ipc {

// True when the process token reports elevation; asked once and remembered.
bool IsProcessElevated();
// Attributes that let the interactive user, SYSTEM and Administrators open
// our objects, and nobody else; null when they could not be built.
SECURITY_ATTRIBUTES* GetSharedObjectSecurityAttributes();
// File name of the running executable (UTF-8).
std::string CurrentModuleFileName();
// Microseconds and milliseconds since 1970-01-01 UTC.
uint64_t NowMicroseconds();
uint64_t NowMilliseconds();

}  // namespace ipc
