/*
 * Checks two pure string functions through tables of input and expected result: a substring search
 * that folds ASCII letters only, and the rules that turn an OpenGL vendor and renderer text into a
 * vendor name.
 */
#include "common/contains_no_case.h"
#include "common/gpu_vendor.h"

#include <gtest/gtest.h>

TEST(ContainsNoCase, IgnoresOnlyAsciiCase) {
  EXPECT_TRUE(ContainsNoCase("NVIDIA Corporation", "nvidia"));
  EXPECT_TRUE(ContainsNoCase(L"Quorvexstore.EXE", L"QuorvexStore"));
  // An empty search text is found anywhere, even in an empty text; a search text longer than the
  // text is not found.
  EXPECT_TRUE(ContainsNoCase("anything", ""));
  EXPECT_TRUE(ContainsNoCase("", ""));
  EXPECT_FALSE(ContainsNoCase("", "a"));
  EXPECT_FALSE(ContainsNoCase("Intel", "Intel HD"));
  // Letters outside A to Z keep their case.
  EXPECT_FALSE(ContainsNoCase(L"ÄPFEL", L"äpfel"));
}

TEST(ClassifyGpuVendor, RulesInOrder) {
  struct Case {
    const char* vendor;
    const char* renderer;
    const char* expected;
  };
  // The renderer can overrule the vendor: "Intel Corporation" with "AMD Radeon(TM) Graphics" gives
  // AMD. Case counts for NVIDIA and Intel but not for Microsoft, so "nvidia" alone stays UNKNOWN.
  const Case cases[] = {
      {"", "", "UNKNOWN"},
      {"NVIDIA Corporation", "NVIDIA GeForce RTX 3060/PCIe/SSE2", "NVIDIA"},
      {"Intel Corporation", "AMD Radeon(TM) Graphics", "AMD"},
      {"ATI Technologies Inc.", "Unknown renderer", "AMD"},
      {"Vendor", "Radeon Pro", "AMD"},
      {"Intel", "Intel(R) UHD Graphics 630", "Intel"},
      {"Qualcomm", "Adreno (TM) 690", "Qualcomm"},
      {"nvidia", "Some renderer", "UNKNOWN"},
      {"MICROSOFT CORPORATION", "GDI Generic", "Microsoft"},
      {"Microsoft Corporation", "D3D12 (Intel(R) UHD Graphics)", "Intel"},
      // "ATI" inside a word is no vendor name.
      {"INTEL CORPORATION", "Some renderer", "UNKNOWN"},
      {"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits) Integration", "UNKNOWN"},
      {"Vendor", "(ATI) card", "AMD"},
      {"Vendor", "ATI", "AMD"},
      {"ATIX", "card", "UNKNOWN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyGpuVendor(c.vendor, c.renderer), c.expected)
        << c.vendor << " / " << c.renderer;
  }
}
