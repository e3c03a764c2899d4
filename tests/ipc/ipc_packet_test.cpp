/*
 * Checks how an IpcPacket becomes wire text and is read back, and which channel name a client type
 * gets. PacketWireText writes compact JSON with a closing NUL, which has to be cut off before
 * parsing; TextUpToNul does that for received bytes. In the other direction, get<IpcPacket>()
 * fills absent optional members with defaults and throws when a required member is missing or a
 * type is wrong. The tests share no state and need no running endpoint.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ipc/client_type.h"
#include "ipc/ipc_packet.h"

using namespace ipc;
using nlohmann::json;

namespace {

// Object keys are iterated in sorted order, so the result can be compared by position.
std::vector<std::string> Keys(const json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace

TEST(ClientType, ChannelNames) {
  EXPECT_EQ(ClientTypeNames().size(), 24u);
  // Values without a name of their own, such as 0, 10007 and 99999, all map to UNKNOWN. The names
  // are compared exactly, including the k in kAiAssistant.
  const std::pair<int32_t, const char*> cases[] = {
      {10012, "UNKNOWN"},   {10007, "UNKNOWN"},    {0, "UNKNOWN"},
      {99999, "UNKNOWN"},   {10011, "InstallerDownloader"}, {10008, "Installer"},
      {10015, "kAiAssistant"}, {20001, "VezozIve"}, {70001, "Netbar"}};
  for (auto [value, name] : cases)
    EXPECT_EQ(ClientTypeToName(static_cast<ClientType>(value)), name) << value;
}

TEST(IpcPacket, StampedPacketWritesTenKeysInByteOrderAndANul) {
  IpcPacket packet(ClientType::Installer, ClientType::VezozIve, 80001, json{{"k", "é"}}, true);
  const std::string wire = PacketWireText(packet);
  ASSERT_FALSE(wire.empty());
  EXPECT_EQ(wire.back(), '\0');
  const std::string text = wire.substr(0, wire.size() - 1);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  // Works only because the payload itself contains no space.
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_NE(text.find("\"k\":\"é\""), std::string::npos);  // UTF-8, not escaped

  const json j = json::parse(text);
  const std::vector<std::string> ten = {"data",          "from",   "from_process_id",
                                        "handle_self_ipc", "msg_id", "send_time_us",
                                        "to",            "to_process_id", "uac",
                                        "unique_id"};
  EXPECT_EQ(Keys(j), ten);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("{\"data\":{\"k\":\"é\"},\"from\":10008,\"from_process_id\":", 0), 0u);
  EXPECT_EQ(j["from_process_id"], ::GetCurrentProcessId());
  EXPECT_EQ(j["to_process_id"], 0);
  EXPECT_EQ(j["handle_self_ipc"], true);
  const std::string id = j["unique_id"];
  ASSERT_EQ(id.size(), 36u);
  // 32 uppercase hex digits and 4 hyphens make up the 36 characters.
  for (size_t i = 0; i < id.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(id[i], '-');
    else
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'A' && id[i] <= 'F'))
          << id;
  }

  packet.response_channel = "x.exe-1";
  // c_str() makes the parser stop at the closing NUL. The eleventh key appears only once
  // response_channel is set, and sorts between msg_id and send_time_us at index 5.
  const json with = json::parse(PacketWireText(packet).c_str());
  EXPECT_EQ(Keys(with).size(), 11u);
  EXPECT_EQ(Keys(with)[5], "response_channel");
}

TEST(IpcPacket, ParsedPacketStartsFromTheDefaults) {
  const auto p =
      json::parse(R"({"from":10001,"to":10008,"msg_id":50002,"data":{}})").get<IpcPacket>();
  EXPECT_EQ(p.from, ClientType::AppStore);
  EXPECT_EQ(p.to, ClientType::Installer);
  EXPECT_EQ(p.msg_id, 50002);
  EXPECT_EQ(p.data, json::object());
  EXPECT_EQ(p.uac, true);
  EXPECT_EQ(p.handle_self_ipc, false);
  EXPECT_EQ(p.to_process_id, 0u);
  EXPECT_EQ(p.from_process_id, 0u);
  // These stay unset rather than zero or empty, so a reader can tell that the sender left them
  // out.
  EXPECT_FALSE(p.send_time_us.has_value());
  EXPECT_FALSE(p.unique_id.has_value());
  EXPECT_FALSE(p.response_channel.has_value());
}

TEST(IpcPacket, ParseAcceptsAnyNumberAndRefusesWrongTypes) {
  const auto p = json::parse(
                     R"({"from":10001.9,"to":10008,"msg_id":1,"data":null,"send_time_us":5.9,)"
                     R"("to_process_id":7,"extra":"ignored","response_channel":""})")
                     .get<IpcPacket>();
  // Fractions are cut off, not rounded: 10001.9 becomes 10001 and 5.9 becomes 5.
  EXPECT_EQ(p.from, ClientType::AppStore);
  EXPECT_EQ(p.send_time_us, 5u);
  EXPECT_EQ(p.to_process_id, 7u);
  EXPECT_EQ(p.response_channel, "");

  // Booleans and numbers do not stand in for each other, and 1e300 is a valid JSON number but too
  // large for the field.
  const char* bad[] = {
      R"({"from":1,"to":2,"msg_id":3})",  // no data
      R"({"from":1,"to":2,"msg_id":3,"data":0,"uac":1})",
      R"({"from":"1","to":2,"msg_id":3,"data":0})",
      R"({"from":true,"to":2,"msg_id":3,"data":0})",
      R"({"from":1,"to":2,"msg_id":3,"data":0,"unique_id":5})",
      R"({"from":1,"to":2,"msg_id":3,"data":0,"handle_self_ipc":"yes"})",
      R"({"from":1,"to":2,"msg_id":3,"data":0,"send_time_us":"5"})",
      R"({"from":1e300,"to":2,"msg_id":3,"data":0})",
      R"([1,2,3])",
  };
  for (const char* text : bad) EXPECT_ANY_THROW(json::parse(text).get<IpcPacket>()) << text;
}

TEST(IpcPacket, ReceivedTextEndsAtTheFirstNulOrTheBuffer) {
  // The x after the NUL must be ignored; without a NUL, the given size ends the text.
  const uint8_t with_nul[] = {'{', '}', 0, 'x'};
  EXPECT_EQ(TextUpToNul(with_nul, sizeof(with_nul)), "{}");
  const uint8_t without[] = {'{', '}'};
  EXPECT_EQ(TextUpToNul(without, sizeof(without)), "{}");
}
