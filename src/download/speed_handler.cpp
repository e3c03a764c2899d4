#include "download/speed_handler.h"

#include "download/slice_manager.h"
#include "download/task_launch.h"

namespace rangedl {

SpeedHandler::SpeedHandler(int64_t initial_bytes, DownloadOptions* options, std::shared_ptr<SliceManager> manager)
    : initial_bytes_(initial_bytes), options_(options), manager_(std::move(manager)) {
  // A loop that cannot start throws: the job then ends with its code.
  if (options_ && manager_) task_ = launch_task([this] { run(); });
}

SpeedHandler::~SpeedHandler() {
  if (task_.valid()) task_.wait();
}

void SpeedHandler::run() {
  last_bytes_ = initial_bytes_;
  for (;;) {
    if (options_->stop_event->wait(1000)) return;
    if (options_->user_stop_event && options_->user_stop_event->is_set()) return;
    // Counts the bytes that the plan dropped too (a slice fetched again, the
    // switch to one stream): a count that fell back would report nothing
    // until the new transfers had made up for it, and a stall meanwhile
    // would go unseen.
    const int64_t sum = manager_->received_total();
    // A drop caught half-way can still read low for a moment: such a tick
    // reports nothing rather than a negative speed.
    if (sum >= last_bytes_) {
      const int64_t speed = sum - last_bytes_;
      last_bytes_ = sum;
      try {
        if (options_->speed_callback) options_->speed_callback(speed);
      } catch (...) {
        // The caller's callback failed this time; the next second tries again.
      }
    }
  }
}

}  // namespace rangedl
