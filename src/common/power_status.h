#pragma once
// The machine's power state, read once for the report parameters "laptop",
// "ac_status" and "power_strategy".
#include <windows.h>

#include <cstdint>

struct PowerStatus {
  bool ac_online = true;
  bool battery_saver = false;
  double battery_charge = 1.0;
  double remaining_seconds = 0;
  int32_t ac_line_status = 255;
  int32_t power_strategy = 0;
  bool has_battery = false;
};

void GetPowerStatus(PowerStatus& status);

// The same from an answer of GetSystemPowerStatus (nullptr: the call failed).
void ApplySystemPowerStatus(const SYSTEM_POWER_STATUS* system, PowerStatus& status);
