/*
 * Drives a GraphicInfoDetector from registry values and from hand-made card lists, without
 * starting a program. The tests write cached OpenGL texts or a card count, build a detector and
 * compare its Snapshot; applying a card list adds the driver and second card, which are then read
 * back from both hives. Building the detector is itself a step that takes in the cache, so whether
 * a value is written before or after it decides what a test proves.
 */
#include "common/graphic_info_detector.h"

#include "common/graphic_info_cache.h"
#include "common/second_graphic_card.h"
#include "support/product_registry_fixture.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

using testsupport::kAssistantKey;
using testsupport::kDxdiagKey;

namespace {

class GraphicInfoDetectorTest : public testsupport::ProductRegistryTest {
 protected:
  // Writes a full OpenGL record to the user hive. The defaults 4 and 6 make it complete; a test
  // passes a minor version of 0 to get one that counts as incomplete.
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

// The leading blank in each text is deliberate: the expected values below carry it too, so the
// texts must reach the snapshot and the registry untrimmed.
const GraphicCardInfo kIntel = Card(" Intel(R) UHD", " Intel Corporation", " 31.1", " 7/29/2022");
const GraphicCardInfo kNvidia = Card(" NVIDIA RTX", " NVIDIA", " 31.2", " 6/14/2023");
const GraphicCardInfo kAmd = Card(" AMD Radeon", " Advanced Micro Devices", " 31.3", " 1/31/2023");
const GraphicCardInfo kOther = Card(" Virtual", " Contoso", " 1.0", " 2/2/2020");

}  // namespace

// With nothing stored the card count is still 1 and the vendor name is UNKNOWN, not empty. A load
// that finds no complete record returns false and leaves the detector not ready.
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

// The hives are chosen value by value, not as a whole record. An empty text or a 0 in the user
// hive counts as missing: vendor "" gives way to "Intel" and major 0 to 4, while the renderer and
// minor 5 of the user hive win over the machine's.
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

// A minor version of 0 makes the load return false, yet the values that were read stay in the
// snapshot, here major 4.
TEST_F(GraphicInfoDetectorTest, MinorVersionZeroIsIncomplete) {
  CacheOpengl(L"NVIDIA Corporation", L"GeForce", 4, 0);
  GraphicInfoDetector detector;
  EXPECT_FALSE(detector.LoadOpenglInfo());
  EXPECT_EQ(detector.Snapshot().opengl_major, 4);
}

// A missing count and a stored 0 both read as 1, so a snapshot does not tell them apart from a
// real single card.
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

// Empty texts are skipped when saving, so "Earlier vendor" survives, but the count is written
// regardless and 3 becomes 1. The detector has to be built before the 3 is stored, or it would
// load that count and write it back.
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

// The check reads the registry at each call, so one detector sees all three states. A count in the
// user hive is ignored, and so is one stored as the text "2"; the machine hive must hold a number.
TEST_F(GraphicInfoDetectorTest, CountCacheOnlyCountsInTheMachineHive) {
  GraphicInfoDetector detector;
  RegWriteQword(HKEY_CURRENT_USER, kDxdiagKey, L"GraphicCardCount", 2);
  EXPECT_FALSE(detector.HasGraphicCardCountCache());
  RegWriteString(HKEY_LOCAL_MACHINE, kDxdiagKey, L"GraphicCardCount", L"2");
  EXPECT_FALSE(detector.HasGraphicCardCountCache());
  RegWriteQword(HKEY_LOCAL_MACHINE, kDxdiagKey, L"GraphicCardCount", 2);
  EXPECT_TRUE(detector.HasGraphicCardCountCache());
}

// The card list as the system lists it, matched to the cached OpenGL vendor.
TEST_F(GraphicInfoDetectorTest, ApplyGraphicCardListCases) {
  using Text = std::optional<std::string>;
  struct Case {
    const char* name;
    const wchar_t* vendor;
    const wchar_t* renderer;
    std::vector<GraphicCardInfo> cards;
    // An unset text is not compared at all, while "" demands an empty field. The two look alike in
    // the table but mean different things.
    Text driver_version, driver_date;
    Text second_vendor, second_renderer, second_driver_version, second_driver_date;
    std::optional<int32_t> card_count;
    // GraphicCardCount of the machine hive afterwards, -5 for none.
    std::optional<int64_t> stored_count;
  };
  // The cached vendor picks the card whose driver is reported, and another card becomes the second
  // one: NVIDIA with {Intel, NVIDIA} gives driver " 31.2" and second card Intel. Without a match
  // the driver stays empty and the first listed card becomes the second one; the count is then 2
  // although three cards are listed. A vendor that is not recognised stores no count, so the read
  // falls back to -5.
  const Case cases[] = {
      {"matched card second of two", L"NVIDIA Corporation", L"GeForce RTX", {kIntel, kNvidia},
       " 31.2", " 6/14/2023", " Intel Corporation", " Intel(R) UHD", " 31.1", " 7/29/2022", 2, 2},
      {"matched card first of two", L"NVIDIA Corporation", L"GeForce RTX", {kNvidia, kIntel},
       " 31.2", {}, {}, " Intel(R) UHD", {}, {}, {}, {}},
      {"single card", L"ATI Technologies Inc.", L"AMD Radeon RX 6600", {kAmd},
       " 31.3", {}, "", {}, {}, {}, 1, 1},
      {"no matching card", L"Intel", L"Intel(R) Arc", {kOther, kNvidia, kAmd},
       "", {}, {}, " Virtual", {}, {}, 2, {}},
      {"no vendor word saves nothing", L"Mesa", L"llvmpipe", {kIntel, kNvidia},
       {}, {}, "", {}, {}, {}, {}, -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case has saved its cards in the registry, and the next detector would load them
    // as its cache.
    Clean();
    CacheOpengl(c.vendor, c.renderer);
    // Each case needs its own detector, because a detector takes only the first list applied to
    // it.
    GraphicInfoDetector detector;
    ApplyGraphicCardList(detector, c.cards);
    const GraphicInfoRecord info = detector.Snapshot();
    const auto expect = [](const Text& expected, const std::string& got, const char* what) {
      if (expected) EXPECT_EQ(got, *expected) << what;
    };
    expect(c.driver_version, info.driver_version, "driver version");
    expect(c.driver_date, info.driver_date, "driver date");
    expect(c.second_vendor, info.second_vendor, "second vendor");
    expect(c.second_renderer, info.second_renderer, "second renderer");
    expect(c.second_driver_version, info.second_driver_version, "second driver version");
    expect(c.second_driver_date, info.second_driver_date, "second driver date");
    if (c.card_count) EXPECT_EQ(info.card_count, *c.card_count);
    if (c.stored_count)
      EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, kDxdiagKey, L"GraphicCardCount", -5), *c.stored_count);
  }
}

