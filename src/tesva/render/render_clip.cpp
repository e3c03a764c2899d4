/*
 * Narrows a device context's clip for the lifetime of a UiRenderClip. The generators store two
 * regions, one from the earlier clip box and one for the new clip, and the destructor selects the
 * first back.
 */
#include "tesva/render/render_engine.h"

namespace Tesva {

UiRenderClip::~UiRenderClip() {
  // SelectClipRgn uses a copy of the region, so both handles still belong to this object and are
  // deleted here.
  if (hDC != nullptr && hOldRgn != nullptr) ::SelectClipRgn(hDC, hOldRgn);
  if (hOldRgn != nullptr) ::DeleteObject(hOldRgn);
  if (hRgn != nullptr) ::DeleteObject(hRgn);
}

void UiRenderClip::GenerateClip(HDC hDC, RECT rc, UiRenderClip& clip) {
  RECT rcClip{};
  ::GetClipBox(hDC, &rcClip);
  clip.hOldRgn = ::CreateRectRgnIndirect(&rcClip);
  clip.hRgn = ::CreateRectRgnIndirect(&rc);
  ::ExtSelectClipRgn(hDC, clip.hRgn, RGN_AND);
  clip.hDC = hDC;
  clip.rcItem = rc;
}

// Expects a clip holding no regions, since its handles are overwritten. The rounded region is just
// an input to CombineRgn and is deleted at the end.
void UiRenderClip::GenerateRoundClip(HDC hDC, RECT rc, RECT rcItem, int width, int height, UiRenderClip& clip) {
  RECT rcClip{};
  ::GetClipBox(hDC, &rcClip);
  clip.hOldRgn = ::CreateRectRgnIndirect(&rcClip);
  clip.hRgn = ::CreateRectRgnIndirect(&rc);
  HRGN hRgnItem = ::CreateRoundRectRgn(rcItem.left, rcItem.top, rcItem.right + 1, rcItem.bottom + 1, width, height);
  ::CombineRgn(clip.hRgn, clip.hRgn, hRgnItem, RGN_AND);
  ::ExtSelectClipRgn(hDC, clip.hRgn, RGN_AND);
  clip.hDC = hDC;
  clip.rcItem = rc;
  ::DeleteObject(hRgnItem);
}

void UiRenderClip::UseOldClipBegin(HDC hDC, UiRenderClip& clip) { ::SelectClipRgn(hDC, clip.hOldRgn); }
void UiRenderClip::UseOldClipEnd(HDC hDC, UiRenderClip& clip) { ::SelectClipRgn(hDC, clip.hRgn); }

}  // namespace Tesva
