/*
 * Drives real installer windows from the thread that shows them: a timer runs scripted steps
 * inside the window's own message loop, where they look up skin controls and post mouse input to
 * them. The framework has to be pointed at its resources before a window is made, and a script has
 * to be set up before the blocking call it answers. Other helpers fake the surroundings of the
 * installer, such as an installed client, a running store or a foreign program sending messages,
 * and undo their global changes on destruction. The rest compares icons and filters recorded
 * telemetry.
 */
#include "window_test_support.h"

#include "boot/ui_resources.h"
#include "tesva/core/paint_manager.h"
#include "platform/client_paths.h"
#include "config/global_config.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "support/test_support.h"
#include "tool/launch_market.h"
#include "wrapper/install_ui.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>

namespace windowtest {

namespace {

// A timer without a window hands its callback no user data, so Tick finds its script here. There
// is room for one script at a time.
Script* g_script = nullptr;

}  // namespace

void PrepareInstallerUi() {
  ClientPaths::Instance().Init(Utf8ToWide(testsupport::UniqueName("QuorvexWindowTest")));
  PointUiFrameworkAtResources(::GetModuleHandleW(nullptr));
  // A failed ASSERT leaves only this function, so the caller goes on unless it checks for the
  // failure itself.
  ASSERT_NE(Tesva::CPaintManagerUI::GetResourceZipHandle(), nullptr) << "no skin resource";
}

// Looks only at visible top-level windows of the calling thread and ignores case in the class
// name. Hidden windows are passed over, so null can also mean that the window exists but is not
// shown yet.
HWND FindThreadWindow(const wchar_t* class_name) {
  struct Search {
    const wchar_t* name;
    HWND found;
  } search{class_name, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t name[128] = {};
        ::GetClassNameW(hwnd, name, 128);
        if (_wcsicmp(name, s->name) == 0 && ::IsWindowVisible(hwnd)) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The user data is taken for a framework object without a check, so the handle must belong to a
// framework window. Empty user data gives null, as does an object of another window type.
Tesva::WindowImplBase* WindowObject(HWND hwnd) {
  auto* wnd = reinterpret_cast<Tesva::CWindowWnd*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return dynamic_cast<Tesva::WindowImplBase*>(wnd);
}

Tesva::CControlUI* Control(HWND hwnd, const wchar_t* name) {
  Tesva::WindowImplBase* window = WindowObject(hwnd);
  return window ? window->GetPaintManager()->FindControl(name) : nullptr;
}

// Posts the click and returns before the button has acted; the window's loop handles it later.
// Pending painting is forced first, so that the control's position is up to date. False means the
// control is missing, hidden or has no area yet, which lets a script step simply try again.
bool Click(HWND hwnd, const wchar_t* name) {
  ::UpdateWindow(hwnd);
  Tesva::CControlUI* control = Control(hwnd, name);
  if (control == nullptr || !control->IsVisible()) return false;
  const RECT rc = control->GetPos();
  if (rc.right <= rc.left || rc.bottom <= rc.top) return false;
  // The click lands in the middle: a button from 10 to 110 across and 20 to 50 down is hit at 60,
  // 35.
  const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  ::PostMessageW(hwnd, WM_MOUSEMOVE, 0, at);
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
  return true;
}

// The deadline covers the whole script, not a single step. Ticks come about every 30 ms, but only
// while the constructing thread runs a message loop.
Script::Script(std::vector<std::function<bool()>> steps, unsigned timeout_ms)
    : steps_(std::move(steps)), deadline_(::GetTickCount64() + timeout_ms) {
  g_script = this;
  timer_ = ::SetTimer(nullptr, 0, 30, &Script::Tick);
}

Script::~Script() {
  if (timer_) ::KillTimer(nullptr, timer_);
  // KillTimer does not remove a timer message already in the queue; with the pointer cleared, such
  // a late tick returns at once.
  g_script = nullptr;
}

// Also true while a step is running and after a timeout, since both put the index at or past the
// end.
bool Script::done() const { return next_ >= steps_.size(); }

void CALLBACK Script::Tick(HWND, UINT, UINT_PTR, DWORD) {
  Script* script = g_script;
  if (script == nullptr || script->done()) return;
  if (::GetTickCount64() > script->deadline_) {
    ADD_FAILURE() << "script step " << script->next_ << " did not finish in time";
    // Close whatever this thread shows so the test ends.
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM) -> BOOL {
          ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
          return TRUE;
        },
        0);
    // Moving to the end stops further ticks from reporting the same timeout again.
    script->next_ = script->steps_.size();
    return;
  }
  // A step may open a modal box and so re-enter this timer: mark it taken.
  const size_t index = script->next_;
  // The mark lies past the end, so a nested tick sees a finished script and returns. With 2 steps,
  // running step 1 sets 2 + 1 + 1 = 4; afterwards the index becomes 2 if the step finished, or 1
  // again if it did not.
  script->next_ = script->steps_.size() + 1 + index;
  const bool finished = script->steps_[index]();
  // The script may have gone or been replaced while the step ran a nested loop, so the pointer is
  // compared before it is used again.
  if (g_script != script) return;
  script->next_ = finished ? index + 1 : index;
}

namespace {

// A finished install task that counts its own runs: the count lives as long
// as the task, which the window and its install thread hold.
class SelfCountingFinishedVariant : public FinishedVariant {
 public:
  // The base is constructed before runs_, so its constructor may keep this pointer but not count
  // through it yet.
  SelfCountingFinishedVariant() : FinishedVariant(&runs_) {}
  int runs() const { return runs_.load(); }

