/*
 * Turns JSON literals into InstallConfig records and pins what the conversion accepts. Fractions
 * are cut to integers, unknown keys are passed over, and a value of the wrong type throws. A
 * document that names no known key leaves the defaults standing, so every document is read into a
 * record of its own.
 */
#include "config/install_config.h"

#include <gtest/gtest.h>

using nlohmann::json;

TEST(InstallConfigFromJson, EveryKeyWithItsType) {
  InstallConfig config;
  // 2000.9 is cut to 2000 and 0.7 to 0; rounding would give 2001 and 1. extra_info is no field of
  // the result and must not cause an exception.
  InstallConfigFromJson(json::parse(R"({
      "channel_id": 2000.9, "build_id": 77, "source_trace": "VezozIve", "version": "3.1.0.2",
      "client_type": 4, "quorvex_main_version": "5.0.1.0", "app_type": 2, "app_id": "com.a.b",
      "display_name": "Game", "auto_start_market": false, "create_desktop_link": true,
      "create_start_menu_link": 0, "show_tray_icon": 0.7, "client_pseudo_protocol": "quorvex://x",
      "carousel_image_url": ["http://a/1.png", "http://a/2.png"], "install_mode": 2,
      "pullup_type": -1, "app_pullup_type": 2, "install_priority": 3,
      "report_info": {"k": [1, 2]}, "extra_info": "not kept"})"),
                        config);
  EXPECT_EQ(config.channel_id, 2000u);
  EXPECT_EQ(config.build_id, 77u);
  EXPECT_EQ(config.source_trace, "VezozIve");
  EXPECT_EQ(config.version, "3.1.0.2");
  EXPECT_EQ(config.client_type, 4);
  EXPECT_EQ(config.quorvex_main_version, "5.0.1.0");
  EXPECT_EQ(config.app_type, 2);
  EXPECT_EQ(config.app_id, "com.a.b");
  EXPECT_EQ(config.display_name, "Game");
  // These link and start fields are integers that also take JSON booleans, false as 0 and true as
  // 1; install_mode and channel_id refuse a boolean.
  EXPECT_EQ(config.auto_start_market, 0);
  EXPECT_EQ(config.create_desktop_link, 1);
  EXPECT_EQ(config.create_start_menu_link, 0);
  EXPECT_EQ(config.show_tray_icon, 0);
  EXPECT_EQ(config.client_pseudo_protocol, "quorvex://x");
  EXPECT_EQ(config.carousel_image_url,
            (std::vector<std::string>{"http://a/1.png", "http://a/2.png"}));
  EXPECT_EQ(config.install_mode, 2);
  EXPECT_EQ(config.pullup_type, -1);
  EXPECT_EQ(config.app_pullup_type, 2);
  EXPECT_EQ(config.install_priority, 3);
  EXPECT_EQ(config.report_info, json::parse(R"({"k": [1, 2]})"));
  // The document has no such key, so this is the value the record started with.
  EXPECT_EQ(config.auto_authorize, 0);
}

TEST(InstallConfigFromJson, DefaultsAndDocumentsThatSetNothing) {
  const InstallConfig defaults;
  EXPECT_EQ(defaults.channel_id, 2000u);
  EXPECT_EQ(defaults.version, "1.0.0.0");
  EXPECT_EQ(defaults.client_type, -1);
  EXPECT_EQ(defaults.pullup_type, 1);
  EXPECT_EQ(defaults.app_id, "");
  EXPECT_FALSE(defaults.report_info.has_value());

  // An array, a number, a string and null are treated like the empty object: no keys, no
  // exception.
  for (const char* text : {"[1,2]", "42", "\"text\"", "{}", "null"}) {
    InstallConfig config;
    EXPECT_NO_THROW(InstallConfigFromJson(json::parse(text), config)) << text;
    EXPECT_EQ(config.channel_id, 2000u) << text;
    EXPECT_EQ(config.create_desktop_link, 1) << text;
  }
}

TEST(InstallConfigFromJson, WrongTypesThrowTheJsonTypeError) {
  const char* wrong[] = {
      R"({"channel_id": "2001"})",     R"({"channel_id": true})",
      R"({"install_mode": true})",     R"({"build_id": null})",
      R"({"version": 1})",             R"({"carousel_image_url": "http://a"})",
      R"({"carousel_image_url": [1]})", R"({"create_desktop_link": "1"})",
      R"({"channel_id": 1e300})",
  };
  // Malformed JSON would raise parse_error, another class, so each text must parse and then fail
  // in the conversion. 1e300 is a proper number but beyond the field's range, and is reported the
  // same way.
  for (const char* text : wrong) {
    InstallConfig config;
    EXPECT_THROW(InstallConfigFromJson(json::parse(text), config), json::type_error) << text;
  }
}
