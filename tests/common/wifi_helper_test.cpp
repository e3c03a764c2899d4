#include "common/wifi_helper.h"

#include <gtest/gtest.h>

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
  // Wine's WLAN service lists no interface.
  WifiSsidResult result = WifiSsid();
  EXPECT_EQ(result.ssid(), "");
}
