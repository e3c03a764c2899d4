/*
 * Completes the detector's graphics record with driver details and a second card taken from the
 * dxdiag report. Both ways of starting, detached or delayed, lead to SearchSecondCard, which
 * parses the report and hands the list to ApplyGraphicCardList. One once-flag limits the start and
 * another the applying.
 */
#include "common/second_graphic_card.h"
#include "platform/detached_thread.h"

#include "common/contains_no_case.h"
#include "common/graphic_info_detector.h"

#include <chrono>
#include <thread>

namespace {

constexpr const char* kVendorWords[] = {"NVIDIA", "AMD", "Intel", "Qualcomm", "Microsoft"};
constexpr int kDelaySeconds = 60;

void SearchSecondCard(GraphicInfoDetector& detector) {
  std::vector<GraphicCardInfo> cards = ParseDxdiagReport();
  // While the vendor is unknown, apply_once_ is not used up, so a later search can still apply its
  // list.
  if (!detector.Snapshot().opengl_vendor.empty()) ApplyGraphicCardList(detector, std::move(cards));
}

}  // namespace

void ApplyGraphicCardList(GraphicInfoDetector& detector, std::vector<GraphicCardInfo> cards) {
  std::call_once(detector.apply_once_, [&] {
    // Even an empty list uses up the single application.
    if (cards.empty()) return;
    // Assigned and saved under the cache lock: report getters on other
    // threads copy the same members.
    std::lock_guard lock(detector.cache_mutex_);
    GraphicInfoRecord& info = detector.info_;
    for (const char* word : kVendorWords) {
      if (!ContainsNoCase(info.opengl_vendor, word) && !ContainsNoCase(info.opengl_renderer, word))
        continue;
      // Stays at cards.size() when no card fits the word; the driver fields are then left alone.
      size_t match = 0;
      while (match < cards.size() && !ContainsNoCase(cards[match].name, word) &&
             !ContainsNoCase(cards[match].manufacturer, word))
        ++match;
      if (match < cards.size()) {
        info.driver_version = cards[match].driver_version;
        info.driver_date = cards[match].driver_date;
      }
      if (cards.size() >= 2) {
        // Match 0 picks card 1; any other match, or none, picks card 0.
        const GraphicCardInfo& other = cards[match == 0 ? 1 : 0];
        info.second_vendor = other.manufacturer;
        info.second_renderer = other.name;
        info.second_driver_version = other.driver_version;
        info.second_driver_date = other.driver_date;
        info.card_count = 2;
      }
      detector.SaveGraphicCardCacheLocked();
      // Only the first word that fits the OpenGL strings counts; if none fits, nothing is saved.
      return;
    }
  });
}

void GetSecondGraphicCardInfo() { SearchSecondCard(GraphicInfoDetector::Instance()); }

void StartSecondCardSearchOnce(GraphicInfoDetector& detector, bool delayed) {
  std::call_once(detector.second_card_once_, [&detector, delayed] {
    if (delayed) {
      detector.DelayGetSecondGraphicCardInfo();
    } else {
      // The thread holds just a reference, so the detector must outlive the search.
      platform::StartDetachedThread([&detector] { SearchSecondCard(detector); });
    }
  });
}

void GraphicInfoDetector::DelayGetSecondGraphicCardInfo() {
  second_card_task_ = std::async(std::launch::async, [this] {
    // Sleeping in one-second steps lets the task notice stop_ within about a second instead of a
    // minute.
    for (int second = 0; second < kDelaySeconds; ++second) {
      if (stop_) return;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (stop_) return;
    SearchSecondCard(*this);
  });
}
