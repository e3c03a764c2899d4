#pragma once
// Switches telemetry on at start-up: the analytics configuration, the static
// and per-event report parameters, the reporter, and once per process a
// detached thread that records the machine's virtualisation state.
#include "report/vantor_config.h"

#include <cstdint>

namespace param {

void Init();
// App key, debug switch ("DEV_enable_vantor_debug" exactly 1) and database folder.
void InitVantorConfig(VantorConfig& config);

}  // namespace param

// What the virtualisation detection asks of the machine.
class VirtualizationProbe {
 public:
  virtual ~VirtualizationProbe() = default;
  virtual bool IsWindows7() const = 0;
  virtual int32_t IsHyperVActive() const = 0;           // 0 or 1
  virtual int32_t CpuSupportsVirtualization() const = 0;  // 1, 0, -1 neither Intel nor AMD
  virtual bool FirmwareVirtualizationEnabled() const = 0;   // processor feature 21
  virtual bool SecondLevelAddressTranslation() const = 0;   // processor feature 20
};
const VirtualizationProbe& RealVirtualizationProbe();

// The detection thread's body: waits 500 ms after its start, records the
// states, then starts the graphics detector's OpenGL probe.
void DetectHyperVState();
// Writes "HyperVState" and "VtState" as the probe answers (nothing on
// Windows 7, no "VtState" for a processor that is neither Intel nor AMD).
void RecordVirtualizationState(const VirtualizationProbe& probe);
