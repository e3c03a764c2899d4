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

class CHotKeyUI : public CNativeInputUI<CHotKeyUI, CHotKeyWnd> {
  friend class CHotKeyWnd;

 public:
  CHotKeyUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override;
  void SetText(const wchar_t* pstrText) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternalVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

  UINT GetButtonState() const { return m_uButtonState; }
  WORD GetVirtualKeyCode() const { return m_wVirtualKeyCode; }
  WORD GetModifiers() const { return m_wModifiers; }
  // The combination the native window starts with when it opens.
  void SetHotKey(WORD wVirtualKeyCode, WORD wModifiers);

  const wchar_t* GetNormalImage() const { return m_sNormalImage; }
  void SetNormalImage(const wchar_t* pStrImage);
  const wchar_t* GetHotImage() const { return m_sHotImage; }
  void SetHotImage(const wchar_t* pStrImage);
  const wchar_t* GetFocusedImage() const { return m_sFocusedImage; }
  void SetFocusedImage(const wchar_t* pStrImage);
  const wchar_t* GetDisabledImage() const { return m_sDisabledImage; }
  void SetDisabledImage(const wchar_t* pStrImage);
  DWORD GetNativeBkColor() const { return m_dwHotKeybkColor; }
  void SetNativeBkColor(DWORD dwColor) { m_dwHotKeybkColor = dwColor; }

 protected:
  void OpenNativeWindow() { OpenWindow(false); }

  UINT m_uButtonState;
  UiString m_sNormalImage;
  UiString m_sHotImage;
  UiString m_sFocusedImage;
  UiString m_sDisabledImage;
  DWORD m_dwHotKeybkColor;
  WORD m_wVirtualKeyCode;
  WORD m_wModifiers;
  bool m_bClosingWindow;
};

}  // namespace Tesva
