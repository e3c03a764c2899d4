/*
 * Holds one scale factor in percent that every conversion reads, so results follow the latest
 * SetScale call.
 */
#pragma once
// Per-window DPI scaling of the sizes a skin gives at 100 %.
#include "tesva/utils/ui_rect.h"

namespace Tesva {

class UiDpi {
 public:
  UiDpi();
  int SetScale(int dpi);
  int GetScale() const { return m_nScaleFactor; }
  int GetInitialScale() const { return m_nScaleFactorInit; }
  int GetDPI() const;
  int Scale(int value) const;
  int ScaleBack(int value) const;
  void ScaleRect(RECT* rc) const;
  UiRect GetScaledRect(const RECT& rc) const;
  void ScaleRectBack(RECT* rc) const;
  void ScaleSize(SIZE* size) const;
  UiSize GetScaledSize(const SIZE& size) const;

 private:
  int m_nScaleFactor;
  // First non-zero factor; the constructor's own call already sets it to 100.
  int m_nScaleFactorInit;
  int m_awareness;
};

}  // namespace Tesva
