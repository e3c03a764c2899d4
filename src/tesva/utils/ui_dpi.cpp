/*
 * Turns sizes given at 100 % into pixels for the current DPI and back, through one whole percent
 * factor. SetScale sets that factor and the other methods compute from it with MulDiv, which
 * rounds to the nearest integer.
 */
#include "tesva/utils/ui_dpi.h"

namespace Tesva {

UiDpi::UiDpi() : m_nScaleFactor(0), m_nScaleFactorInit(0), m_awareness(2) { SetScale(96); }

int UiDpi::SetScale(int dpi) {
  // 144 DPI gives 150, 96 gives 100.
  m_nScaleFactor = MulDiv(dpi, 100, 96);
  if (m_nScaleFactorInit == 0) m_nScaleFactorInit = m_nScaleFactor;
  return m_nScaleFactor;
}

int UiDpi::GetDPI() const { return MulDiv(m_nScaleFactor, 96, 100); }

int UiDpi::Scale(int value) const {
  int r = MulDiv(value, m_nScaleFactor, 100);
  // A skin size of one pixel must never vanish at a small scale.
  if (r == 0 && value > 0) return 1;
  if (r == 0 && value < 0) return -1;
  return r;
}

int UiDpi::ScaleBack(int value) const {
  // MulDiv answers -1 for a zero divisor.
  if (m_nScaleFactor == 0) return value;
  return MulDiv(value, 100, m_nScaleFactor);
}

void UiDpi::ScaleRect(RECT* rc) const {
  // Width and height are scaled on their own, before left and top change, so equal widths stay
  // equal wherever they lie: at 125 % left 2, right 4 becomes 3 and 6, not 3 and 5.
  int w = Scale(rc->right - rc->left);
  int h = Scale(rc->bottom - rc->top);
  rc->left = Scale(rc->left);
  rc->top = Scale(rc->top);
  rc->right = rc->left + w;
  rc->bottom = rc->top + h;
}

UiRect UiDpi::GetScaledRect(const RECT& rc) const {
  UiRect r(rc);
  ScaleRect(&r);
  return r;
}

void UiDpi::ScaleRectBack(RECT* rc) const {
  int w = ScaleBack(rc->right - rc->left);
  int h = ScaleBack(rc->bottom - rc->top);
  rc->left = ScaleBack(rc->left);
  rc->top = ScaleBack(rc->top);
  rc->right = rc->left + w;
  rc->bottom = rc->top + h;
}

void UiDpi::ScaleSize(SIZE* size) const {
  size->cx = Scale(size->cx);
  size->cy = Scale(size->cy);
}

UiSize UiDpi::GetScaledSize(const SIZE& size) const {
  UiSize s(size);
  ScaleSize(&s);
  return s;
}

}  // namespace Tesva
