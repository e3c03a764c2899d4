/*
 * Lets tests exercise the framework with real GDI and window objects instead of mocks. Drawing
 * through the canvas's DC lands in memory that the test reads back as pixels. A Tree turns XML
 * into controls, attaches them to its paint manager and positions them without opening a window,
 * and a TestControls callback supplies the extra classes that the XML may name. ManagedWindow
 * covers the cases that need a real HWND: once Open succeeds, messages go to the paint manager
 * first.
 */
#include "tesva/tesva_test_helpers.h"

#include "tesva/render/render_engine.h"
#include "support/test_support.h"

namespace tesvatest {

std::filesystem::path Fixture(const std::wstring& name) { return testsupport::FixturesDir() / L"tesva" / name; }

Canvas::Canvas(int width, int height, DWORD fill) : width_(width), height_(height) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so row 0 is the top row and Pixel can index with y *
  // width + x.
  bmi.bmiHeader.biHeight = -height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* p = nullptr;
  dc_ = ::CreateCompatibleDC(nullptr);
  bitmap_ = ::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
  bits_ = static_cast<DWORD*>(p);
  old_ = ::SelectObject(dc_, bitmap_);
  for (int i = 0; i < width * height; ++i) bits_[i] = fill;
}

// The original bitmap goes back first, because GDI does not delete a bitmap that is still selected
// into a DC.
Canvas::~Canvas() {
  ::SelectObject(dc_, old_);
  ::DeleteObject(bitmap_);
  ::DeleteDC(dc_);
}

// GDI may batch drawing calls, so they are flushed before the bitmap's memory is read directly.
DWORD Canvas::Pixel(int x, int y) const {
  ::GdiFlush();
  return bits_[y * width_ + x];
}

ManagedWindow::ManagedWindow() = default;
ManagedWindow::~ManagedWindow() {
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

bool ManagedWindow::Open(int width, int height, bool visible) {
  if (Create(nullptr, L"tesva test", WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, 0, width, height) == nullptr) return false;
  pm.Init(m_hWnd);
  return true;
}

LRESULT ManagedWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  if (pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void PumpMessages(DWORD milliseconds) { testsupport::PumpMessages(milliseconds); }

void PumpMessagesButTimers() {
  MSG msg;
  // Two filter ranges leave out exactly WM_TIMER; ticks stay pending for a later pump.
  while (::PeekMessageW(&msg, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
         ::PeekMessageW(&msg, nullptr, WM_TIMER + 1, ~0u, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

Tree::Tree(const wchar_t* xml, RECT rc, Tesva::IDialogBuilderCallback* callback) {
  Tesva::UiDialogBuilder builder;
  // The builder makes controls of the root element's children.
  std::wstring text = xml;
  if (text.rfind(L"<Window", 0) != 0) text = L"<Window>" + text + L"</Window>";
  root = builder.Create(text.c_str(), nullptr, callback, &pm);
  if (root) {
    pm.AttachDialog(root);
    root->SetPos(rc, false);
  }
}

void TestTextUI::PaintText(HDC hDC) {
  RECT rc = m_rcItem;
  Tesva::UiRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, 0xFF000000, -1, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void TestButtonUI::DoEvent(Tesva::UiEvent& event) {
  if (event.Type == Tesva::UIEVENT_BUTTONUP) {
    if (::PtInRect(&m_rcItem, event.ptMouse) && m_pManager) m_pManager->SendNotify(this, L"click");
    return;
  }
  if (event.Type == Tesva::UIEVENT_BUTTONDOWN) return;
  CControlUI::DoEvent(event);
}

Tesva::CControlUI* TestControls::CreateControl(const wchar_t* pstrClass) {
  // Class names match regardless of case; an unknown one gives null.
  if (_wcsicmp(pstrClass, L"TestText") == 0) return new TestTextUI;
  if (_wcsicmp(pstrClass, L"TestButton") == 0) return new TestButtonUI;
  if (_wcsicmp(pstrClass, L"TestLabel") == 0) return new TestLabelUI;
  return nullptr;
}

}  // namespace tesvatest