TEST_F(GraphicInfoDetectorTest, AppliedCardsAreSavedInBothHivesAndOnlyTheFirstListCounts) {
  CacheOpengl(L"NVIDIA Corporation", L"GeForce RTX");
  GraphicInfoDetector detector;
  ApplyGraphicCardList(detector, {kIntel, kNvidia});
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    EXPECT_EQ(RegReadString(hive, kDxdiagKey, L"OpenglDriverVersion", L""), L" 31.2");
    EXPECT_EQ(RegReadString(hive, kDxdiagKey, L"SecondGCRenderer", L""), L" Intel(R) UHD");
    EXPECT_EQ(RegReadQword(hive, kDxdiagKey, L"GraphicCardCount", 0), 2);
  }
  // Only the first list of a process counts.
  ApplyGraphicCardList(detector, {kNvidia, kAmd});
  // Had the second list been taken, the second card would now be the AMD one.
  EXPECT_EQ(detector.Snapshot().second_vendor, " Intel Corporation");
}

// One thread copies snapshots in a loop while the other applies a card list. A copy that shows a
// driver version without the second card would mean that the record was read halfway through an
// update.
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
  // The flag ends the reader's loop, and the join must come before the detector and the flag go
  // out of scope, since the reader uses both by reference.
  done = true;
  reader.join();
}
