#pragma once
// Whether the client's OpenGL demo runs on this machine: the exit code of
// "opengl_checker.exe", run once and kept as "OpenglDemoResult" in the
// machine hive.
#include <cstdint>

inline constexpr int32_t kNoOpenglDemoResult = -10240;

// The stored result, or kNoOpenglDemoResult while none is stored (the first
// such call starts the demo in the background).
int32_t GetOpenglDemoResult();
// Runs the demo once per process and stores its exit code; 0 when nothing ran.
int32_t RunOpenglDemo();
