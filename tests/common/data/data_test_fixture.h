#pragma once
// Each test gets a product name of its own: its debug-mode value and its
// "Configs.db" are then its alone, whatever runs beside it.
#include "platform/client_paths.h"
#include "platform/registry.h"
#include "recording_sdk_client.h"
#include "service_standin.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

class DataFetcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    product_ = testsupport::UniqueName("QuorvexDataTests");
    ClientPaths::Instance().Init(std::wstring(product_.begin(), product_.end()));
    ASSERT_TRUE(standin.available());
    standin.UseForServices();
  }
  void TearDown() override {
    const ClientPaths& paths = ClientPaths::Instance();
    RegDeleteTreeRecursive(HKEY_CURRENT_USER, paths.product_key());
    std::error_code ignored;
    std::filesystem::remove_all(paths.program_dir(), ignored);
    std::filesystem::remove_all(paths.appdata_dir(), ignored);
  }
  void SetDebugMode() {
    ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, ClientPaths::Instance().product_key(), L"api_debug_mode", 1));
  }

  std::string product_;
  telemetry_test::RecordingSdkClient sdk;
  remote_test::ServiceStandIn standin;
};
