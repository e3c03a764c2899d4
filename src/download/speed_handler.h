#pragma once
// Reports the bytes received during each second to the speed callback while
// a job transfers.
#include <cstdint>
#include <future>
#include <memory>

#include "download/download_options.h"

namespace rangedl {

class SliceManager;

class SpeedHandler {
 public:
  SpeedHandler(int64_t initial_bytes, DownloadOptions* options, std::shared_ptr<SliceManager> manager);
  virtual ~SpeedHandler();
  SpeedHandler(const SpeedHandler&) = delete;
  SpeedHandler& operator=(const SpeedHandler&) = delete;

 private:
  void run();

  std::future<void> task_;
  int64_t initial_bytes_;
  int64_t last_bytes_ = 0;
  DownloadOptions* options_;
  std::shared_ptr<SliceManager> manager_;
};

}  // namespace rangedl
