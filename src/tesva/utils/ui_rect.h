#pragma once
// Plain geometry records shared by the whole framework; UiRect has RECT's
// layout so either can be passed where the other is expected.
#include <windows.h>

namespace Tesva {

struct UiSize : SIZE {
  UiSize() { cx = 0; cy = 0; }
  UiSize(int x, int y) { cx = x; cy = y; }
  UiSize(const SIZE& s) { cx = s.cx; cy = s.cy; }
};

struct UiRect : RECT {
  UiRect() { left = top = right = bottom = 0; }
  UiRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  UiRect(const RECT& rc) { left = rc.left; top = rc.top; right = rc.right; bottom = rc.bottom; }

  int GetWidth() const { return right - left; }
  int GetHeight() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  void Deflate(int cx, int cy) { left += cx; right -= cx; top += cy; bottom -= cy; }
  void Offset(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
  void ResetOffset() { Offset(-left, -top); }
  void Join(const RECT& rc) {
    if (rc.left < left) left = rc.left;
    if (rc.top < top) top = rc.top;
    if (rc.right > right) right = rc.right;
    if (rc.bottom > bottom) bottom = rc.bottom;
  }
};

static_assert(sizeof(UiRect) == sizeof(RECT));

// Moves each side of rc inwards by the matching side of sides (a padding or
// an inset).
inline void DeflateRect(RECT& rc, const RECT& sides) {
  rc.left += sides.left;
  rc.top += sides.top;
  rc.right -= sides.right;
  rc.bottom -= sides.bottom;
}

}  // namespace Tesva
