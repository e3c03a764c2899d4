/*
 * Translates the Windows power answer into PowerStatus, replacing its markers for unknown values.
 */
#include "common/power_status.h"

namespace {

constexpr DWORD kUnknownTime = 0xFFFFFFFF;
constexpr BYTE kUnknownPercent = 255;
constexpr BYTE kNoBattery = 128;

}  // namespace

void ApplySystemPowerStatus(const SYSTEM_POWER_STATUS* system, PowerStatus& status) {
  if (!system) {
    status.ac_online = true;
    status.battery_saver = false;
    status.battery_charge = 1.0;
    status.remaining_seconds = 0;
    return;
  }
  status.battery_charge =
      system->BatteryLifePercent == kUnknownPercent ? 1.0 : system->BatteryLifePercent / 100.0;
  // mingw still calls the battery-saver byte (SystemStatusFlag) Reserved1.
  status.battery_saver = system->Reserved1 != 0;
  status.ac_line_status = system->ACLineStatus;
  // An unknown line status (255) counts as being on mains power.
  status.ac_online = system->ACLineStatus != 0;
  // An unknown battery flag (255) contains bit 128 and so counts as no battery; a flag of 9 does
  // not and counts as one.
  status.has_battery = (system->BatteryFlag & kNoBattery) == 0;
  DWORD seconds = 0;
  if (system->ACLineStatus == 0) {
    seconds = system->BatteryLifeTime;
  } else if (status.battery_charge != 1.0) {
    // On mains power below full charge, the full-charge lifetime is used; at 1.0, which also
    // stands for an unknown percentage, the time stays 0.
    seconds = system->BatteryFullLifeTime;
  }
  status.remaining_seconds = seconds == kUnknownTime ? -1.0 : static_cast<double>(seconds);
}

void GetPowerStatus(PowerStatus& status) {
  SYSTEM_POWER_STATUS system = {};
  ApplySystemPowerStatus(::GetSystemPowerStatus(&system) ? &system : nullptr, status);
}
