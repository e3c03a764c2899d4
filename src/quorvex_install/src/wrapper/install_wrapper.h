#pragma once
// The base of every front end: owns the install variant and its task thread,
// answers pause, resume and stop requests, and stops the task with a bounded
// wait. The task thread holds the variant too, so a variant outlives a task
// that was left running.
#include "impl/install_impl.h"
#include "impl/install_notify.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

class InstallWrapper : public IInstallNotify, public std::enable_shared_from_this<InstallWrapper> {
 public:
  InstallWrapper() = default;
  ~InstallWrapper() override;

  void OnUserInstallCtrl(const InstallCtrl& ctrl) override;
  virtual void Exec() = 0;
  virtual void StopInstallTask();

  void SetImpl(std::unique_ptr<InstallImpl> variant);
  InstallImpl* impl_ptr() const { return impl.get(); }

 protected:
  // Called on the task thread once InstallImpl::Run has returned, while the
  // front end is still there (it is reached through a weak reference): a
  // task whose last event never came has still ended.
  virtual void OnInstallTaskEnded() {}
  void DoStopInstallTask();
  void StartInstallTask();
  // Waits until the variant's task state is terminal, or its Run has
  // returned, or the deadline passed; false only at the deadline.
  bool WaitForTaskEnd(std::chrono::steady_clock::time_point deadline);

  std::atomic<bool> stopping{false};
  std::shared_ptr<InstallImpl> impl;
  std::thread install_task;
};

// The desktop and start-menu shortcuts the options ask for.
void CreateShortcutsFromOptions();
// Opens the client store with the configured or a built link and reports it.
void LaunchStoreAndReport();

// Makes the process-wide once-flag of the stop body usable again (tests).
void ResetStopOnceForTesting();
