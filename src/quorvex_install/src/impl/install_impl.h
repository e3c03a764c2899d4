#pragma once
// The base of the install variants: the task state the front end waits on,
// the run control that pause, resume and stop change, the component list,
// and the notifications through which a variant tells the world how it goes.
#include "config/exit_code.h"
#include "impl/install_component.h"
#include "impl/install_notify.h"
#include "platform/scoped_handle.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum InstallTaskState : int32_t {
  kTaskNotStarted = 0,
  kTaskStarted = 1,
  kTaskRequesting = 2,
  kTaskDownloading = 3,
  kTaskDownloaded = 4,
  kTaskInstallStart = 5,
  kTaskInstalling = 6,
  kTaskInstallEnd = 7,
  kTaskComplete = 8,
  kTaskFailed = 100,
  kTaskCancelled = 101,
};

enum RunControl : int32_t { kRunning = 0, kPaused = 1, kStopped = 2 };

// The part of a run under way, valued by the exit code that a failure in it
// ends with when no step recorded one (an exception): the component list,
// the download, the install of the components, the switch to the normal mode.
enum class RunStage : int32_t { kComponentList = 1, kDownload = 2, kInstall = 3, kSwitch = 9 };

bool IsTerminalTaskState(int32_t state);


// How long a stop waits for the install task in all: the variant's own wait
// for its running work and the front end's wait for the task's end share it.
inline constexpr std::chrono::seconds kTaskStopWait{3};

class InstallImpl {
 public:
  explicit InstallImpl(std::weak_ptr<IInstallNotify> notify);
  virtual ~InstallImpl() = default;
  InstallImpl(const InstallImpl&) = delete;
  InstallImpl& operator=(const InstallImpl&) = delete;

  virtual int32_t Run() = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Stop, waiting for running work at most until the deadline; the front
  // end passes the deadline of its whole stop. Variants that wait for
  // nothing keep this default.
  virtual void StopBy(std::chrono::steady_clock::time_point deadline) {
    (void)deadline;
    Stop();
  }

  void NotifyStart();
  void NotifyInstallStart();
  void NotifyInstalling(uint64_t index, int32_t type);
  void NotifyInstallEnd();
  void NotifyComplete();
  void NotifyError();
  void NotifyCancel();
  int32_t BadExit(std::string_view message);

  void PostEvent(const InstallEvent& event);

  // True once a stop was asked for (the run control is stopped).
  bool StopRequested();
  // The same check at a step's start: a stopped run gets its stop's exit
  // code and one log line naming the step it ends before.
  bool EndIfStopped(std::string_view step);
  // Ends a run that an unexpected exception left: a stop stays a stop, any
  // other run fails with the code of the stage it was in unless a step set
  // one; logged, and ended through BadExit.
  int32_t FailOnException(std::string_view what);
  // The task thread's Run has returned, whatever it posted: a stop then
  // waits no longer for a terminal state that may never come.
  void MarkRunReturned();
  bool RunReturnedLocked() const { return run_returned_; }

  std::atomic<int32_t> state{0};
  // Set where each stage starts; the progress state above says nothing of
  // the stage before the first progress report.
  std::atomic<RunStage> stage{RunStage::kComponentList};
  int32_t control = 0;
  std::mutex control_mutex;
  std::condition_variable control_cond;
  std::mutex state_mutex;
  std::condition_variable state_cond;
  std::vector<flow::Component> components;
  std::weak_ptr<IInstallNotify> notify;
  std::wstring seven_zip_path;
  // The written 7-Zip library, open with writing and deleting denied from
  // its check until the install stage has loaded it for the last time, and
  // the path that reaches exactly that file (no link on the way).
  platform::ScopedHandle seven_zip_guard;
  std::wstring seven_zip_load_path;
  // Archives whose digest this run has checked, by component name, each held
  // against writers from that check until it is unpacked.
  std::map<std::string, platform::ScopedHandle> held_archives;
  // The download folder, held against renaming for the run, and whether only
  // Administrators can have written it (ours and protected before this run
  // downloaded into it).
  platform::ScopedHandle download_folder_guard;
  bool download_folder_trusted = false;
  // The data folder and its Component folder were taken in this run (made
  // or checked, and given their lists): once protected, ordinary users can
  // change neither, so the install stage does not walk them again.
  bool data_folders_prepared = false;
  // An installation was there when this run began: a working client, or one
  // a completed install recorded ("Version" under the product key) whose
  // programs are damaged. A failure then keeps its registration.
  bool installation_existed = false;

 private:
  void SetTerminalState(int32_t terminal);

  bool run_returned_ = false;  // guarded by state_mutex
};

// The system clock in 100 ns ticks since 1970-01-01 UTC.
int64_t SystemClockTicks();
