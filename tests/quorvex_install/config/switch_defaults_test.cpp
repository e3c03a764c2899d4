/*
 * Compares the whole table of switch defaults at once, so a switch that is added, dropped or
 * changed fails here.
 */
#include "config/switch_defaults.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

TEST(SwitchDefaults, FourteenSwitchesComparedExactly) {
  const std::map<std::string, int64_t> expected = {
      {"QuorvexUpgradeOption", 1},   {"NotificationOption", 1},
      {"AppStoreCloseOption", 0},    {"BossKey", 0},
      {"AiHotKeyOption", 1},         {"BossKeyHideTaskbarTray", 0},
      {"CreateAppShortcut", 1},      {"AutoSilentUpdate", 1},
      {"AppNotification", 1},        {"DefaultReplaceLocalApk", 1},
      {"PreDownloadSwitch", 1},      {"PermanentlyQuitAiAssistant", 0},
      {"EnableAiAssistant", 0},      {"EnableOpenVfsOnMarketStart", 0}};
  const SwitchDefaultMap& defaults = SwitchDefaults();
  // The copy into an ordered map allows one comparison whatever container holds the defaults.
  const std::map<std::string, int64_t> held(defaults.begin(), defaults.end());
  EXPECT_EQ(held, expected);
  // Lookup minds upper and lower case: "BossKey" is in the table, this spelling is not.
  EXPECT_THROW(defaults.at("bosskey"), std::out_of_range);
}
