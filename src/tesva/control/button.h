/*
 * Gives a label a separate look for each interaction state. Image names, font indexes and colours
 * are stored side by side for the states, next to one word of state bits that records which states
 * apply. The paint overrides divide the drawing into layers (background, status image, foreground
 * image, text, border), so a change to one state's look may concern several of them. Setters
 * written inline only store their value, while the rest are defined out of line.
 */
#pragma once
// The push button: a label that tracks mouse and keyboard, paints a colour,
// image, font and border per state, sends "click" and can drive a tab layout.
#include "tesva/control/label.h"

namespace Tesva {

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  ~CButtonUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;
  void PaintText(HDC hDC) override;
  void PaintBorder(HDC hDC) override;

  virtual const wchar_t* GetNormalImage();
  virtual void SetNormalImage(const wchar_t* pStrImage);
  virtual const wchar_t* GetHotImage();
  virtual void SetHotImage(const wchar_t* pStrImage);
  virtual const wchar_t* GetPushedImage();
  virtual void SetPushedImage(const wchar_t* pStrImage);
  virtual const wchar_t* GetFocusedImage();
  virtual void SetFocusedImage(const wchar_t* pStrImage);
  virtual const wchar_t* GetDisabledImage();
  virtual void SetDisabledImage(const wchar_t* pStrImage);
  virtual const wchar_t* GetHotForeImage();
  virtual void SetHotForeImage(const wchar_t* pStrImage);
  virtual const wchar_t* GetPushedForeImage();
  virtual void SetPushedForeImage(const wchar_t* pStrImage);
  virtual const wchar_t* GetStateImage();
  virtual void SetStateImage(const wchar_t* pStrImage);

  // Returns the whole word of bits, of which several can be set at once, so test it with a mask
  // and not for equality with one state.
  UINT GetButtonState() const { return m_uButtonState; }
  // Fonts are held as integer indexes, not as font handles, so the button owns no font object.
  int GetHotFont() const { return m_iHotFont; }
  void SetHotFont(int index);
  int GetPushedFont() const { return m_iPushedFont; }
  void SetPushedFont(int index);
  int GetFocusedFont() const { return m_iFocusedFont; }
  void SetFocusedFont(int index);
  DWORD GetHotBkColor() const { return m_dwHotBkColor; }
  void SetHotBkColor(DWORD dwColor);
  DWORD GetPushedBkColor() const { return m_dwPushedBkColor; }
  void SetPushedBkColor(DWORD dwColor);
  DWORD GetDisabledBkColor() const { return m_dwDisabledBkColor; }
  void SetDisabledBkColor(DWORD dwColor);
  DWORD GetHotTextColor() const { return m_dwHotTextColor; }
  // The three text colour setters only store the value. They request no repaint, so a caller that
  // changes a colour on a visible button has to invalidate it.
  void SetHotTextColor(DWORD dwColor) { m_dwHotTextColor = dwColor; }
  DWORD GetPushedTextColor() const { return m_dwPushedTextColor; }
  void SetPushedTextColor(DWORD dwColor) { m_dwPushedTextColor = dwColor; }
  DWORD GetFocusedTextColor() const { return m_dwFocusedTextColor; }
  void SetFocusedTextColor(DWORD dwColor) { m_dwFocusedTextColor = dwColor; }
  DWORD GetHotBorderColor() const { return m_dwHotBorderColor; }
  void SetHotBorderColor(DWORD dwColor);
  DWORD GetPushedBorderColor() const { return m_dwPushedBorderColor; }
  void SetPushedBorderColor(DWORD dwColor);
  DWORD GetDisabledBorderColor() const { return m_dwDisabledBorderColor; }
  void SetDisabledBorderColor(DWORD dwColor);
  int GetStateCount() const { return m_nStateCount; }
  void SetStateCount(int nCount);
  int GetBindTabLayoutIndex() const { return m_iBindTabIndex; }
  void SetBindTabIndex(int index);
  // The pointer leads into the button's own string, so copy the text if it must outlive the next
  // SetBindTabLayoutName or the button.
  const wchar_t* GetBindTabLayoutName() const { return m_sBindTabLayoutName; }
  void SetBindTabLayoutName(const wchar_t* pstrName);
  // The default of -1 can't be a tab position, which lets a call without an argument be told apart
  // from one that names a tab.
  void SelectBoundTab(int index = -1);

 protected:
  // Refreshes the focused and disabled bits; a disabled host window shows
  // every control as normal unless it is disabled itself.
  void RefreshStateBits();
  // Cuts the state strip into the normal, hot, pushed and disabled images.
  void CutStateStrip();
  // The border in a state colour, from the stored (unscaled) border settings.
  void DrawStateBorder(HDC hDC, DWORD color);

  // RefreshStateBits accounts for the focused and disabled bits only, so any other bit here has to
  // be kept up to date separately.
  UINT m_uButtonState;
  int m_iHotFont;
  int m_iPushedFont;
  int m_iFocusedFont;
  DWORD m_dwHotBkColor;
  DWORD m_dwPushedBkColor;
  DWORD m_dwDisabledBkColor;
  DWORD m_dwHotTextColor;
  DWORD m_dwPushedTextColor;
  DWORD m_dwFocusedTextColor;
  DWORD m_dwHotBorderColor;
  DWORD m_dwPushedBorderColor;
  DWORD m_dwDisabledBorderColor;
  UiString m_sNormalImage;
  UiString m_sHotImage;
  UiString m_sHotForeImage;
  UiString m_sPushedImage;
  UiString m_sPushedForeImage;
  UiString m_sFocusedImage;
  UiString m_sDisabledImage;
  // Belongs with m_sStateImage: the strip's name alone doesn't say into how many pictures it
  // divides.
  int m_nStateCount;
  UiString m_sStateImage;
  // The bound layout is kept as a name and not as a pointer, so the button holds no reference that
  // could outlast the layout.
  int m_iBindTabIndex;
  UiString m_sBindTabLayoutName;
};

}  // namespace Tesva
