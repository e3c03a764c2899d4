// A skinned window under Xvfb: built from a test skin zip, screenshot
// compared with the expected picture, closed through its "closebtn".
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tesva/core/window_impl_base.h"
#include "tesva/tesva_test_helpers.h"
#include "support/test_support.h"

using namespace Tesva;

namespace {

class SkinWindow : public WindowImplBase {
 public:
  const wchar_t* GetWindowClassName() const override { return L"TesvaSkinTestWindow"; }
  UiString GetSkinFile() override { return L"main.xml"; }
  CControlUI* CreateControl(const wchar_t* pstrClass) override { return controls_.CreateControl(pstrClass); }
  void InitWindow() override { initialised = true; }
  bool initialised = false;

 private:
  tesvatest::TestControls controls_;
};

struct Expected {
  int x, y;
  DWORD rgb;
  const char* what;
};

bool Near(DWORD a, DWORD b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

// Captures the screen area of a window (client = window: no frame).
std::vector<DWORD> Screenshot(HWND hwnd, int* width, int* height) {
  RECT rc{};
  ::GetWindowRect(hwnd, &rc);
  *width = rc.right - rc.left;
  *height = rc.bottom - rc.top;
  tesvatest::Canvas canvas(*width, *height, 0);
  HDC screen = ::GetDC(nullptr);
  ::BitBlt(canvas.dc(), 0, 0, *width, *height, screen, rc.left, rc.top, SRCCOPY);
  ::ReleaseDC(nullptr, screen);
  std::vector<DWORD> pixels(static_cast<size_t>(*width) * *height);
  for (int y = 0; y < *height; ++y)
    for (int x = 0; x < *width; ++x) pixels[y * *width + x] = canvas.Rgb(x, y);
  return pixels;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CPaintManagerUI::ResetResourceSettingsForTesting();
    CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
    zip_ = testsupport::ReadFile(tesvatest::Fixture(L"skin.zip"));
    ASSERT_FALSE(zip_.empty());
    CPaintManagerUI::SetResourceZip(zip_.data(), static_cast<unsigned>(zip_.size()));
  }
  void TearDown() override { CPaintManagerUI::ResetResourceSettingsForTesting(); }
  std::string zip_;
};

}  // namespace

TEST_F(WindowTest, SkinnedWindowLooksAsExpectedAndClosesWithOne) {
  SkinWindow window;
  ASSERT_NE(window.Create(nullptr, L"tesva skin test", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOPMOST), nullptr);
  EXPECT_TRUE(window.initialised);
  ::SetWindowPos(window.GetHWND(), HWND_TOPMOST, 100, 100, 0, 0, SWP_NOSIZE);
  window.ShowWindow(true);
  ::UpdateWindow(window.GetHWND());
  tesvatest::PumpMessages(25);
  RECT rc{};
  ::GetWindowRect(window.GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, 320);
  EXPECT_EQ(rc.bottom - rc.top, 200);


  const Expected expected[] = {
      {100, 20, 0x3060C0, "caption bar"},   {300, 20, 0x00AA00, "close button"},  {5, 100, 0xF0F0F0, "body"},
      {30, 100, 0xFF0000, "red image"},     {62, 52, 0xFF0000, "grid corner"},    {90, 52, 0x00FF00, "grid top edge"},
      {90, 120, 0x0000FF, "grid middle"},   {117, 187, 0x000080, "grid corner"}, {200, 120, 0x804020, "included"},
  };
  // The picture reaches the screen through the X server at the pace of a
  // loaded machine: look again (pumping paint messages) until it is complete
  // or a generous deadline has passed, then judge the last look.
  int w = 0, h = 0;
  std::vector<DWORD> shot;
  // Both texts leave glyph pixels in their rows.
  auto inked = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 130; x < 310; ++x) n += (shot[y * w + x] & 0xFF) < 0x80;
    return n;
  };
  const auto complete = [&] {
    if (w != 320 || h != 200) return false;
    for (const Expected& e : expected)
      if (!Near(shot[e.y * w + e.x], e.rgb, 8)) return false;
    return inked(52, 78) > 30 && inked(82, 108) > 30;
  };
  const ULONGLONG deadline = ::GetTickCount64() + 15000;
  do {
    ::UpdateWindow(window.GetHWND());
    tesvatest::PumpMessages(25);
    shot = Screenshot(window.GetHWND(), &w, &h);
  } while (!complete() && ::GetTickCount64() < deadline);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  int mismatches = 0;
  for (const Expected& e : expected) {
    DWORD got = shot[e.y * w + e.x];
    if (!Near(got, e.rgb, 8)) {
      ++mismatches;
      ADD_FAILURE() << e.what << " at " << e.x << "," << e.y << ": got " << std::hex << got << " want " << e.rgb;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(inked(52, 78), 30) << "Chinese text";
  EXPECT_GT(inked(82, 108), 30) << "Latin text";

  // The shadow follows the host, larger by its size on every side.
  HWND shadow = window.GetPaintManager()->GetShadow()->GetHWND();
  ASSERT_NE(shadow, nullptr);
  EXPECT_TRUE(::IsWindowVisible(shadow));
  RECT rcShadow{};
  ::GetWindowRect(shadow, &rcShadow);
  EXPECT_EQ(rcShadow.right - rcShadow.left, 320 + 12);
  EXPECT_EQ(rcShadow.left, rc.left - 6);
  EXPECT_TRUE(::GetWindowLongW(shadow, GWL_EXSTYLE) & WS_EX_TRANSPARENT);

  // Hit-testing: the caption drags, the close button does not.
  LPARAM onCaption = MAKELPARAM(rc.left + 100, rc.top + 20);
  LPARAM onButton = MAKELPARAM(rc.left + 300, rc.top + 20);
  EXPECT_EQ(::SendMessageW(window.GetHWND(), WM_NCHITTEST, 0, onCaption), HTCAPTION);
  EXPECT_EQ(::SendMessageW(window.GetHWND(), WM_NCHITTEST, 0, onButton), HTCLIENT);

  ::PostMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 20));
  ::PostMessageW(window.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(300, 20));
  EXPECT_EQ(window.ShowModal(), 1u);
  EXPECT_FALSE(::IsWindow(shadow));
}

