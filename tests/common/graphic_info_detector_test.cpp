#include "common/graphic_info_detector.h"

#include "common/graphic_info_cache.h"
#include "common/second_graphic_card.h"
#include "support/product_registry_fixture.h"

#include <thread>

using testsupport::kAssistantKey;
using testsupport::kDxdiagKey;

namespace {

class GraphicInfoDetectorTest : public testsupport::ProductRegistryTest {
 protected:
  static void CacheOpengl(const wchar_t* vendor, const wchar_t* renderer, int64_t major = 4,
                          int64_t minor = 6) {
    RegWriteString(HKEY_CURRENT_USER, kAssistantKey, L"OpenglVendor", vendor);
    RegWriteString(HKEY_CURRENT_USER, kAssistantKey, L"OpenglRenderer", renderer);
    RegWriteString(HKEY_CURRENT_USER, kAssistantKey, L"OpenglVersion", L"4.6.0");
    RegWriteQword(HKEY_CURRENT_USER, kAssistantKey, L"OpenglMajorVersion", major);
    RegWriteQword(HKEY_CURRENT_USER, kAssistantKey, L"OpenglMinorVersion", minor);
  }
};

GraphicCardInfo Card(const char* name, const char* maker, const char* version, const char* date) {
  return GraphicCardInfo{name, maker, version, date};
}

const GraphicCardInfo kIntel = Card(" Intel(R) UHD", " Intel Corporation", " 31.1", " 7/29/2022");
const GraphicCardInfo kNvidia = Card(" NVIDIA RTX", " NVIDIA", " 31.2", " 6/14/2023");
const GraphicCardInfo kAmd = Card(" AMD Radeon", " Advanced Micro Devices", " 31.3", " 1/31/2023");
const GraphicCardInfo kOther = Card(" Virtual", " Contoso", " 1.0", " 2/2/2020");

}  // namespace

TEST_F(GraphicInfoDetectorTest, NothingCached) {
  GraphicInfoDetector detector;
  const GraphicInfoRecord info = detector.Snapshot();
  EXPECT_EQ(info.opengl_vendor, "");
  EXPECT_EQ(info.opengl_version, "");
  EXPECT_EQ(info.driver_version, "");
  EXPECT_EQ(info.card_count, 1);
  EXPECT_EQ(info.graphics_vendor, "UNKNOWN");
  EXPECT_FALSE(detector.LoadOpenglInfo());
  EXPECT_FALSE(detector.ready());
}

TEST_F(GraphicInfoDetectorTest, UserHiveFirstThenMachineHive) {
  RegWriteString(HKEY_CURRENT_USER, kAssistantKey, L"OpenglVendor", L"");
  RegWriteString(HKEY_LOCAL_MACHINE, kAssistantKey, L"OpenglVendor", L"Intel");
  RegWriteString(HKEY_CURRENT_USER, kAssistantKey, L"OpenglRenderer", L"user renderer");
  RegWriteString(HKEY_LOCAL_MACHINE, kAssistantKey, L"OpenglRenderer", L"machine renderer");
  RegWriteQword(HKEY_CURRENT_USER, kAssistantKey, L"OpenglMajorVersion", 0);
  RegWriteQword(HKEY_LOCAL_MACHINE, kAssistantKey, L"OpenglMajorVersion", 4);
  RegWriteQword(HKEY_CURRENT_USER, kAssistantKey, L"OpenglMinorVersion", 5);
  RegWriteQword(HKEY_LOCAL_MACHINE, kAssistantKey, L"OpenglMinorVersion", 1);
  RegWriteString(HKEY_LOCAL_MACHINE, kAssistantKey, L"OpenglVersion", L"4.5.0");
  GraphicInfoDetector detector;
  const GraphicInfoRecord info = detector.Snapshot();
  EXPECT_EQ(info.opengl_vendor, "Intel");
  EXPECT_EQ(info.opengl_renderer, "user renderer");
  EXPECT_EQ(info.opengl_major, 4);
  EXPECT_EQ(info.opengl_minor, 5);
  EXPECT_EQ(info.graphics_vendor, "Intel");
  EXPECT_TRUE(detector.LoadOpenglInfo());
}

TEST_F(GraphicInfoDetectorTest, MinorVersionZeroIsIncomplete) {
  CacheOpengl(L"NVIDIA Corporation", L"GeForce", 4, 0);
  GraphicInfoDetector detector;
  EXPECT_FALSE(detector.LoadOpenglInfo());
  EXPECT_EQ(detector.Snapshot().opengl_major, 4);
}

TEST_F(GraphicInfoDetectorTest, CardCountCache) {
  const std::pair<std::optional<int64_t>, int32_t> cases[] = {
      {std::nullopt, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}};
  for (const auto& [stored, expected] : cases) {
    RegDeleteTreeRecursive(HKEY_CURRENT_USER, kDxdiagKey);
    if (stored) RegWriteQword(HKEY_CURRENT_USER, kDxdiagKey, L"GraphicCardCount", *stored);
    GraphicInfoDetector detector;
    EXPECT_EQ(detector.Snapshot().card_count, expected) << stored.value_or(-99);
  }
}

