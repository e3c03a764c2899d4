/*
 * Holds one record of graphics facts, filled from the registry at construction and guarded by
 * cache_mutex_. Loading overwrites fields with the cached values, saving writes the adapter part
 * back, and other threads take a copy through Snapshot. The public loaders and
 * SaveGraphicCardCache lock the mutex themselves, so code that already holds it must call
 * SaveGraphicCardCacheLocked instead.
 */
#include "common/graphic_info_detector.h"

#include "common/gpu_vendor.h"
#include "common/graphic_info_cache.h"
#include "platform/registry.h"

namespace {

// Names of the cached display-adapter texts, in the order they are saved.
struct CardText {
  const wchar_t* name;
  std::string GraphicInfoRecord::*member;
};
// Drives both load and save, so a text added here is handled in both directions.
constexpr CardText kCardTexts[] = {
    {L"OpenglDriverVersion", &GraphicInfoRecord::driver_version},
    {L"OpenglDriverPublishDate", &GraphicInfoRecord::driver_date},
    {L"SecondGCVendor", &GraphicInfoRecord::second_vendor},
    {L"SecondGCRenderer", &GraphicInfoRecord::second_renderer},
    {L"SecondGCDriverVersion", &GraphicInfoRecord::second_driver_version},
    {L"SecondGCDriverPublishDate", &GraphicInfoRecord::second_driver_date},
};
constexpr wchar_t kCardCount[] = L"GraphicCardCount";

}  // namespace

GraphicInfoDetector& GraphicInfoDetector::Instance() {
  static GraphicInfoDetector detector;
  return detector;
}

GraphicInfoDetector::GraphicInfoDetector() {
  LoadOpenglInfo();
  LoadGraphicCardCache();
}

GraphicInfoDetector::~GraphicInfoDetector() {
  // Raised before the wait so that a task polling stopping() can end early. The wait keeps the
  // members alive until the task has finished with them.
  stop_ = true;
  if (second_card_task_.valid()) second_card_task_.wait();
}

GraphicInfoRecord GraphicInfoDetector::Snapshot() const {
  std::lock_guard lock(cache_mutex_);
  return info_;
}

bool GraphicInfoDetector::ready() const {
  std::lock_guard lock(cache_mutex_);
  return ready_;
}

bool GraphicInfoDetector::LoadOpenglInfo() {
  std::lock_guard lock(cache_mutex_);
  info_.opengl_vendor = ReadGraphicInfoString(L"OpenglVendor", false);
  info_.opengl_renderer = ReadGraphicInfoString(L"OpenglRenderer", false);
  info_.opengl_version = ReadGraphicInfoString(L"OpenglVersion", false);
  info_.opengl_major = static_cast<int32_t>(ReadGraphicInfoQword(L"OpenglMajorVersion", false));
  info_.opengl_minor = static_cast<int32_t>(ReadGraphicInfoQword(L"OpenglMinorVersion", false));
  // Derived on each load instead of cached, so it follows the two texts just read.
  info_.graphics_vendor = ClassifyGpuVendor(info_.opengl_vendor, info_.opengl_renderer);
  return !info_.opengl_vendor.empty() && !info_.opengl_renderer.empty() &&
         !info_.opengl_version.empty() && !info_.graphics_vendor.empty() &&
         info_.opengl_major != 0 && info_.opengl_minor != 0;
}

void GraphicInfoDetector::LoadGraphicCardCache() {
  std::lock_guard lock(cache_mutex_);
  for (const CardText& text : kCardTexts) info_.*text.member = ReadGraphicInfoString(text.name, true);
  const uint64_t count = ReadGraphicInfoQword(kCardCount, true);
  // A missing count reads as 0 and becomes 1, while 2 stays 2.
  info_.card_count = count > 1 ? static_cast<int32_t>(count) : 1;
}

void GraphicInfoDetector::SaveGraphicCardCache() {
  std::lock_guard lock(cache_mutex_);
  SaveGraphicCardCacheLocked();
}

void GraphicInfoDetector::SaveGraphicCardCacheLocked() {
  // An empty text never erases what an earlier run found.
  for (const CardText& text : kCardTexts) {
    const std::string& value = info_.*text.member;
    if (!value.empty()) WriteGraphicInfoString(text.name, value, true);
  }
  const uint64_t count = static_cast<uint64_t>(static_cast<int64_t>(info_.card_count));
  WriteGraphicInfoQword(kCardCount, &count, true);
}

bool GraphicInfoDetector::HasGraphicCardCountCache() {
  std::lock_guard lock(cache_mutex_);
  // Asks the registry itself, because the loaded card_count is 1 even when nothing was cached.
  return RegQwordExistsHklm(GraphicInfoKey(true), kCardCount);
}

void GraphicInfoDetector::MarkReady() {
  {
    // Setting the flag under the mutex keeps a waiter from missing the change between its test and
    // its sleep. Notifying after the unlock lets a woken thread take the mutex at once.
    std::lock_guard lock(cache_mutex_);
    ready_ = true;
  }
  ready_changed_.notify_all();
}
