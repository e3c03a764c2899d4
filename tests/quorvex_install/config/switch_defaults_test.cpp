#include "config/switch_defaults.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(SwitchDefaults, FourteenSwitchesComparedExactly) {
  const SwitchDefaultMap& defaults = SwitchDefaults();
  EXPECT_EQ(defaults.size(), 14u);
  EXPECT_EQ(defaults.at("PreDownloadSwitch"), 1);
  EXPECT_EQ(defaults.at("BossKey"), 0);
  EXPECT_EQ(defaults.at("BossKeyHideTaskbarTray"), 0);
  EXPECT_EQ(defaults.at("QuorvexUpgradeOption"), 1);
  EXPECT_EQ(defaults.at("EnableOpenVfsOnMarketStart"), 0);
  EXPECT_THROW(defaults.at("bosskey"), std::out_of_range);
}
