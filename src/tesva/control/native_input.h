#pragma once
// What the controls that edit their value in a native window laid over
// them (edit, hot key, date/time, IP address) share: the control keeps the
// window while it is open, the window keeps its owner, each cuts the other
// loose when it goes, and the control treats the first events alike.
#include "tesva/control/label.h"
#include "tesva/control/text_input.h"
#include "tesva/core/paint_manager.h"
#include "tesva/core/window_wnd.h"

namespace Tesva {

template <class Derived, class Wnd>
class CNativeInputUI;

// The native window's side. Owner is the control class.
template <class Owner>
class CNativeInputWnd : public CWindowWnd {
  template <class, class>
  friend class CNativeInputUI;

 public:
  virtual ~CNativeInputWnd() = default;

  // The window is gone: its brush is freed, its owner forgets it, and the
  // object deletes itself.
  void OnFinalMessage(HWND) override {
    if (m_hBkBrush != nullptr) ::DeleteObject(m_hBkBrush);
    if (m_pOwner != nullptr) m_pOwner->m_pWindow = nullptr;
    delete this;
  }

 protected:
  Owner* m_pOwner = nullptr;
  HBRUSH m_hBkBrush = nullptr;
  bool m_bInit = false;
};

// The control's side: a label that opens a native window of class Wnd.
template <class Derived, class Wnd>
class CNativeInputUI : public CLabelUI {
  template <class>
  friend class CNativeInputWnd;

 public:
  Wnd* GetNativeWindow() const { return m_pWindow; }

 protected:
  CNativeInputUI() = default;

  // A native window still open would reach this control after it is gone
  // when it ends: cut it loose and close it now.
  ~CNativeInputUI() override {
    if (m_pWindow == nullptr) return;
    Wnd* window = m_pWindow;
    m_pWindow = nullptr;
    window->m_pOwner = nullptr;
    if (::IsWindow(window->GetHWND())) ::DestroyWindow(window->GetHWND());
  }

  // Creates the native window, or with reuse initialises the one already
  // there once more; one that could not be created is dropped, or the
  // control would believe it is editing for good. True with a window.
  bool OpenWindow(bool reuse) {
    if (m_pManager == nullptr) return false;
    if (m_pWindow != nullptr && !reuse) return false;
    if (m_pWindow == nullptr) m_pWindow = new Wnd();
    m_pWindow->Init(static_cast<Derived*>(this));
    if (m_pWindow != nullptr && m_pWindow->GetHWND() == nullptr) {
      delete m_pWindow;
      m_pWindow = nullptr;
    }
    return m_pWindow != nullptr;
  }

  // The events these controls treat alike before their own: mouse events
  // go to the parent while the mouse is off; the text cursor (with ibeam);
  // a resize while open asks the focus back; the wheel is the open
  // window's. True when the event is handled.
  bool DoCommonInputEvent(UiEvent& event, bool ibeam) {
    if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
      if (m_pParent != nullptr) m_pParent->DoEvent(event);
      else CLabelUI::DoEvent(event);
      return true;
    }
    if (ibeam && event.Type == UIEVENT_SETCURSOR && IsEnabled()) {
      ::SetCursor(::LoadCursorW(nullptr, IDC_IBEAM));
      return true;
    }
    if (event.Type == UIEVENT_WINDOWSIZE && m_pWindow != nullptr && m_pManager) m_pManager->SetFocusNeeded(this);
    return event.Type == UIEVENT_SCROLLWHEEL && m_pWindow != nullptr;
  }

