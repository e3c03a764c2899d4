#pragma once
// Tests of values under the product key: each starts and ends with the key
// gone from both hives (these tests hold the product_registry lock).
#include "platform/client_paths.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

namespace testsupport {

inline const std::wstring kProductKey = L"SOFTWARE\\Morvath\\Quorvex";
inline const std::wstring kAssistantKey = kProductKey + L"\\Env\\GraphicInfo\\QuorvexAssistant.exe";
inline const std::wstring kDxdiagKey = kProductKey + L"\\Env\\GraphicInfo\\dxdiag.exe";

class ProductRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clean();
    ClientPaths::Instance().Init(L"Quorvex");
  }
  void TearDown() override { Clean(); }
  static void Clean() {
    RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, kProductKey);
    RegDeleteTreeRecursive(HKEY_CURRENT_USER, kProductKey);
  }
};

}  // namespace testsupport
