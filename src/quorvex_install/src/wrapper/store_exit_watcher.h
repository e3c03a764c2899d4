#pragma once
// After an app was handed to the client store at completion, the install
// window stays until the store goes away: this watcher looks for the store's
// process every five seconds and tells the window once it is gone (or the
// process list cannot be read).
#include <chrono>
#include <functional>

struct StoreExitWatch {
  // True while the store runs; false when it is gone or the list failed.
  std::function<bool()> store_running;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The machine's process list and a real sleep.
StoreExitWatch RealStoreExitWatch();

// Blocks: waits 5 s, then checks every 5 s; calls `on_exit` once and returns
// when the store is no longer running.
void WatchStoreExit(const StoreExitWatch& watch, const std::function<void()>& on_exit);
