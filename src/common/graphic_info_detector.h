#pragma once
// What the installer knows about the machine's graphics: the OpenGL facts the
// client's assistant measured, the matching display adapter's driver and a
// second adapter. Everything is mirrored in the registry cache, so a run
// starts from what an earlier run (or the installed client) found.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <vector>

struct GraphicCardInfo;

struct GraphicInfoRecord {
  int32_t opengl_major = 0;
  int32_t opengl_minor = 0;
  std::string opengl_vendor;
  std::string opengl_renderer;
  std::string opengl_version;
  std::string graphics_vendor;
  std::string driver_version;
  std::string driver_date;
  std::string second_vendor;
  std::string second_renderer;
  std::string second_driver_version;
  std::string second_driver_date;
  int32_t card_count = 0;
};

class GraphicInfoDetector {
 public:
  static GraphicInfoDetector& Instance();

  // Loads the registry cache. The process uses Instance(); tests build their own.
  GraphicInfoDetector();
  ~GraphicInfoDetector();
  GraphicInfoDetector(const GraphicInfoDetector&) = delete;
  GraphicInfoDetector& operator=(const GraphicInfoDetector&) = delete;

  // A consistent copy of every value; readers on other threads use this while
  // the probes may be changing the record.
  GraphicInfoRecord Snapshot() const;
  bool ready() const;

  // True when the OpenGL values are complete.
  bool LoadOpenglInfo();
  void LoadGraphicCardCache();
  void SaveGraphicCardCache();
  bool HasGraphicCardCountCache();

  // The OpenGL probe through the client's assistant (opengl_probe.cpp).
  void FetchOpenglInfo();
  void WaitOpenglInfo();

  // The second-card search after 60 s (second_graphic_card.cpp).
  void DelayGetSecondGraphicCardInfo();
  bool stopping() const { return stop_.load(); }
  bool has_second_card_task() const { return second_card_task_.valid(); }

 private:
  friend void ApplyGraphicCardList(GraphicInfoDetector& detector,
                                   std::vector<GraphicCardInfo> cards);
  friend void StartSecondCardSearchOnce(GraphicInfoDetector& detector, bool delayed);

  void SaveGraphicCardCacheLocked();  // caller holds cache_mutex_
  void MarkReady();

  bool ready_ = false;
  GraphicInfoRecord info_;
  mutable std::mutex cache_mutex_;
  std::condition_variable ready_changed_;
  std::future<void> second_card_task_;
  std::atomic<bool> stop_{false};
  // One process has one detector, so these stand for the process-wide flags.
  std::once_flag second_card_once_;
  std::once_flag apply_once_;
};
