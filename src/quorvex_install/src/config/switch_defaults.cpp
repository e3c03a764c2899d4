/*
 * Builds the switch table once, in a lambda that fills a local map, and hands out a const
 * reference to it; a namespace-scope pointer makes the first call during static initialisation.
 */
#include "config/switch_defaults.h"

const SwitchDefaultMap& SwitchDefaults() {
  static const SwitchDefaultMap defaults = [] {
    SwitchDefaultMap map;
    // insert() keeps the first value of a name, so a repeated line would not override an earlier
    // one. A name missing here makes at() throw.
    map.insert({"QuorvexUpgradeOption", 1});
    map.insert({"NotificationOption", 1});
    map.insert({"AppStoreCloseOption", 0});
    map.insert({"BossKey", 0});
    map.insert({"AiHotKeyOption", 1});
    map.insert({"BossKeyHideTaskbarTray", 0});
    map.insert({"CreateAppShortcut", 1});
    map.insert({"AutoSilentUpdate", 1});
    map.insert({"AppNotification", 1});
    map.insert({"DefaultReplaceLocalApk", 1});
    map.insert({"PreDownloadSwitch", 1});
    map.insert({"PermanentlyQuitAiAssistant", 0});
    map.insert({"EnableAiAssistant", 0});
    map.insert({"EnableOpenVfsOnMarketStart", 0});
    return map;
  }();
  return defaults;
}

namespace {
// Built with the other start-up tables, before any thread can ask.
[[maybe_unused]] const SwitchDefaultMap* const kBuiltAtStart = &SwitchDefaults();
}  // namespace
