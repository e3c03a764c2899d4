#include "download/progress_handler.h"

#include "download/slice_manager.h"
#include "download/task_launch.h"

namespace rangedl {

ProgressHandler::ProgressHandler(DownloadOptions* options, std::shared_ptr<SliceManager> manager)
    : options_(options), manager_(std::move(manager)) {
  // A loop that cannot start throws: the job then ends with its code.
  if (options_ && manager_) task_ = launch_task([this] { run(); });
}

ProgressHandler::~ProgressHandler() {
  if (task_.valid()) task_.wait();
}

void ProgressHandler::run() {
  for (;;) {
    if (options_->stop_event->wait(500)) return;
    if (options_->user_stop_event && options_->user_stop_event->is_set()) return;
    if (!options_->progress_callback || !manager_) continue;
    try {
      options_->progress_callback(manager_->file_size(), manager_->total_downloaded());
    } catch (...) {
      // The caller's callback failed this time; the next period tries again.
    }
  }
}

}  // namespace rangedl
