/*
 * Checks how channel ids map to channel objects, and that the process-wide channel and the isBrix
 * check behave the same on repeated calls. The factory gives an empty result for an unknown or
 * empty id, so the tests assert the pointer before using it. The last test captures the install
 * log in a file of its own and reads it back.
 */
#include "common/ostra_brix.h"
#include "common/sdk_channel.h"

#include "platform/install_logger.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using sdk_channel::BrixChannelInterface;

TEST(SdkChannel, FactoryMap) {
  auto maker = BrixChannelInterface::createInterfaceFromId("Morvath");
  ASSERT_TRUE(maker);
  EXPECT_EQ(maker->GetChannelName(), "Morvath");
  EXPECT_EQ(maker->GetIdInfo().kind, 1);
  EXPECT_EQ(maker->GetIdInfo().value, "");

  auto partner = BrixChannelInterface::createInterfaceFromId("360");
  ASSERT_TRUE(partner);
  EXPECT_EQ(partner->GetChannelName(), "360");
  EXPECT_EQ(partner->GetIdInfo().kind, 0);
  EXPECT_EQ(partner->GetIdInfo().value, "");

  EXPECT_FALSE(BrixChannelInterface::createInterfaceFromId("Other"));
  EXPECT_FALSE(BrixChannelInterface::createInterfaceFromId(""));
}

TEST(SdkChannel, LookupIgnoresLetterCase) {
  for (const char* id : {"morvath", "MORVATH", "mOrVaTh"}) {
    auto channel = BrixChannelInterface::createInterfaceFromId(id);
    ASSERT_TRUE(channel) << id;
    EXPECT_EQ(channel->GetChannelName(), "Morvath");
  }
}

TEST(SdkChannel, ProcessChannelAndOneLogLine) {
  const std::string log_name = testsupport::UniqueName("inspect_channel");
  InstallLogger::Instance().Start(log_name, std::ios::out | std::ios::trunc);
  EXPECT_EQ(GetSdkChannel(), GetSdkChannel());
  EXPECT_EQ(GetSdkChannel()->GetChannelName(), "Morvath");
  // Three calls must leave one log line, so the first call has to come after the log is started.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(ostra_brix::OstraBrix::isBrix());
  const std::wstring path = InstallLogger::Instance().path();
  // Logging stops before the file is read, so the search covers the finished log.
  InstallLogger::Instance().Stop();

  std::istringstream log(testsupport::ReadFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);)
    if (line.find("isBrix") != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u);
  wchar_t program[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::string program_utf8;
  // Keeps one byte per character, which equals UTF-8 only for an ASCII program path.
  for (const wchar_t* c = program; *c; ++c) program_utf8 += static_cast<char>(*c);
  EXPECT_NE(lines[0].find("[operator ()]: [ostra_brix::OstraBrix::isBrix]process \"" +
                          program_utf8 +
                          "\" isBrix: false, sdk_channel: 1"),
            std::string::npos)
      << lines[0];
  std::filesystem::remove(path);
}