 private:
  std::atomic<int> runs_{0};
};

}  // namespace

// Shows the window with an install that is already finished and runs the steps on it. The window
// takes over the task, and Exec blocks until the window closes. The steps therefore have to close
// it, or the timeout will.
void RunWithFinishedTask(InstallUI& window, const wchar_t* window_class,
                         std::vector<std::function<bool(HWND)>> steps, unsigned timeout_ms) {
  auto variant = std::make_unique<SelfCountingFinishedVariant>();
  const SelfCountingFinishedVariant* task = variant.get();
  window.SetImpl(std::move(variant));
  HWND hwnd = nullptr;
  std::vector<std::function<bool()>> script_steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    // The index is copied because the loop variable is gone when the step runs; the rest is
    // captured by reference and outlives the script.
    script_steps.push_back([&, i] {
      if (i == 0) {
        hwnd = FindThreadWindow(window_class);
        // The first step waits until the window is visible and the task has run at least once. The
        // handle found here then serves the later steps.
        if (hwnd == nullptr || task->runs() == 0) return false;
      }
      return steps[i](hwnd);
    });
  }
  Script script(std::move(script_steps), timeout_ms);
  window.Exec();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(::IsWindow(hwnd));
}

namespace {

// The icon drawn at `size` over a fixed background, as 32-bit pixels.
std::vector<uint32_t> IconPixels(HICON icon, int size) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size;
  // A negative height makes the bitmap top-down.
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = ::CreateCompatibleDC(nullptr);
  HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<uint32_t> pixels;
  if (bitmap != nullptr) {
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    // Transparent parts of an icon leave the background as it was, so a fixed fill makes equal
    // icons give equal pixels.
    std::fill_n(static_cast<uint32_t*>(bits), size * size, 0x00FF00FFu);
    ::DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    ::GdiFlush();
    // The pixels are read straight from memory, so the batched drawing has to be flushed before
    // this, and they are copied out because the bits go with the bitmap.
    pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size * size);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(dc);
  return pixels;
}

}  // namespace

// Compares drawn pixels rather than handles, because the same icon loaded twice has two handles.
// Both the big and the small icon of the window have to match, each drawn at 32 by 32.
bool HasProgramIcon(HWND hwnd) {
  constexpr int kSize = 32;
  HICON program = static_cast<HICON>(
      ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, kSize, kSize, 0));
  EXPECT_NE(program, nullptr) << "the program carries no icon 101";
  if (program == nullptr) return false;
  const std::vector<uint32_t> expected = IconPixels(program, kSize);
  ::DestroyIcon(program);
  for (WPARAM kind : {ICON_BIG, ICON_SMALL}) {
    // This handle still belongs to the window and is not destroyed here, unlike the one loaded
    // above.
    auto icon = reinterpret_cast<HICON>(::SendMessageW(hwnd, WM_GETICON, kind, 0));
    if (icon == nullptr || IconPixels(icon, kSize) != expected) return false;
  }
  return true;
}

