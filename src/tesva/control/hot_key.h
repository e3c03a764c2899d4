#pragma once
// A label that shows a key combination ("Ctrl + Shift + F5") and, while it
// has the focus, captures the keys in a native hot-key control laid over
// its text area.
#include "tesva/control/native_input.h"

namespace Tesva {

class CHotKeyUI;

// The keyboard layout's name of a virtual key.
UiString GetKeyName(UINT nVirtualKey);

class CHotKeyWnd final : public CNativeInputWnd<CHotKeyUI> {
  friend class CHotKeyUI;

 public:
  void Init(CHotKeyUI* pOwner);
  // The combination held by the native control, as text.
  UiString GetHotKeyName();

  const wchar_t* GetWindowClassName() const override;
  const wchar_t* GetSuperClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  RECT CalPos();
  void OnHotKeyChanged();
  void Paint();

  bool m_bClosing = false;
};

class CHotKeyUI : public CNativeTextInputUI<CHotKeyUI, CHotKeyWnd> {
  friend class CHotKeyWnd;

 public:
  CHotKeyUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void PaintText(HDC hDC) override;

  WORD GetVirtualKeyCode() const { return m_wVirtualKeyCode; }
  WORD GetModifiers() const { return m_wModifiers; }
  // The combination the native window starts with when it opens.
  void SetHotKey(WORD wVirtualKeyCode, WORD wModifiers);

  DWORD GetNativeBkColor() const { return m_dwHotKeybkColor; }
  void SetNativeBkColor(DWORD dwColor) { m_dwHotKeybkColor = dwColor; }

 protected:
  void OpenNativeWindow() { OpenWindow(false); }

  DWORD m_dwHotKeybkColor;
  WORD m_wVirtualKeyCode;
  WORD m_wModifiers;
  bool m_bClosingWindow;
};

}  // namespace Tesva
