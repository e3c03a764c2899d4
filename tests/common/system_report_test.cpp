/*
 * Checks the system report against registry values that the tests write themselves. One test
 * drives the performance mode text through missing, valid and wrongly typed values; the other
 * collects a whole report and checks its names, their order and several values. Both run on the
 * product registry fixture and write under the current user's hive.
 */
#include "common/system_report.h"

#include "common/performance_mode.h"
#include "support/product_registry_fixture.h"

using testsupport::kProductKey;

using SystemReportTest = testsupport::ProductRegistryTest;

TEST_F(SystemReportTest, PerformanceModeFromTheUserHive) {
  const std::wstring key = kProductKey + L"\\Settings\\Common";
  EXPECT_EQ(GetPerformanceModeText(), L"");
  RegWriteQword(HKEY_CURRENT_USER, key, L"PerformanceMode", 3);
  EXPECT_EQ(GetPerformanceModeText(), L"自定义");
  RegWriteQword(HKEY_CURRENT_USER, key, L"PerformanceMode", 0);
  EXPECT_EQ(GetPerformanceModeText(), L"高");
  // Removes the 64-bit value together with its key, so the key is created anew below and holds
  // nothing but the REG_DWORD value.
  RegDeleteTreeRecursive(HKEY_CURRENT_USER, key);
  HKEY handle = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_64KEY, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  const DWORD dword = 1;
  ::RegSetValueExW(handle, L"PerformanceMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword),
                   sizeof(dword));
  ::RegCloseKey(handle);
  // A value of the wrong type reads like a missing one: the text is empty, not that of mode 1.
  EXPECT_EQ(GetPerformanceModeText(), L"");
}

TEST_F(SystemReportTest, NamesInOrder) {
  RegWriteString(HKEY_CURRENT_USER, testsupport::kAssistantKey, L"OpenglVersion", L"4.6.0");
  const SystemReport report = CollectSystemReport();
  const std::vector<std::wstring> names = {L"操作系统", L"CPU型号", L"主板",
                                           L"内存", L"显卡型号", L"OpenGL版本",
                                           L"Pellory版本", L"Pellory路径", L"性能配置"};
  // Stops the test on a wrong count, since the lines below index the report directly.
  ASSERT_EQ(report.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(report[i].first, names[i]);
  EXPECT_EQ(report[0].second.rfind(L"Microsoft Windows 10", 0), 0u);
  EXPECT_NE(report[3].second.find(L"GB（总内存）"), std::wstring::npos);
  EXPECT_EQ(report[5].second, L"4.6.0");
  EXPECT_EQ(report[7].second,
            ClientPaths::Instance().GetComponentVersionDir(ComponentKind::kApplication));
  // This test writes no performance mode, so the entry is still listed, with an empty text.
  EXPECT_EQ(report[8].second, L"");
}
