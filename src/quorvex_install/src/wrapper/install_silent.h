#pragma once
// The front end without any window: reports its start, runs the install
// task, waits for its end and, on completion, opens the client store.
#include "wrapper/install_wrapper.h"

#include <condition_variable>
#include <mutex>

class InstallSilent : public InstallWrapper {
 public:
  void PostInstallEvent(const InstallEvent& event) override { OnInstallEvent(event); }
  void PostAppState(const AppInstallState& state) override { OnAppState(state); }
  void OnInstallEvent(const InstallEvent& event) override;
  void OnAppState(const AppInstallState&) override {}
  void Exec() override;
  void MarkTaskDone();

 protected:
  void OnInstallTaskEnded() override;

 private:
  std::mutex done_mutex;
  std::condition_variable done_cond;
  // Set with the task's last event. A stop sets `stopping` even before the
  // task starts, so the wait cannot rest on that flag alone.
  bool task_ended = false;
  // The task thread has ended, with or without its last event (its handling
  // may have thrown).
  bool thread_ended = false;
  std::atomic<bool> completed{false};
};
