#pragma once
// A stand-in for what the virtualisation detection asks of the machine: each
// answer is a field the test sets.
#include "telemetry/param_init.h"

#include <cstdint>

namespace telemetry_test {

struct FakeVirtualizationProbe : VirtualizationProbe {
  bool windows7 = false;
  int32_t hyperv = 0;
  int32_t cpu = 0;
  bool firmware = false;  // virtualisation switched on in the firmware (feature 21)
  bool slat = false;      // second-level address translation (feature 20)
  bool IsWindows7() const override { return windows7; }
  int32_t IsHyperVActive() const override { return hyperv; }
  int32_t CpuSupportsVirtualization() const override { return cpu; }
  bool FirmwareVirtualizationEnabled() const override { return firmware; }
  bool SecondLevelAddressTranslation() const override { return slat; }
};

}  // namespace telemetry_test
