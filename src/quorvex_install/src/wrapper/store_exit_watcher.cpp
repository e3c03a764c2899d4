/*
 * Polls the process list for the client store and calls back once it is gone.
 */
#include "wrapper/store_exit_watcher.h"

#include <thread>

#include "platform/process_util.h"

namespace {

constexpr std::chrono::milliseconds kStoreCheckInterval{5000};

}  // namespace

StoreExitWatch RealStoreExitWatch() {
  return {[] { return FindProcessIdByName(L"QuorvexStore.exe") != 0; },
          [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }};
}

void WatchStoreExit(const StoreExitWatch& watch, const std::function<void()>& on_exit) {
  // Sleeping first gives a store that was just launched one interval to appear.
  do {
    watch.sleep(kStoreCheckInterval);
  } while (watch.store_running());
  on_exit();
}
