#pragma once
// The product's registry keys and their clean-up. Tests of values under the
// product key: each starts and ends with the key gone from both hives and
// without the uninstall entry (these tests hold the product_registry lock).
#include "platform/client_paths.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

namespace testsupport {

inline const std::wstring kProductKey = L"SOFTWARE\\Morvath\\Quorvex";
// The application's key below it (the user hive holds its version and brand).
inline const std::wstring kApplicationKey = kProductKey + L"\\Quorvex";
inline const std::wstring kUninstallKey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex";
inline const std::wstring kAssistantKey = kProductKey + L"\\Env\\GraphicInfo\\QuorvexAssistant.exe";
inline const std::wstring kDxdiagKey = kProductKey + L"\\Env\\GraphicInfo\\dxdiag.exe";

// Removes the product key from both hives and the uninstall entry.
inline void ClearProductKeys() {
  RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, kProductKey);
  RegDeleteTreeRecursive(HKEY_CURRENT_USER, kProductKey);
  RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, kUninstallKey);
}

class ProductRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clean();
    ClientPaths::Instance().Init(L"Quorvex");
  }
  void TearDown() override { Clean(); }
  static void Clean() { ClearProductKeys(); }
};

}  // namespace testsupport
