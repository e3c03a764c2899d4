#pragma once
// The draggable separator band of the linear layouts. The horizontal layout
// drags its width along x, the vertical one its height along y; the axis
// records below name the edges, the mouse coordinate and the size getters,
// so both layouts share one drag.
#include <windows.h>

#include <algorithm>

#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

struct SeparatorAlongX {
  static constexpr LONG RECT::*kNear = &RECT::left;
  static constexpr LONG RECT::*kFar = &RECT::right;
  static constexpr LONG POINT::*kCoord = &POINT::x;
  static constexpr LONG SIZE::*kExtent = &SIZE::cx;
  static LPCWSTR Cursor() { return IDC_SIZEWE; }
  template <class Layout> static int Band(const Layout& l) { return l.GetSepSize(); }
  template <class Layout> static int Min(const Layout& l) { return l.GetMinWidth(); }
  template <class Layout> static int Max(const Layout& l) { return l.GetMaxWidth(); }
};

struct SeparatorAlongY {
  static constexpr LONG RECT::*kNear = &RECT::top;
  static constexpr LONG RECT::*kFar = &RECT::bottom;
  static constexpr LONG POINT::*kCoord = &POINT::y;
  static constexpr LONG SIZE::*kExtent = &SIZE::cy;
  static LPCWSTR Cursor() { return IDC_SIZENS; }
  template <class Layout> static int Band(const Layout& l) { return l.GetSepSize(); }
  template <class Layout> static int Min(const Layout& l) { return l.GetMinHeight(); }
  template <class Layout> static int Max(const Layout& l) { return l.GetMaxHeight(); }
};

// Friend of both layouts: works on their drag state and their geometry.
template <class Axis>
struct SeparatorDrag {
  // A negative band sits at the near edge, a positive one at the far edge;
  // the band never reaches past the other edge.
  template <class Layout>
  static RECT ThumbRect(const Layout& l, bool use_new) {
    const RECT& rc = ((l.m_uButtonState & UISTATE_CAPTURED) != 0 && use_new)
                         ? static_cast<const RECT&>(l.m_rcNewPos)
                         : static_cast<const RECT&>(l.m_rcItem);
    const int s = Axis::Band(l);
    RECT thumb = rc;
    if (s < 0) {
      thumb.*Axis::kFar = std::min<LONG>(rc.*Axis::kNear - s, rc.*Axis::kFar);
    } else {
      thumb.*Axis::kNear = std::max<LONG>(rc.*Axis::kNear, rc.*Axis::kFar - s);
    }
    return thumb;
  }

  template <class Layout>
  static void SetImmMode(Layout& l, bool immediately) {
    if (l.m_bImmMode == immediately) return;
    if ((l.m_uButtonState & UISTATE_CAPTURED) != 0 && !l.m_bImmMode && l.m_pManager != nullptr) {
      l.m_pManager->RemovePostPaint(&l);
    }
    l.m_bImmMode = immediately;
  }

  // True when the event belonged to the separator.
  template <class Layout>
  static bool HandleEvent(Layout& l, UiEvent& event) {
    if (event.Type == UIEVENT_BUTTONDOWN && l.IsEnabled()) {
      RECT band = ThumbRect(l, false);
      if (!::PtInRect(&band, event.ptMouse)) return false;
      l.m_uButtonState |= UISTATE_CAPTURED;
      l.m_ptLastMouse = event.ptMouse;
      l.m_rcNewPos = l.m_rcItem;
      if (!l.m_bImmMode && l.m_pManager) l.m_pManager->AddPostPaint(&l);
      return true;
    }
    const bool captured = (l.m_uButtonState & UISTATE_CAPTURED) != 0;
    if (event.Type == UIEVENT_BUTTONUP && captured) {
      l.m_uButtonState &= ~UISTATE_CAPTURED;
      l.m_rcItem = l.m_rcNewPos;
      if (!l.m_bImmMode && l.m_pManager) l.m_pManager->RemovePostPaint(&l);
      l.NeedParentUpdate();
      return true;
    }
    if (event.Type == UIEVENT_MOUSEMOVE && captured) {
      Drag(l, event.ptMouse);
      return true;
    }
    if (event.Type == UIEVENT_SETCURSOR) {
      RECT band = ThumbRect(l, false);
      if (l.IsEnabled() && ::PtInRect(&band, event.ptMouse)) {
        ::SetCursor(::LoadCursorW(nullptr, Axis::Cursor()));
        return true;
      }
    }
    return false;
  }

  template <class Layout>
  static void DoPostPaint(const Layout& l, HDC hDC) {
    if ((l.m_uButtonState & UISTATE_CAPTURED) != 0 && !l.m_bImmMode) {
      RECT band = ThumbRect(l, true);
      UiRenderEngine::DrawColor(hDC, band, 0xAA000000);
    }
  }

 private:
  template <class Layout>
  static void Drag(Layout& l, POINT mouse) {
    const LONG pos = mouse.*Axis::kCoord;
    const LONG delta = pos - l.m_ptLastMouse.*Axis::kCoord;
    l.m_ptLastMouse = mouse;
    const RECT& cur = l.m_rcNewPos;
    const LONG cur_extent = cur.*Axis::kFar - cur.*Axis::kNear;
    const int min_extent = Axis::Min(l);
    const int max_extent = Axis::Max(l);
    RECT rc = l.m_rcNewPos;
    const int s = Axis::Band(l);
    // The dragged edge: the near one for a band at the near edge. A move is
    // dropped while the pointer is outside the band on the far side.
    LONG RECT::*edge = s < 0 ? Axis::kNear : Axis::kFar;
    LONG RECT::*anchor = s < 0 ? Axis::kFar : Axis::kNear;
    const LONG band_low = s < 0 ? cur.*Axis::kNear : cur.*Axis::kFar - s;
    const LONG band_high = s < 0 ? cur.*Axis::kNear - s : cur.*Axis::kFar;
    if (delta > 0 && pos < band_low) return;
    if (delta < 0 && pos > band_high) return;
    rc.*edge += delta;
    const LONG away = s < 0 ? -1 : 1;  // direction from the anchor to the edge
    if (rc.*Axis::kFar - rc.*Axis::kNear <= min_extent) {
      if (cur_extent <= min_extent) return;
      rc.*edge = rc.*anchor + away * min_extent;
    }
    if (rc.*Axis::kFar - rc.*Axis::kNear >= max_extent) {
      if (cur_extent >= max_extent) return;
      rc.*edge = rc.*anchor + away * max_extent;
    }
    UiRect invalid = ThumbRect(l, true);
    l.m_rcNewPos = rc;
    // The fixed size is kept at 100 %: the getter scales it.
    const int extent = rc.*Axis::kFar - rc.*Axis::kNear;
    l.m_cxyFixed.*Axis::kExtent = l.m_pManager ? l.m_pManager->GetDPIObj()->ScaleBack(extent) : extent;
    if (l.m_bImmMode) {
      l.m_rcItem = l.m_rcNewPos;
      l.NeedParentUpdate();
    } else {
      invalid.Join(ThumbRect(l, true));
      invalid.Join(ThumbRect(l, false));
      if (l.m_pManager) l.m_pManager->Invalidate(invalid);
    }
  }
};

}  // namespace Tesva
