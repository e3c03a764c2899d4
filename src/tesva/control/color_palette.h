/*
 * Keeps the picked colour as three integers and derives the rest from them: the thumbs, the pixels
 * of an off-screen bitmap and the ARGB value handed out. DoInit has to create the bitmap before
 * SetPos and DoEvent can fill it, and PaintPallet only copies from it.
 */
#pragma once
// A colour picker: a field of hues (across) and lightnesses (down) at the
// current saturation, a saturation bar below it, a thumb on each.
#include "tesva/core/control.h"

namespace Tesva {

class CColorPaletteUI : public CControlUI {
 public:
  CColorPaletteUI();
  ~CColorPaletteUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoInit() override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void PaintBkColor(HDC hDC) override;
  virtual void PaintPallet(HDC hDC);

  DWORD GetSelectColor() const;
  // Only stores the height; the field's thumb is placed anew at the next SetPos.
  void SetPalletHeight(int nHeight) { m_nPalletHeight = nHeight; }
  int GetPalletHeight() const { return m_nPalletHeight; }
  void SetBarHeight(int nHeight);
  int GetBarHeight() const { return m_nBarHeight; }
  void SetThumbImage(const wchar_t* pszImage);
  const wchar_t* GetThumbImage() const { return m_strThumbImage; }
  int GetHue() const { return m_nCurH; }
  int GetSaturation() const { return m_nCurS; }
  int GetLightness() const { return m_nCurB; }
  POINT GetPalletThumb() const { return m_ptLastPalletMouse; }

 protected:
  void UpdatePalletData();
  void UpdateBarData();
  void CopyBufferToBitmap();

  BITMAP m_bmInfo;
  // Working copy of the bitmap's bytes, owned here and null until DoInit succeeds.
  BYTE* m_pBits;
  UINT m_uButtonState;
  bool m_bIsInBar;
  bool m_bIsInPallet;
  // Hue runs from 0 to 360, saturation and lightness from 0 to 200.
  int m_nCurH;
  int m_nCurS;
  int m_nCurB;
  int m_nPalletHeight;
  int m_nBarHeight;
  POINT m_ptLastPalletMouse;
  POINT m_ptLastBarMouse;
  UiString m_strThumbImage;
  HDC m_MemDc;
  HBITMAP m_hMemBitmap;
  // The DC's initial bitmap, put back before the DC is deleted.
  HGDIOBJ m_hOldBitmap;
};

}  // namespace Tesva
