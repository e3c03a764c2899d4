#pragma once
// Driving the installer's windows inside a test: the skins come from the
// test program's own "ZIPRES" resource as in the installer, steps run from a
// thread timer while a modal loop spins, and clicks go through the window's
// paint manager as mouse messages. Windows are looked up among this
// thread's own, since other test programs share the display.
#include "impl/install_impl.h"
#include "recording_sdk_client.h"
#include "support/test_support.h"
#include "tesva/core/control.h"
#include "tesva/core/window_impl_base.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class InstallUI;

namespace windowtest {

// Hands the skin zip to the UI framework; a product name of our own keeps
// the client "not installed".
void PrepareInstallerUi();

// A window of this thread by class name, or null.
HWND FindThreadWindow(const wchar_t* class_name);
Tesva::WindowImplBase* WindowObject(HWND hwnd);
Tesva::CControlUI* Control(HWND hwnd, const wchar_t* name);
// Lays the window out and posts a press and a release at the control's
// centre; false when the control is hidden or not laid out yet.
bool Click(HWND hwnd, const wchar_t* name);

// Runs the steps in order, each until it returns true, from a thread timer
// (so they run inside whichever modal loop spins); gives up after
// timeout_ms in total and records a failure.
class Script {
 public:
  explicit Script(std::vector<std::function<bool()>> steps, unsigned timeout_ms = 15000);
  ~Script();
  bool done() const;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  std::vector<std::function<bool()>> steps_;
  size_t next_ = 0;
  ULONGLONG deadline_;
  UINT_PTR timer_ = 0;
};

// An install variant that ends at once, as a finished install task does,
// counting its runs when given a counter.
class FinishedVariant : public InstallImpl {
 public:
  explicit FinishedVariant(std::atomic<int>* runs = nullptr)
      : InstallImpl(std::weak_ptr<IInstallNotify>()), runs_(runs) {}
  int32_t Run() override {
    if (runs_ != nullptr) ++*runs_;
    {
      std::lock_guard lock(state_mutex);
      state = kTaskComplete;
    }
    state_cond.notify_all();
    return 0;
  }
  void Stop() override {}
  void Pause() override {}
  void Resume() override {}

 private:
  std::atomic<int>* runs_;
};

// Gives `window` an install task that ends at once (FinishedVariant) and runs
// the window's loop: once its window of class `window_class` shows and the
// task has run, `steps` run in order (see Script), each given the window's
// handle. When the loop ends, every step must be done and the window gone.
void RunWithFinishedTask(InstallUI& window, const wchar_t* window_class,
                         std::vector<std::function<bool(HWND)>> steps,
                         unsigned timeout_ms = 15000);

// True when the window's big and small icons are the program's icon 101.
bool HasProgramIcon(HWND hwnd);

// Makes the client of the test's product (PrepareInstallerUi) look
// installed: a version, both executables, and the brand code given (10
// without the store UI library makes it a reinstall). Must come before the
// process first asks whether the client is installed (it asks once).
class InstalledClient {
 public:
  explicit InstalledClient(int64_t brand_code = 0);
  ~InstalledClient();
  InstalledClient(const InstalledClient&) = delete;
  InstalledClient& operator=(const InstalledClient&) = delete;

 private:
  testsupport::TempDir root_;
  std::wstring key_;
};

// A process named as the client's store (a copy of process_helper that
// sleeps), so that store links go to the sender of SetStoreLinkSender, as
// they go over IPC to a running store, instead of starting the store program.
class RunningStore {
 public:
  RunningStore();
  ~RunningStore();  // ends it
  RunningStore(const RunningStore&) = delete;
  RunningStore& operator=(const RunningStore&) = delete;
  bool started() const { return process_ && process_->started(); }

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::ChildProcess> process_;
};

// Takes the store links in the place of the store (SetStoreLinkSender) from
// Record() on, from any thread, and keeps them; the sender is unset when the
// guard ends.
class StoreLinkRecorder {
 public:
  StoreLinkRecorder() = default;
  ~StoreLinkRecorder();
  StoreLinkRecorder(const StoreLinkRecorder&) = delete;
  StoreLinkRecorder& operator=(const StoreLinkRecorder&) = delete;
  void Record();
  // The links taken so far, in order.
  std::vector<std::string> Links() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> links_;
};

// Spins this thread's messages until `until` holds or timeout_ms passed.
bool PumpUntil(const std::function<bool()>& until, unsigned timeout_ms = 10000);

// Another program on the desktop (window_message_sender) posts `msg` to the
// window once with every value of `wparams`, then sends it with the first,
// while this thread's messages spin: its exit code, 0 when the window
// answered the send (-2 when it did not end within 30 s). The posts may still
// be queued when it returns.
int MessageFromAnotherProgram(HWND hwnd, UINT msg, const std::vector<uint64_t>& wparams);

// Recorded events with this code whose parameters hold every given pair.
std::vector<telemetry_test::RecordedEvent> EventsWith(
    const telemetry_test::RecordingSdkClient& sdk, const std::string& code,
    const std::vector<std::pair<std::string, std::string>>& params);

}  // namespace windowtest
