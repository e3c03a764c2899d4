#include "download/progress_handler.h"

#include "download/slice_manager.h"

namespace rangedl {

ProgressHandler::ProgressHandler(DownloadOptions* options, std::shared_ptr<SliceManager> manager)
    : options_(options), manager_(std::move(manager)) {
  if (options_ && manager_) task_ = std::async(std::launch::async, [this] { run(); });
}

ProgressHandler::~ProgressHandler() {
  if (task_.valid()) task_.wait();
}

void ProgressHandler::run() {
  for (;;) {
    if (options_->stop_event->wait(500)) return;
    if (options_->user_stop_event && options_->user_stop_event->is_set()) return;
    if (options_->progress_callback && manager_)
      options_->progress_callback(manager_->file_size(), manager_->total_downloaded());
  }
}

}  // namespace rangedl