TEST_F(WindowTest, SystemCloseEndsTheModalLoopWithZero) {
  SkinWindow window;
  ASSERT_NE(window.Create(nullptr, L"tesva close test", WS_POPUP, 0), nullptr);
  ::PostMessageW(window.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(window.ShowModal(), 0u);
}

namespace {
class LayeredWindow : public WindowImplBase {
 public:
  const wchar_t* GetWindowClassName() const override { return L"TesvaLayeredTestWindow"; }
  UiString GetSkinFile() override {
    return L"<Window size=\"100,60\" layered=\"true\"><HorizontalLayout><Control name=\"red\" width=\"50\" "
           L"bkcolor=\"#FFFF0000\"/><Control name=\"empty\"/></HorizontalLayout></Window>";
  }
};
}  // namespace

TEST_F(WindowTest, LayeredWindowShowsWhatWasDrawn) {
  LayeredWindow window;
  ASSERT_NE(window.Create(nullptr, L"layered", WS_POPUP, WS_EX_TOPMOST), nullptr);
  EXPECT_TRUE(window.GetPaintManager()->IsLayered());
  ::SetWindowPos(window.GetHWND(), HWND_TOPMOST, 500, 100, 0, 0, SWP_NOSIZE);
  window.ShowWindow(true);
  for (int i = 0; i < 10; ++i) {
    ::UpdateWindow(window.GetHWND());
    tesvatest::PumpMessages(20);
  }
  EXPECT_TRUE(::GetWindowLongW(window.GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED);
  int w = 0, h = 0;
  std::vector<DWORD> shot = Screenshot(window.GetHWND(), &w, &h);
  ASSERT_EQ(w, 100);
  EXPECT_TRUE(Near(shot[30 * w + 20], 0xFF0000, 8));
  EXPECT_FALSE(Near(shot[30 * w + 80], 0xFF0000, 8));
  ::DestroyWindow(window.GetHWND());
}

TEST(WindowWrapper, QuitDuringAModalLoopIsPostedAgain) {
  class Plain : public CWindowWnd {
   public:
    const wchar_t* GetWindowClassName() const override { return L"TesvaPlainWindow"; }
  } plain;
  ASSERT_NE(plain.Create(nullptr, L"plain", WS_POPUP, 0, 0, 0, 50, 50), nullptr);
  EXPECT_TRUE(plain.RegisterWindowClass());  // a second registration succeeds
  ::PostQuitMessage(7);
  EXPECT_EQ(plain.ShowModal(), 0u);
  MSG msg;
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  ::DestroyWindow(plain.GetHWND());
}

TEST(WindowWrapper, SetIconFreesTheIconsItReplacesAndThoseLeftAtTheEnd) {
  class Plain : public CWindowWnd {
   public:
    const wchar_t* GetWindowClassName() const override { return L"TesvaPlainWindow"; }
  } plain;
  ASSERT_NE(plain.Create(nullptr, L"plain", WS_POPUP, 0, 0, 0, 50, 50), nullptr);
  // The system library's sample icon stands in for the program's own.
  HINSTANCE previous = CPaintManagerUI::GetInstance();
  CPaintManagerUI::SetInstance(::GetModuleHandleW(L"user32.dll"));
  auto icons = [&] {
    return std::vector<HICON>{
        reinterpret_cast<HICON>(::SendMessageW(plain.GetHWND(), WM_GETICON, ICON_BIG, 0)),
        reinterpret_cast<HICON>(::SendMessageW(plain.GetHWND(), WM_GETICON, ICON_SMALL, 0))};
  };
  auto alive = [](HICON icon) {
    ICONINFO info{};
    if (!::GetIconInfo(icon, &info)) return false;
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    return true;
  };
  plain.SetIcon(32512);
  std::vector<HICON> first = icons();
  plain.SetIcon(32512);
  std::vector<HICON> second = icons();
  CPaintManagerUI::SetInstance(previous);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(first[i], nullptr) << i;
    ASSERT_NE(second[i], nullptr) << i;
    EXPECT_NE(first[i], second[i]) << i;
    EXPECT_FALSE(alive(first[i])) << "replaced icon " << i;
    EXPECT_TRUE(alive(second[i])) << "icon on show " << i;
  }
  ::DestroyWindow(plain.GetHWND());
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(alive(second[i])) << "icon of the ended window " << i;
}

TEST(WindowWrapper, MissingSkinShowsTheMessageBoxAndExitsWithOne) {
  testsupport::ChildProcess program(
      L"\"" + (testsupport::ProgramDir() / L"tesva_missing_skin.exe").wstring() + L"\"");
  ASSERT_TRUE(program.started());
  HWND box = nullptr;
  testsupport::WaitUntil([&] { return (box = ::FindWindowW(L"#32770", L"Tesva")) != nullptr; },
                         std::chrono::seconds(10), std::chrono::milliseconds(50));
  ASSERT_NE(box, nullptr);
  wchar_t text[256] = {0};
  ::GetDlgItemTextW(box, 0xFFFF, text, 255);
  EXPECT_STREQ(text, L"加载资源文件失败：missing.xml");
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(program.Wait(20000), 1);
}

namespace {

class RegionWindow : public tesvatest::ManagedWindow {
 public:
  using CWindowWnd::SetRoundCornerRegion;
};

HRGN g_handed = nullptr;
int g_answer = 0;
// Answers as the system would and, as Windows does, keeps the region's
// handle on success (Wine copies the region and deletes the handle itself).
int WINAPI HandRegion(HWND, HRGN region, BOOL) {
  g_handed = region;
  return g_answer;
}

}  // namespace

// From a successful SetWindowRgn on the region belongs to the system, which
// goes on using its handle: deleting it then would take the window's region
// away or, once the handle is reused, another object. Only a region the
// system refused is still ours to delete.
TEST(WindowWrapper, RoundCornerRegionIsDeletedOnlyWhenTheSystemRefusedIt) {
  RegionWindow window;
  ASSERT_TRUE(window.Open(60, 40));
  const struct {
    int answer;
    DWORD type_after;  // of the region's handle
  } cases[] = {{1, OBJ_REGION}, {0, 0}};
  for (const auto& c : cases) {
    g_answer = c.answer;
    g_handed = nullptr;
    SetWindowRgnCallForTesting(HandRegion);
    window.SetRoundCornerRegion(SIZE{4, 4});
    SetWindowRgnCallForTesting(nullptr);
    ASSERT_NE(g_handed, nullptr) << c.answer;
    EXPECT_EQ(::GetObjectType(g_handed), c.type_after) << c.answer;
    if (c.type_after != 0) ::DeleteObject(g_handed);  // the stand-in system's
  }
  // With the system's own call the window gets its region.
  window.SetRoundCornerRegion(SIZE{4, 4});
  HRGN probe = ::CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(::GetWindowRgn(window.GetHWND(), probe), ERROR);
  ::DeleteObject(probe);
}
