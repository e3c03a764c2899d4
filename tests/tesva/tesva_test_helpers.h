#pragma once
// Shared pieces of the UI framework's tests: fixture paths, an off-screen
// canvas to read pixels from, a plain window with a paint manager, a tree
// built from XML, and two small test-only controls.
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tesva/core/container.h"
#include "tesva/core/dialog_builder.h"
#include "tesva/core/paint_manager.h"
#include "tesva/core/window_wnd.h"
#include "support/test_support.h"

namespace tesvatest {

std::filesystem::path Fixture(const std::wstring& name);

// A 32-bit top-down bitmap selected into a memory DC.
class Canvas {
 public:
  Canvas(int width, int height, DWORD fill = 0xFFFFFFFF);
  ~Canvas();
  HDC dc() const { return dc_; }
  // The pixel as 0xAARRGGBB (alpha as GDI left it).
  DWORD Pixel(int x, int y) const;
  DWORD Rgb(int x, int y) const { return Pixel(x, y) & 0x00FFFFFF; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  DWORD* bits_;
  int width_, height_;
};

// A popup window whose messages go to its paint manager.
class ManagedWindow : public Tesva::CWindowWnd {
 public:
  ManagedWindow();
  ~ManagedWindow();
  bool Open(int width = 200, int height = 100, bool visible = false);
  const wchar_t* GetWindowClassName() const override { return L"TesvaTestWindow"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  Tesva::CPaintManagerUI pm;
};

// Processes the thread's pending messages (posted work, timers due).
void PumpMessages(DWORD milliseconds = 0);
// Processes the pending messages but the timer ticks: for a test that drives a
// control's timers by hand, where a real tick due meanwhile (a slow machine)
// would move the animation on behind its back.
void PumpMessagesButTimers();

// A tree built from XML through the dialog builder and laid out at rc; XML
// without a Window root gets one.
struct Tree {
  Tree(const wchar_t* xml, RECT rc, Tesva::IDialogBuilderCallback* callback = nullptr);
  Tesva::CControlUI* operator[](const wchar_t* name) { return pm.FindControl(name); }
  Tesva::CPaintManagerUI pm;
  Tesva::CControlUI* root = nullptr;
};

// Draws its text with the render engine (the label control comes later).
class TestTextUI : public Tesva::CControlUI {
 public:
  const wchar_t* GetClass() const override { return L"TestTextUI"; }
  void PaintText(HDC hDC) override;
};

// Sends "click" when the button is released over it.
class TestButtonUI : public Tesva::CControlUI {
 public:
  const wchar_t* GetClass() const override { return L"TestButtonUI"; }
  UINT GetControlFlags() const override { return Tesva::UIFLAG_TABSTOP; }
  void DoEvent(Tesva::UiEvent& event) override;
};

// A passive text whose shortcut hands the focus to the control after it.
class TestLabelUI : public Tesva::CControlUI {
 public:
  const wchar_t* GetClass() const override { return L"TestLabelUI"; }
};

// Knows the test controls.
class TestControls : public Tesva::IDialogBuilderCallback {
 public:
  Tesva::CControlUI* CreateControl(const wchar_t* pstrClass) override;
};

}  // namespace tesvatest
