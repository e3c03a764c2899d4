/*
 * Checks the JSON form of the client update record in both directions. ClientUpdateInfoFromText
 * gives an empty optional for text it refuses, and ClientUpdateInfoToJson writes a record back.
 * The JSON library sorts object keys, so test text with its keys in alphabetical order can be
 * compared byte for byte with the output.
 */
#include "common/remote/client_update_info.h"

#include <gtest/gtest.h>

namespace {

const char* kComponent =
    R"({"md5":"0CC175B9C0F1B6A831C399E269772661","name":"engine","size":1024,"type":1,"url":"https://h/e.7z","version":"5.1.0"})";

TEST(ClientUpdateInfoJson, ReadsAndWritesTheCachedForm) {
  const std::string text =
      std::string(R"({"components":[)") + kComponent + R"(],"exp_id":"e7","version":"5.1.0.1"})";
  const auto info = ClientUpdateInfoFromText(text);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, "5.1.0.1");
  EXPECT_EQ(info->exp_id, std::optional<std::string>("e7"));
  ASSERT_EQ(info->components.size(), 1u);
  EXPECT_EQ(info->components[0].size, 1024u);
  EXPECT_EQ(info->components[0].type, 1);
  EXPECT_EQ(ClientUpdateInfoToJson(*info).dump(), text);

  data::ClientUpdateInfo without = *info;
  // An absent exp_id is left out rather than written as null. The reader refuses null, so a
  // written null could not be read back.
  without.exp_id.reset();
  const std::string written = ClientUpdateInfoToJson(without).dump();
  EXPECT_EQ(written.find("exp_id"), std::string::npos);
  EXPECT_EQ(ClientUpdateInfoFromText(written), std::optional<data::ClientUpdateInfo>(without));
}

TEST(ClientUpdateInfoJson, ReadingRules) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  // Wraps the component in an otherwise valid document, so that the component alone decides
  // whether the text is accepted.
  auto with_component = [](const std::string& component) {
    return R"({"version":"1","components":[)" + component + "]}";
  };
  // Numbers may be written as floats, but bools and strings are not converted to numbers. Unknown
  // keys are ignored, each required key must be present, and exp_id may be absent but not null.
  const Case cases[] = {
      {"float size", with_component(R"({"size":1.5e3,"type":2,"name":"n","url":"u","md5":"m","version":"v"})"), true},
      {"bool type", with_component(R"({"size":1,"type":true,"name":"n","url":"u","md5":"m","version":"v"})"), false},
      {"string size", with_component(R"({"size":"1","type":2,"name":"n","url":"u","md5":"m","version":"v"})"), false},
      {"missing md5", with_component(R"({"size":1,"type":2,"name":"n","url":"u","version":"v"})"), false},
      {"unknown key", with_component(R"({"size":1,"type":2,"name":"n","url":"u","md5":"m","version":"v","x":1})"), true},
      {"null exp_id", R"({"version":"1","exp_id":null,"components":[]})", false},
      {"absent exp_id", R"({"version":"1","components":[]})", true},
      {"components object", R"({"version":"1","components":{}})", false},
      {"numeric version", R"({"version":1,"components":[]})", false},
      {"not json", "{", false},
      {"array", "[]", false},
  };
  // Malformed text gives an empty optional too, so callers have one kind of failure to handle.
  for (const Case& c : cases) EXPECT_EQ(ClientUpdateInfoFromText(c.text).has_value(), c.valid) << c.name;
  // Relies on the float case staying first in the table: 1.5e3 is read as the whole number 1500.
  const auto sized = ClientUpdateInfoFromText(cases[0].text);
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->components[0].size, 1500u);
  EXPECT_FALSE(sized->exp_id);
}

}  // namespace
