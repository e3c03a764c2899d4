#pragma once
// The OpenGL facts come from the client's assistant program, which measures
// them and writes them into the graphics cache; the installer only runs it
// (with the high-performance adapter requested) and reloads the cache.
#include <cstdint>
#include <string>

class GraphicInfoDetector;

inline constexpr uint64_t kOpenglProbeIntervalMs = 1'296'000'000;  // 15 days
inline constexpr int32_t kAssistantSuccess = 1000;

// Full path of "QuorvexAssistant.exe" beside the running program or in the
// client's version folder; empty when it is in neither.
std::wstring GetAssistantExePath();

// True when a probe whose last run was at last_probe_ms is due at now_ms.
bool IsOpenglProbeDue(uint64_t last_probe_ms, uint64_t now_ms);

int32_t RunOpenglCheck(GraphicInfoDetector& detector);