// Makes the client look installed through registry values and placeholder programs. The key is
// read from ClientPaths on construction, so the paths have to be set up before. The folder name
// has to agree with the version written to the registry.
InstalledClient::InstalledClient(int64_t brand_code)
    : key_(ClientPaths::Instance().GetRegistryKey(ComponentKind::kData)) {
  RegWriteString(HKEY_LOCAL_MACHINE, key_, L"InstallPath", root_.path().wstring());
  RegWriteString(HKEY_CURRENT_USER, key_ + L"\\Quorvex", L"Version", L"5.0.0.1");
  RegWriteQword(HKEY_CURRENT_USER, key_ + L"\\Quorvex", L"BrandCode", brand_code);
  const auto folder = root_ / L"Application" / L"5.0.0.1";
  testsupport::WriteFile(folder / L"QuorvexStore.exe", "MZ");
  testsupport::WriteFile(folder / L"Quorvex.exe", "MZ");
  EXPECT_TRUE(g_global_config->IsInstalled()) << "asked before the client was made";
}

// The key is removed under both roots, as the constructor wrote to the machine and the user part.
InstalledClient::~InstalledClient() {
  RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, key_);
  RegDeleteTreeRecursive(HKEY_CURRENT_USER, key_);
}

RunningStore::RunningStore() {
  // The helper is copied under the store's program name so that the running process carries that
  // name. If the copy fails, no process is started and process_ stays null.
  const std::filesystem::path program = dir_ / L"QuorvexStore.exe";
  std::error_code ec;
  std::filesystem::copy_file(testsupport::ProgramDir() / L"process_helper.exe", program, ec);
  if (!ec)
    process_ = std::make_unique<testsupport::ChildProcess>(L"\"" + program.wstring() +
                                                           L"\" sleep 120000 0");
}

RunningStore::~RunningStore() = default;

// The sender captures this object, so it must not outlive it.
StoreLinkRecorder::~StoreLinkRecorder() { SetStoreLinkSender(nullptr); }

void StoreLinkRecorder::Record() {
  SetStoreLinkSender([this](const std::string& link) {
    std::lock_guard lock(mutex_);
    links_.push_back(link);
    // True tells the caller that the link was taken.
    return true;
  });
}

// Returns a copy made under the lock, so the caller can read it while more links arrive.
std::vector<std::string> StoreLinkRecorder::Links() const {
  std::lock_guard lock(mutex_);
  return links_;
}

bool PumpUntil(const std::function<bool()>& until, unsigned timeout_ms) {
  return testsupport::PumpUntil(until, timeout_ms);
}

// The sender program waits for this thread's window to answer, so it is run from a second thread
// while this one pumps messages; simply waiting here would let the send time out. Handle 0x1a2b,
// message 1025 and values 1 and 2 give the arguments "1a2b 1025 1 2". At least one value is
// needed, or the program exits with 2.
int MessageFromAnotherProgram(HWND hwnd, UINT msg, const std::vector<uint64_t>& wparams) {
  std::wstring command =
      L"\"" + (testsupport::ProgramDir() / L"window_message_sender.exe").wstring() + L"\" " +
      fmt::format(L"{:x} {}", reinterpret_cast<uintptr_t>(hwnd), msg);
  for (uint64_t value : wparams) command += L" " + std::to_wstring(value);
  // -2 stands for a program that has not ended yet, as the sender's own exit codes are 0 to 2.
  std::atomic<int> sent{-2};
  std::thread other([&] { sent = testsupport::RunProcess(command); });
  PumpUntil([&] { return sent.load() != -2; }, 30000);
  other.join();
  return sent.load();
}

// An event matches when its code is equal and each given pair is present with that exact value.
// Further parameters are ignored, and an empty list matches by code alone. The recorded order is
// kept.
std::vector<telemetry_test::RecordedEvent> EventsWith(
    const telemetry_test::RecordingSdkClient& sdk, const std::string& code,
    const std::vector<std::pair<std::string, std::string>>& params) {
  std::vector<telemetry_test::RecordedEvent> found;
  for (const auto& event : sdk.events()) {
    if (event.code != code) continue;
    bool all = true;
    for (const auto& [key, value] : params) {
      auto it = event.params.find(key);
      if (it == event.params.end() || it->second != value) all = false;
    }
    if (all) found.push_back(event);
  }
  return found;
}

}  // namespace windowtest
