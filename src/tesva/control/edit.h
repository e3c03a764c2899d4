/*
 * Splits a text box into a windowless control, CEditUI, and the child window that takes the
 * typing, CEditWnd. The settings live in the control, so they outlast any one native window and
 * are there to be read when the next one opens. The two classes are friends: the window can reach
 * the control's protected state directly, and the control the window's private helpers.
 */
#pragma once
// The single-line text box: a label that paints its text, tip text and state
// images itself, and while it has the focus puts a native EDIT window over
// its text area and copies every change back.
#include "tesva/control/native_input.h"

namespace Tesva {

// Declared ahead because each class names the other as a template argument of its base; one of
// them has to be incomplete at first.
class CEditUI;

class CEditWnd final : public CNativeInputWnd<CEditUI> {
  friend class CEditUI;

 public:
  void Init(CEditUI* pOwner);
  RECT CalPos();

  const wchar_t* GetWindowClassName() const override;
  const wchar_t* GetSuperClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void OnEditChanged();
  HBRUSH ColorBrush(HDC hDC);
};

class CEditUI : public CNativeTextInputUI<CEditUI, CEditWnd> {
  friend class CEditWnd;

 public:
  CEditUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void Move(SIZE szOffset, bool bNeedInvalidate = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void PaintText(HDC hDC) override;

  UINT GetMaxChar() const { return m_uMaxChar; }
  void SetMaxChar(UINT uMax);
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(bool bReadOnly);
  bool IsPasswordMode() const { return m_bPasswordMode; }
  void SetPasswordMode(bool bPasswordMode);
  wchar_t GetPasswordChar() const { return m_cPasswordChar; }
  void SetPasswordChar(wchar_t cPasswordChar);
  // Has no flag of its own: the answer is the ES_NUMBER bit (0x2000) of m_iWindowStyls, so a style
  // of 0x2080 gives true and 0x0080 gives false.
  bool IsNumberOnly() const { return (m_iWindowStyls & ES_NUMBER) != 0; }
  void SetNumberOnly(bool bNumberOnly);
  int GetWindowStyls() const { return m_iWindowStyls; }
  bool IsAutoSelAll() const { return m_bAutoSelAll; }
  void SetAutoSelAll(bool bAutoSelAll) { m_bAutoSelAll = bAutoSelAll; }


  UiString GetTipValue() const;
  // Stores the text without asking for a repaint, as the colour setters below do, so a visible
  // control shows the change at its next paint.
  void SetTipValue(const wchar_t* pStrTipValue) { m_sTipValue = pStrTipValue; }
  DWORD GetTipValueColor() const { return m_dwTipValueColor; }
  void SetTipValueColor(DWORD dwColor) { m_dwTipValueColor = dwColor; }
  DWORD GetNativeEditBkColor() const { return m_dwEditbkColor; }
  void SetNativeEditBkColor(DWORD dwColor) { m_dwEditbkColor = dwColor; }
  DWORD GetNativeEditTextColor() const { return m_dwEditTextColor; }
  void SetNativeEditTextColor(DWORD dwColor) { m_dwEditTextColor = dwColor; }

 protected:
  // Opens the native window over the text area.
  void OpenNativeWindow() { OpenWindow(false); }

  UINT m_uMaxChar;
  bool m_bReadOnly;
  bool m_bPasswordMode;
  bool m_bAutoSelAll;
  wchar_t m_cPasswordChar;
  UiString m_sTipValue;
  DWORD m_dwTipValueColor;
  DWORD m_dwEditbkColor;
  DWORD m_dwEditTextColor;
  int m_iWindowStyls;
};

}  // namespace Tesva