  // The whole event handling of the controls whose window stays and is
  // initialised again on every click (date/time, IP address).
  void DoReopeningInputEvent(UiEvent& event, bool ibeam) {
    if (DoCommonInputEvent(event, ibeam)) return;
    auto* self = static_cast<Derived*>(this);
    if (event.Type == UIEVENT_SETFOCUS && IsEnabled()) {
      if (m_pWindow != nullptr) return;
      self->OpenNativeWindow();
    }
    if (event.Type == UIEVENT_KILLFOCUS && IsEnabled()) Invalidate();
    if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_RBUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
      if (IsEnabled()) {
        if (m_pManager) m_pManager->ReleaseCapture();
        if (IsFocused() || m_pWindow != nullptr) self->OpenNativeWindow();
      }
      return;
    }
    if (event.Type == UIEVENT_MOUSEMOVE || event.Type == UIEVENT_BUTTONUP || event.Type == UIEVENT_CONTEXTMENU ||
        event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) {
      return;
    }
    CLabelUI::DoEvent(event);
  }

  // The height of one line of the control's font.
  int FontHeight() const {
    if (m_pManager == nullptr) return 0;
    return m_pManager->GetFontInfo(m_iFont)->tm.tmHeight;
  }

  Wnd* m_pWindow = nullptr;
};

// The text boxes among them (edit, hot key): a tab stop with the text
// cursor, one line of the font high unless sized, the text copied into an
// open window, the focus given up when hidden, and state images like a
// button's.
template <class Derived, class Wnd>
class CNativeTextInputUI : public CNativeInputUI<Derived, Wnd> {
 public:
  UINT GetControlFlags() const override { return this->IsEnabled() ? (UIFLAG_TABSTOP | UIFLAG_SETCURSOR) : 0; }

  void SetText(const wchar_t* pstrText) override {
    this->m_sText = pstrText;
    if (this->m_pWindow != nullptr) ::SetWindowTextW(*this->m_pWindow, this->m_sText);
    this->Invalidate();
  }

  void SetVisible(bool bVisible = true) override {
    CControlUI::SetVisible(bVisible);
    if (!this->IsVisible()) GiveUpFocus();
  }

  void SetInternalVisible(bool bVisible = true) override {
    if (!bVisible) GiveUpFocus();
  }

  void SetEnabled(bool bEnable = true) override {
    CControlUI::SetEnabled(bEnable);
    if (!this->IsEnabled()) m_uButtonState = 0;
  }

  SIZE EstimateSize(SIZE szAvailable) override {
    if (this->m_cxyFixed.cy == 0) return SIZE{this->m_cxyFixed.cx, this->FontHeight() + 6};
    return CControlUI::EstimateSize(szAvailable);
  }

  void PaintStatusImage(HDC hDC) override {
    PaintInputStatusImage(this, hDC, m_uButtonState, m_sNormalImage, m_sHotImage, m_sFocusedImage, m_sDisabledImage);
  }

  UINT GetButtonState() const { return m_uButtonState; }
  const wchar_t* GetNormalImage() const { return m_sNormalImage; }
  void SetNormalImage(const wchar_t* pStrImage) { SetImage(m_sNormalImage, pStrImage); }
  const wchar_t* GetHotImage() const { return m_sHotImage; }
  void SetHotImage(const wchar_t* pStrImage) { SetImage(m_sHotImage, pStrImage); }
  const wchar_t* GetFocusedImage() const { return m_sFocusedImage; }
  void SetFocusedImage(const wchar_t* pStrImage) { SetImage(m_sFocusedImage, pStrImage); }
  const wchar_t* GetDisabledImage() const { return m_sDisabledImage; }
  void SetDisabledImage(const wchar_t* pStrImage) { SetImage(m_sDisabledImage, pStrImage); }

 protected:
  CNativeTextInputUI() = default;

  UINT m_uButtonState = 0;
  UiString m_sNormalImage;
  UiString m_sHotImage;
  UiString m_sFocusedImage;
  UiString m_sDisabledImage;

 private:
  // An open window would keep the keyboard for a control nobody sees.
  void GiveUpFocus() {
    if (this->m_pWindow != nullptr && this->m_pManager) this->m_pManager->SetFocus(nullptr);
  }
  void SetImage(UiString& image, const wchar_t* pStrImage) {
    image = pStrImage;
    this->Invalidate();
  }
};

}  // namespace Tesva
