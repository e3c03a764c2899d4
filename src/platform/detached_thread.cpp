#include "platform/detached_thread.h"

#include <future>
#include <thread>
#include <utility>

namespace platform {

void StartDetachedThread(std::function<void()> fn) {
  std::promise<void> detached;
  std::thread thread([started = detached.get_future(), fn = std::move(fn)]() mutable {
    started.wait();
    fn();
  });
  thread.detach();
  detached.set_value();
}

}  // namespace platform
