#pragma once
// Reports (file size, bytes received) to the progress callback every 500 ms
// while a job transfers.
#include <future>
#include <memory>

#include "download/download_options.h"

namespace rangedl {

class SliceManager;

class ProgressHandler {
 public:
  ProgressHandler(DownloadOptions* options, std::shared_ptr<SliceManager> manager);
  virtual ~ProgressHandler();
  ProgressHandler(const ProgressHandler&) = delete;
  ProgressHandler& operator=(const ProgressHandler&) = delete;

 private:
  void run();

  std::future<void> task_;
  DownloadOptions* options_;
  std::shared_ptr<SliceManager> manager_;
};

}  // namespace rangedl
