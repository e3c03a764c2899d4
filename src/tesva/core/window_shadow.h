#pragma once
// A soft drop shadow around a top-level window: a layered, click-through
// popup owned by the host, kept behind it by subclassing the host.
#include <windows.h>

#include "tesva/utils/ui_rect.h"
#include "tesva/utils/ui_string.h"

namespace Tesva {

class CPaintManagerUI;

class CShadowUI {
 public:
  CShadowUI();
  virtual ~CShadowUI();

  static bool Initialize(HINSTANCE hInstance);
  void ShowShadow(bool bShow) { m_bIsShowShadow = bShow; }
  bool IsShowShadow() const { return m_bIsShowShadow; }
  bool SetSize(int NewSize = 0);
  bool SetSharpness(int NewSharpness = 5);
  bool SetDarkness(int NewDarkness = 200);
  bool SetPosition(int NewXOffset = 5, int NewYOffset = 5);
  bool SetColor(COLORREF NewColor = 0);
  bool SetImage(const wchar_t* szImage);
  bool SetShadowCorner(RECT rcCorner);
  bool CopyShadow(CShadowUI* pShadow);
  void Create(CPaintManagerUI* pPaintManager);
  void Update(HWND hParent);

  int GetSize() const { return m_nSize; }
  int GetSharpness() const { return m_nSharpness; }
  int GetDarkness() const { return m_nDarkness; }
  int GetXOffset() const { return m_nxOffset; }
  int GetYOffset() const { return m_nyOffset; }
  COLORREF GetColor() const { return m_Color; }
  HWND GetHWND() const { return m_hWnd; }
  BYTE GetStatus() const { return m_Status; }

  // Fills a 32-bit bottom-up bitmap of (W + 2 size) x (H + 2 size) pixels
  // with the generated shadow of a host of W x H whose window region is rgn.
  void MakeShadow(UINT32* pShadBits, HRGN hParent, const RECT* rcParent);

 private:
  static LRESULT CALLBACK ParentProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  void RenderAgain();

  enum { SS_ENABLED = 1, SS_VISABLE = 2, SS_PARENTVISIBLE = 4 };

  CPaintManagerUI* m_pManager;
  HWND m_hWnd;
  LONG_PTR m_OriParentProc;
  BYTE m_Status;
  bool m_bIsImageMode;
  bool m_bIsShowShadow;
  unsigned char m_nDarkness;
  unsigned char m_nSharpness;
  signed char m_nSize;
  signed char m_nxOffset;
  signed char m_nyOffset;
  LPARAM m_WndSize;
  bool m_bUpdate;
  COLORREF m_Color;
  UiString m_sShadowImage;
  UiRect m_rcShadowCorner;
};

}  // namespace Tesva