TEST_F(GraphicInfoDetectorTest, SaveKeepsCachedTextsAndRewritesCount) {
  GraphicInfoDetector detector;  // nothing cached: empty texts, count 1
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    RegWriteString(hive, kDxdiagKey, L"SecondGCVendor", L"Earlier vendor");
    RegWriteQword(hive, kDxdiagKey, L"GraphicCardCount", 3);
  }
  detector.SaveGraphicCardCache();
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    EXPECT_EQ(RegReadString(hive, kDxdiagKey, L"SecondGCVendor", L""), L"Earlier vendor");
    EXPECT_EQ(RegReadQword(hive, kDxdiagKey, L"GraphicCardCount", 0), 1);
  }
}

TEST_F(GraphicInfoDetectorTest, CountCacheOnlyCountsInTheMachineHive) {
  GraphicInfoDetector detector;
  RegWriteQword(HKEY_CURRENT_USER, kDxdiagKey, L"GraphicCardCount", 2);
  EXPECT_FALSE(detector.HasGraphicCardCountCache());
  RegWriteString(HKEY_LOCAL_MACHINE, kDxdiagKey, L"GraphicCardCount", L"2");
  EXPECT_FALSE(detector.HasGraphicCardCountCache());
  RegWriteQword(HKEY_LOCAL_MACHINE, kDxdiagKey, L"GraphicCardCount", 2);
  EXPECT_TRUE(detector.HasGraphicCardCountCache());
}

TEST_F(GraphicInfoDetectorTest, ApplyMatchedCardSecondOfTwo) {
  CacheOpengl(L"NVIDIA Corporation", L"GeForce RTX");
  GraphicInfoDetector detector;
  ApplyGraphicCardList(detector, {kIntel, kNvidia});
  const GraphicInfoRecord info = detector.Snapshot();
  EXPECT_EQ(info.driver_version, " 31.2");
  EXPECT_EQ(info.driver_date, " 6/14/2023");
  EXPECT_EQ(info.second_vendor, " Intel Corporation");
  EXPECT_EQ(info.second_renderer, " Intel(R) UHD");
  EXPECT_EQ(info.second_driver_version, " 31.1");
  EXPECT_EQ(info.second_driver_date, " 7/29/2022");
  EXPECT_EQ(info.card_count, 2);
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    EXPECT_EQ(RegReadString(hive, kDxdiagKey, L"OpenglDriverVersion", L""), L" 31.2");
    EXPECT_EQ(RegReadString(hive, kDxdiagKey, L"SecondGCRenderer", L""), L" Intel(R) UHD");
    EXPECT_EQ(RegReadQword(hive, kDxdiagKey, L"GraphicCardCount", 0), 2);
  }
  // Only the first list of a process counts.
  ApplyGraphicCardList(detector, {kNvidia, kAmd});
  EXPECT_EQ(detector.Snapshot().second_vendor, " Intel Corporation");
}

TEST_F(GraphicInfoDetectorTest, ApplyMatchedCardFirstOfTwo) {
  CacheOpengl(L"NVIDIA Corporation", L"GeForce RTX");
  GraphicInfoDetector detector;
  ApplyGraphicCardList(detector, {kNvidia, kIntel});
  EXPECT_EQ(detector.Snapshot().driver_version, " 31.2");
  EXPECT_EQ(detector.Snapshot().second_renderer, " Intel(R) UHD");
}

TEST_F(GraphicInfoDetectorTest, ApplySingleCard) {
  CacheOpengl(L"ATI Technologies Inc.", L"AMD Radeon RX 6600");
  GraphicInfoDetector detector;
  ApplyGraphicCardList(detector, {kAmd});
  const GraphicInfoRecord info = detector.Snapshot();
  EXPECT_EQ(info.driver_version, " 31.3");
  EXPECT_EQ(info.second_vendor, "");
  EXPECT_EQ(info.card_count, 1);
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, kDxdiagKey, L"GraphicCardCount", 0), 1);
}

TEST_F(GraphicInfoDetectorTest, ApplyWithoutMatchingCard) {
  CacheOpengl(L"Intel", L"Intel(R) Arc");
  GraphicInfoDetector detector;
  ApplyGraphicCardList(detector, {kOther, kNvidia, kAmd});
  const GraphicInfoRecord info = detector.Snapshot();
  EXPECT_EQ(info.driver_version, "");
  EXPECT_EQ(info.second_renderer, " Virtual");
  EXPECT_EQ(info.card_count, 2);
}

TEST_F(GraphicInfoDetectorTest, ApplyWithoutVendorWordSavesNothing) {
  CacheOpengl(L"Mesa", L"llvmpipe");
  GraphicInfoDetector detector;
  ApplyGraphicCardList(detector, {kIntel, kNvidia});
  EXPECT_EQ(detector.Snapshot().second_vendor, "");
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, kDxdiagKey, L"GraphicCardCount", -5), -5);
}

TEST_F(GraphicInfoDetectorTest, ReadersSeeWholeAssignments) {
  CacheOpengl(L"NVIDIA Corporation", L"GeForce RTX");
  GraphicInfoDetector detector;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      const GraphicInfoRecord info = detector.Snapshot();
      // The driver and the second card are assigned together.
      if (!info.driver_version.empty()) {
        EXPECT_EQ(info.second_renderer, " Intel(R) UHD");
      }
    }
  });
  ApplyGraphicCardList(detector, {kIntel, kNvidia});
  done = true;
  reader.join();
}
