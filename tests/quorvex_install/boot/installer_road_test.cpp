// The installer program itself, started the way a user starts it, with its
// windows answered from outside as a user would.
#include "platform/process_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// A started installer; killed when the test leaves early.
class Installer {
 public:
  explicit Installer(const std::wstring& args)
      : process_(L"\"" + (testsupport::BuildDir() / L"bin" / L"quorvex_install.exe").wstring() +
                 L"\" " + args) {}
  bool started() const { return process_.started(); }
  DWORD pid() const { return process_.pid(); }
  // The exit code, or -1 when it did not end in time. This thread's
  // windows keep answering meanwhile (the installer shows them).
  int Wait(DWORD ms) { return process_.WaitPumping(ms); }
  // A visible top-level window of the installer with this class.
  HWND WaitForWindow(const wchar_t* class_name, DWORD ms) {
    HWND window = nullptr;
    testsupport::WaitUntil(
        [&] {
          HWND found = nullptr;
          while ((found = ::FindWindowExW(nullptr, found, class_name, nullptr)) != nullptr) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(found, &pid);
            if (pid == process_.pid() && ::IsWindowVisible(found)) return (window = found) != nullptr;
          }
          return process_.Ended();
        },
        std::chrono::milliseconds(ms), std::chrono::milliseconds(50));
    return window;
  }

 private:
  testsupport::ChildProcess process_;
};

// A press and a release at a client point of another process's window.
void ClickAt(HWND hwnd, int x, int y) {
  const LPARAM at = MAKELPARAM(x, y);
  ::PostMessageW(hwnd, WM_MOUSEMOVE, 0, at);
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

// A hidden window standing in for the first installer's.
HWND FirstInstallerWindow(const wchar_t* class_name) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name;
  ::RegisterClassW(&wc);
  return ::CreateWindowExW(0, class_name, L"first", WS_POPUP, 10, 10, 100, 100, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

// Clicks a button of another process's box until the box goes: a click
// that comes before the box has laid out its buttons (a slow machine) hits
// nothing.
bool ClickUntilClosed(HWND box, int x, int y, DWORD timeout_ms) {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  while (::IsWindow(box)) {
    if (::GetTickCount64() >= deadline) return false;
    ClickAt(box, x, y);
    testsupport::PumpUntil([&] { return !::IsWindow(box); }, 500);
  }
  return true;
}

TEST(InstallerRoadTest, SecondInstallerInWindowModeShowsTheNoticeAndBringsTheFirstForward) {
  // This process plays the first installer: it holds the single-instance
  // mutex and has a hidden install window.
  ASSERT_FALSE(AcquireNamedMutex("Global\\QuorvexInstaller.exe", false));
  HWND first = FirstInstallerWindow(L"quorvex_install");
  ASSERT_NE(first, nullptr);
  ASSERT_FALSE(::IsWindowVisible(first));

  Installer second(L"");
  ASSERT_TRUE(second.started());
  HWND box = second.WaitForWindow(L"quorvex_install_messagebox", 30000);
  ASSERT_NE(box, nullptr) << "no notice box";
  wchar_t caption[64] = {};
  ::GetWindowTextW(box, caption, 64);
  EXPECT_STREQ(caption, L"MorvathPellory");
  RECT rc{};
  ::GetClientRect(box, &rc);
  EXPECT_EQ(rc.right, 464);
  EXPECT_EQ(rc.bottom, 220);
  // The lone confirm button sits right, in the buttons row.
  EXPECT_TRUE(ClickUntilClosed(box, 376, 168, 20000));
  EXPECT_EQ(second.Wait(20000), 0);
  // The show request crosses processes: it may arrive a moment later.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return ::IsWindowVisible(first) != FALSE; }, 5000));
  ReleaseNamedMutex("Global\\QuorvexInstaller.exe", false);
}

TEST(InstallerRoadTest, HostInstallUiRunsTheHostWindowAndQuitsThroughTheBox) {
  // Services and collector refuse at once on this machine.
  ::SetEnvironmentVariableW(L"QUORVEX_LOOPBACK_SERVICES", L"1");
  ::SetEnvironmentVariableW(L"QUORVEX_LOOPBACK_COLLECTOR", L"1");
  Installer installer(L"--install-ui=1");
  ASSERT_TRUE(installer.started());
  HWND window = installer.WaitForWindow(L"quorvex_install_sdk", 30000);
  ASSERT_NE(window, nullptr) << "no host window";
  RECT rc{};
  ::GetClientRect(window, &rc);
  EXPECT_EQ(rc.right, 606);
  EXPECT_EQ(rc.bottom, 412);
  // Closing asks first; "退出" (left of "取消") stops and closes.
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  HWND box = installer.WaitForWindow(L"quorvex_install_messagebox", 20000);
  ASSERT_NE(box, nullptr) << "no quit box";
  EXPECT_TRUE(ClickUntilClosed(box, 246, 168, 20000));
  EXPECT_EQ(installer.Wait(30000), 0);
}

TEST(InstallerRoadTest, TheProgramCarriesTheWindowsIconInEverySize) {
  const std::wstring program = (testsupport::BuildDir() / L"bin" / L"quorvex_install.exe").wstring();
  HMODULE module = ::LoadLibraryExW(program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(::FindResourceW(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON), nullptr);
  for (int size : {16, 32, 48}) {
    HANDLE icon = ::LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, 0);
    EXPECT_NE(icon, nullptr) << size;
    ICONINFO info{};
    if (icon != nullptr && ::GetIconInfo(static_cast<HICON>(icon), &info)) {
      BITMAP bitmap{};
      ::GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
      EXPECT_EQ(bitmap.bmWidth, size);
      EXPECT_EQ(bitmap.bmBitsPixel, 32);
      ::DeleteObject(info.hbmColor);
      ::DeleteObject(info.hbmMask);
    }
    if (icon != nullptr) ::DestroyIcon(static_cast<HICON>(icon));
  }
  ::FreeLibrary(module);
}

TEST(InstallerRoadTest, SecondInstallerInSilentModeShowsNothing) {
  ASSERT_FALSE(AcquireNamedMutex("Global\\QuorvexInstaller.exe", false));
  HWND first = FirstInstallerWindow(L"quorvex_install");
  Installer second(L"--mode=2");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.Wait(30000), 0);
  testsupport::PumpMessages(100);
  EXPECT_FALSE(::IsWindowVisible(first));
  ReleaseNamedMutex("Global\\QuorvexInstaller.exe", false);
}

}  // namespace
