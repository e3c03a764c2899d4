/*
 * Helpers for controls that lay a native window over themselves or draw status images. One hands
 * over a font, two work out a rectangle on a copy and return it, and one refreshes the state bits
 * before it picks an image.
 */
#include "tesva/control/text_input.h"

#include "tesva/core/paint_manager.h"

namespace Tesva {

void SetNativeWindowFont(HWND hWnd, CPaintManagerUI* pm, int iFont) {
  HFONT font = pm->GetFont(iFont);
  if (font == nullptr) font = pm->GetFont(-1);
  ::SendMessageW(hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

RECT TextLineRect(RECT rc, const RECT& padding, int fontHeight) {
  DeflateRect(rc, padding);
  // The spare height is halved: a rect from 0 to 30 with a font 16 high becomes 7 to 23. A rect no
  // higher than the font stays as it is.
  if (fontHeight < rc.bottom - rc.top) {
    rc.top += (rc.bottom - rc.top - fontHeight) / 2;
    rc.bottom = rc.top + fontHeight;
  }
  return rc;
}

RECT ClipToAncestors(const CControlUI* control, RECT rc) {
  for (CControlUI* parent = control->GetParent(); parent != nullptr; parent = parent->GetParent()) {
    if (!parent->IsVisible()) return RECT{0, 0, 0, 0};
    RECT client = parent->GetClientPos();
    if (!::IntersectRect(&rc, &rc, &client)) return RECT{0, 0, 0, 0};
  }
  return rc;
}

void PaintInputStatusImage(CControlUI* control, HDC hDC, UINT& uState, const UiString& normal, const UiString& hot,
                           const UiString& focused, const UiString& disabled) {
  if (control->IsFocused()) uState |= UISTATE_FOCUSED;
  else uState &= ~UISTATE_FOCUSED;
  if (!control->IsEnabled()) uState |= UISTATE_DISABLED;
  else uState &= ~UISTATE_DISABLED;
  const UiString* picked = nullptr;
  if (uState & UISTATE_DISABLED) picked = &disabled;
  else if (uState & UISTATE_FOCUSED) picked = &focused;
  else if (uState & UISTATE_HOT) picked = &hot;
  // An image that is empty or fails to draw falls back to the normal one, not to the next state's.
  if (picked != nullptr && !picked->IsEmpty() && control->DrawImage(hDC, *picked)) return;
  if (!normal.IsEmpty()) control->DrawImage(hDC, normal);
}

}  // namespace Tesva
