// The device-id parameter record: fixed values, one record per process, and
// the channel value the inspection code hands to the id scheme.
#include "impl/device_id_sdk_params.h"

#include "common/inspect_host.h"

#include <gtest/gtest.h>

#include <thread>

TEST(DeviceIdSdkParams, HoldsItsFixedValuesInOneRecordPerProcess) {
  const DeviceIdSdkParams* params = GetDeviceIdSdkParams();
  ASSERT_NE(params, nullptr);
  // Read after the getter was called, so it also holds if the first call is what sets the pointer.
  EXPECT_EQ(g_device_id_sdk_params, params);
  const DeviceIdSdkParams* other = nullptr;
  // A second thread must get the same address, so the record is not kept per thread. The join
  // makes the result visible before it is compared.
  std::thread([&] { other = GetDeviceIdSdkParams(); }).join();
  EXPECT_EQ(other, params);

  EXPECT_EQ(params->cache_key_id, 0u);
  for (const std::string* text : {&params->text_1, &params->text_2, &params->text_3,
                                  &params->text_4, &params->text_5, &params->text_6})
    EXPECT_EQ(*text, "");
  // Comparing with an optional checks that the value is present as well; an absent one would not
  // be equal.
  EXPECT_EQ(params->channel_value, std::optional<std::string>(""));
  EXPECT_EQ(params->request_extra, "");
  EXPECT_EQ(params->opt_text_1, std::optional<std::string>(""));
  EXPECT_FALSE(params->opt_text_2.has_value());
  // Present but JSON null is a different state from absent, so presence is asserted before the
  // value is looked at.
  ASSERT_TRUE(params->opt_json.has_value());
  EXPECT_TRUE(params->opt_json->is_null());
  EXPECT_EQ(params->opt_number_1, std::optional<int32_t>(1));
  EXPECT_EQ(params->opt_number_2, std::optional<int32_t>(0));
  for (const auto& flag : {params->opt_flag_1, params->opt_flag_2, params->opt_flag_3})
    EXPECT_EQ(flag, std::optional<bool>(false));
  EXPECT_EQ(params->opt_number_3, std::optional<int32_t>(0));
  EXPECT_FALSE(params->opt_text_3.has_value());
  EXPECT_FALSE(params->opt_text_4.has_value());
  EXPECT_TRUE(params->list_1.empty());
  EXPECT_TRUE(params->list_2.empty());
}

TEST(DeviceIdSdkParams, IsWhereTheInspectionReadsTheChannelValue) {
  // The whole optionals are compared, so the inspection must pass on presence as well as text.
  EXPECT_EQ(inspect::SystemHost().DeviceIdChannelValue(), GetDeviceIdSdkParams()->channel_value);
}
