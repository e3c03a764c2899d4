#pragma once
// What the text input controls share: the edit, hot-key, date/time and
// IP-address controls lay a native window over themselves while they have
// the focus; those and the rich edit draw the same status images.
#include "tesva/core/control.h"

namespace Tesva {

class CPaintManagerUI;

// Gives a native window the control font iFont of pm (the default font when
// iFont names none).
void SetNativeWindowFont(HWND hWnd, CPaintManagerUI* pm, int iFont);

// The control's rect less its text padding, narrowed to one line of
// fontHeight centred vertically when it is higher than that.
RECT TextLineRect(RECT rc, const RECT& padding, int fontHeight);

// rc clipped by the client rect of every ancestor of control; empty where an
// ancestor is hidden or rc falls outside it.
RECT ClipToAncestors(const CControlUI* control, RECT rc);

// Keeps the focused and disabled bits of uState up to date and draws the
// image of its state, the first of disabled, focused and hot that is set and
// draws; otherwise the normal image.
void PaintInputStatusImage(CControlUI* control, HDC hDC, UINT& uState, const UiString& normal, const UiString& hot,
                           const UiString& focused, const UiString& disabled);

}  // namespace Tesva
