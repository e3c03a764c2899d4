#include "common/wifi_helper.h"

#include "platform/install_logger.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(WifiSsid, SsidBytes) {
  const uint8_t plain[] = {'H', 'o', 'm', 'e'};
  EXPECT_EQ(SsidToUtf8(plain, sizeof(plain)), "Home");
  EXPECT_EQ(SsidToUtf8(plain, 0), "");

  const uint8_t chinese[] = {0xE5, 0xAE, 0xB6};  // 家
  EXPECT_EQ(SsidToUtf8(chinese, sizeof(chinese)), "\xE5\xAE\xB6");

  // Every invalid sequence becomes U+FFFD.
  uint8_t invalid[40];
  for (uint8_t& b : invalid) b = 0xFF;
  const std::string repaired = SsidToUtf8(invalid, sizeof(invalid));
  std::string expected;
  for (int i = 0; i < 32; ++i) expected += "\xEF\xBF\xBD";  // only 32 bytes count
  EXPECT_EQ(repaired, expected);
}

TEST(WifiSsid, NoWirelessInterface) {
  const std::string log_name = testsupport::UniqueName("inspect_wifi");
  InstallLogger::Instance().Start(log_name, std::ios::out | std::ios::trunc);
  // Wine's WLAN service lists no interface.
  {
    WifiSsidResult result = WifiSsid();
    EXPECT_EQ(result.ssid(), "");
  }
  const std::wstring path = InstallLogger::Instance().path();
  InstallLogger::Instance().Stop();
  const std::string log = testsupport::ReadFile(path);
  EXPECT_EQ(log.find("Wlan"), std::string::npos) << log;
  std::filesystem::remove(path);
}
