/*
 * Checks how a Windows SYSTEM_POWER_STATUS becomes a PowerStatus. ApplySystemPowerStatus takes the
 * system's answer as a pointer, with null for a failed query, so invented answers can cover states
 * the test machine is not in. GetPowerStatus asks the real machine, so its result is only checked
 * for range and consistency.
 */
#include "common/power_status.h"

#include <gtest/gtest.h>

namespace {

// Reserved1 stays 0 here; the battery saver test sets it itself.
SYSTEM_POWER_STATUS System(BYTE ac, BYTE flag, BYTE percent, DWORD life, DWORD full_life) {
  SYSTEM_POWER_STATUS status = {};
  status.ACLineStatus = ac;
  status.BatteryFlag = flag;
  status.BatteryLifePercent = percent;
  status.BatteryLifeTime = life;
  status.BatteryFullLifeTime = full_life;
  return status;
}

}  // namespace

TEST(PowerStatus, FromSystemAnswer) {
  struct Case {
    const char* what;
    SYSTEM_POWER_STATUS system;
    bool ac_online;
    double charge;
    // Unknown time gives -1 when there is a battery, plugged in or not, but 0 for the desktop that
    // has none.
    double remaining;
    int32_t ac_line;
    bool battery;
  };
  // A percentage of 255 means unknown and reads as a full charge of 1.0. A line status of 255
  // counts as online, yet is kept as 255 in ac_line_status. Battery flag 128 is what makes
  // has_battery false.
  const Case cases[] = {
      {"desktop on mains", System(1, 128, 255, 0xFFFFFFFF, 0xFFFFFFFF), true, 1.0, 0, 1, false},
      {"laptop on battery", System(0, 0, 50, 5400, 0xFFFFFFFF), false, 0.5, 5400, 0, true},
      {"laptop full on mains", System(1, 8, 100, 7200, 3600), true, 1.0, 0, 1, true},
      {"charging, time unknown", System(1, 8, 80, 0xFFFFFFFF, 0xFFFFFFFF), true, 0.8, -1, 1, true},
      {"on battery, time unknown", System(0, 2, 30, 0xFFFFFFFF, 100), false, 0.3, -1, 0, true},
      {"line status unknown", System(255, 1, 100, 0, 0), true, 1.0, 0, 255, true},
  };
  for (const Case& c : cases) {
    PowerStatus status;
    ApplySystemPowerStatus(&c.system, status);
    EXPECT_EQ(status.ac_online, c.ac_online) << c.what;
    EXPECT_DOUBLE_EQ(status.battery_charge, c.charge) << c.what;
    EXPECT_DOUBLE_EQ(status.remaining_seconds, c.remaining) << c.what;
    EXPECT_EQ(status.ac_line_status, c.ac_line) << c.what;
    EXPECT_EQ(status.has_battery, c.battery) << c.what;
    EXPECT_EQ(status.power_strategy, 0) << c.what;
  }
}

TEST(PowerStatus, BatterySaverAndFailedQuery) {
  SYSTEM_POWER_STATUS saver = System(0, 0, 40, 100, 0);
  saver.Reserved1 = 1;
  PowerStatus status;
  ApplySystemPowerStatus(&saver, status);
  EXPECT_TRUE(status.battery_saver);

  // A failed query resets the first four fields and keeps the rest.
  status.ac_line_status = 0;
  status.has_battery = true;
  status.power_strategy = 7;
  ApplySystemPowerStatus(nullptr, status);
  EXPECT_TRUE(status.ac_online);
  EXPECT_FALSE(status.battery_saver);
  EXPECT_DOUBLE_EQ(status.battery_charge, 1.0);
  EXPECT_DOUBLE_EQ(status.remaining_seconds, 0);
  EXPECT_EQ(status.ac_line_status, 0);
  EXPECT_TRUE(status.has_battery);
  EXPECT_EQ(status.power_strategy, 7);
}

TEST(PowerStatus, ReadsTheMachine) {
  PowerStatus status;
  GetPowerStatus(status);
  EXPECT_GE(status.battery_charge, 0.0);
  EXPECT_LE(status.battery_charge, 1.0);
  // Any line status but 0 counts as online, including 255 for unknown.
  EXPECT_EQ(status.ac_online, status.ac_line_status != 0);
}
