/*
 * Lays out, paints and drives a scroll bar that serves an owner container or stands alone. SetPos
 * turns range and position into two button rectangles and a thumb rectangle; painting and the hit
 * tests in DoEvent read those same rectangles, so a change of range, position or button visibility
 * must run SetPos again. With an owner, presses and drags become line, page or position calls on
 * it; without one, the bar moves itself through SetScrollPos. A thumb drag has two halves: mouse
 * moves only record an offset, and a timer applies it.
 */
#include "tesva/control/scroll_bar.h"

#include <cstdlib>

#include "tesva/core/container.h"
#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {
// These values are subscripts into the four-entry image arrays. SetAttribute stores by them and
// PickImage reads by them, so they must stay within 0 to 3.
enum { kNormal = 0, kHot = 1, kPushed = 2, kDisabled = 3 };
}

CScrollBarUI::CScrollBarUI()
    : m_bShowScrollbar(true), m_bHorizontal(false), m_nRange(0), m_nScrollPos(0), m_nLineSize(8), m_pOwner(nullptr),
      m_ptLastMouse{0, 0}, m_nLastScrollPos(0), m_nLastScrollOffset(0), m_nScrollRepeatDelay(0), m_bShowButton1(true),
      m_uButton1State(0), m_bShowButton2(true), m_uButton2State(0), m_uThumbState(0) {
  // Only the width gets a default, since the bar starts vertical. SetHorizontal later takes a zero
  // height as a sign that no height was set.
  m_cxyFixed.cx = DEFAULT_SCROLLBAR_SIZE;
}

const wchar_t* CScrollBarUI::GetClass() const { return L"ScrollBarUI"; }
void* CScrollBarUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"ScrollBar") == 0) return static_cast<CScrollBarUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

// Changes the flag and drops the focus. No repaint or layout is requested here, so a caller that
// needs one has to ask for it.
void CScrollBarUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  m_bVisible = bVisible;
  if (m_bFocused) m_bFocused = false;
}

// Clearing the states also ends a running drag: without the captured bit, later timer ticks no
// longer move anything.
void CScrollBarUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) {
    m_uButton1State = 0;
    m_uButton2State = 0;
    m_uThumbState = 0;
  }
}

// The focus belongs to the owner when there is one, which is also why DoEvent drops the focus
// events that reach the bar itself.
void CScrollBarUI::SetFocus() {
  if (m_pOwner != nullptr) m_pOwner->SetFocus();
  else CControlUI::SetFocus();
}

void CScrollBarUI::SetHorizontal(bool bHorizontal) {
  if (m_bHorizontal == bHorizontal) return;
  m_bHorizontal = bHorizontal;
  // A bar turned horizontal without a height of its own gives up its width
  // as well, a width from the skin included: otherwise the 16 the
  // constructor sets for a vertical bar would make it 16 pixels long.
  if (m_bHorizontal) {
    if (m_cxyFixed.cy == 0) {
      m_cxyFixed.cx = 0;
      m_cxyFixed.cy = DEFAULT_SCROLLBAR_SIZE;
    }
  } else {
    // The mirror case. A default bar goes from 16 by 0 to 0 by 16 when turned horizontal, and back
    // to 16 by 0 here; a width that is already set stays.
    if (m_cxyFixed.cx == 0) {
      m_cxyFixed.cx = DEFAULT_SCROLLBAR_SIZE;
      m_cxyFixed.cy = 0;
    }
  }
  if (m_pOwner != nullptr) m_pOwner->NeedUpdate();
  else NeedParentUpdate();
}

// A negative range counts as 0. The position is cut to the new range before SetPos runs, because
// the thumb is placed from position divided by range and would otherwise land past the end.
void CScrollBarUI::SetScrollRange(int nRange) {
  if (m_nRange == nRange) return;
  m_nRange = nRange < 0 ? 0 : nRange;
  if (m_nScrollPos > m_nRange) m_nScrollPos = static_cast<int>(m_nRange);
  SetPos(m_rcItem, true);
}

// Clamps to 0..range, then lays the bar out again in its present rectangle, which moves the thumb.
// The "scroll" notice is sent by DoEvent, not from here.
void CScrollBarUI::SetScrollPos(int nPos) {
  if (m_nScrollPos == nPos) return;
  if (nPos < 0) nPos = 0;
  if (nPos > m_nRange) nPos = static_cast<int>(m_nRange);
  m_nScrollPos = nPos;
  SetPos(m_rcItem, true);
}

void CScrollBarUI::SetShowScrollbar(bool bShow) {
  m_bShowScrollbar = bShow;
  Invalidate();
}
void CScrollBarUI::SetShowButton1(bool bShow) {
  m_bShowButton1 = bShow;
  SetPos(m_rcItem, true);
}
void CScrollBarUI::SetShowButton2(bool bShow) {
  m_bShowButton2 = bShow;
  SetPos(m_rcItem, true);
}

// Both orientations follow the same steps: take the button lengths off the bar, place the buttons,
// then fit the thumb between them. A hidden button becomes an empty rectangle at its end of the
// bar, so its inner edge still marks where the thumb's track begins or ends.
void CScrollBarUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  SIZE cxyFixed = GetFixedSize();
  rc = m_rcItem;
  if (m_bHorizontal) {
    int b = cxyFixed.cy;
    int cx = rc.right - rc.left;
    if (m_bShowButton1) cx -= b;
    if (m_bShowButton2) cx -= b;
    // The track must be longer than the smallest thumb, a square of side b. With b = 16 and both
    // buttons shown, a bar of 48 leaves 16 and gets no thumb, while 49 leaves 17 and gets one.
    if (cx > b) {
      m_rcButton1 = m_bShowButton1 ? UiRect(rc.left, rc.top, rc.left + b, rc.top + b) : UiRect(rc.left, rc.top, rc.left, rc.top);
      m_rcButton2 = m_bShowButton2 ? UiRect(rc.right - b, rc.top, rc.right, rc.top + b) : UiRect(rc.right, rc.top, rc.right, rc.top);
      m_rcThumb.top = rc.top;
      m_rcThumb.bottom = rc.top + b;
      if (m_nRange > 0) {
        // The 64-bit type keeps the product of the two lengths, and the sum with the range, from
        // overflowing an int.
        long long W = rc.right - rc.left;
        int cxThumb = static_cast<int>(W * cx / (W + m_nRange));
        if (cxThumb < b) cxThumb = b;
        m_rcThumb.left = static_cast<LONG>((cx - cxThumb) * static_cast<long long>(m_nScrollPos) / m_nRange + m_rcButton1.right);
        m_rcThumb.right = m_rcThumb.left + cxThumb;
        if (m_rcThumb.right > m_rcButton2.left) {
          m_rcThumb.left = m_rcButton2.left - cxThumb;
          m_rcThumb.right = m_rcButton2.left;
        }
      } else {
        // With nothing to scroll, the thumb fills the whole track. This branch also keeps the
        // division by the range away from zero.
        m_rcThumb.left = m_rcButton1.right;
        m_rcThumb.right = m_rcButton2.left;
      }
    } else {
      // Too short for a thumb: each button gets at most half of the bar, so a length of 20 gives
      // two buttons of 10. The empty thumb rectangle is neither hit by the mouse nor painted.
      int cxButton = (rc.right - rc.left) / 2;
      if (cxButton > b) cxButton = b;
      m_rcButton1 = m_bShowButton1 ? UiRect(rc.left, rc.top, rc.left + cxButton, rc.top + b) : UiRect(rc.left, rc.top, rc.left, rc.top);
      m_rcButton2 = m_bShowButton2 ? UiRect(rc.right - cxButton, rc.top, rc.right, rc.top + b) : UiRect(rc.right, rc.top, rc.right, rc.top);
      m_rcThumb = UiRect();
    }
  } else {
    int b = cxyFixed.cx;
    int cy = rc.bottom - rc.top;
    if (m_bShowButton1) cy -= b;
    if (m_bShowButton2) cy -= b;
    if (cy > b) {
      m_rcButton1 = m_bShowButton1 ? UiRect(rc.left, rc.top, rc.left + b, rc.top + b) : UiRect(rc.left, rc.top, rc.left, rc.top);
      m_rcButton2 = m_bShowButton2 ? UiRect(rc.left, rc.bottom - b, rc.left + b, rc.bottom) : UiRect(rc.left, rc.bottom, rc.left, rc.bottom);
      m_rcThumb.left = rc.left;
      m_rcThumb.right = rc.left + b;
      if (m_nRange > 0) {
        long long H = rc.bottom - rc.top;
        // The thumb takes the share of the track that the bar's length has in length plus range.
        // For a bar of 200 with two 16 pixel buttons and a range of 200, that is 200 * 168 / 400 =
        // 84. A range of 3000 gives 10, which is raised to 16 so that the thumb can still be
        // grabbed.
        int cyThumb = static_cast<int>(H * cy / (H + m_nRange));
        if (cyThumb < b) cyThumb = b;
        // The position is spread over the free track, the part the thumb does not cover. In the
        // example above, position 100 of 200 gives 0.5 * (168 - 84) + 16, so the thumb starts 58
        // below the top.
        m_rcThumb.top = static_cast<LONG>(static_cast<float>(m_nScrollPos) / static_cast<float>(m_nRange) * (cy - cyThumb) +
                                          m_rcButton1.bottom);
        m_rcThumb.bottom = m_rcThumb.top + cyThumb;
        // Keeps the thumb off the second button and preserves its length by moving both edges.
        if (m_rcThumb.bottom > m_rcButton2.top) {
          m_rcThumb.top = m_rcButton2.top - cyThumb;
          m_rcThumb.bottom = m_rcButton2.top;
        }
      } else {
        m_rcThumb.top = m_rcButton1.bottom;
        m_rcThumb.bottom = m_rcButton2.top;
      }
    } else {
      int cyButton = (rc.bottom - rc.top) / 2;
      if (cyButton > b) cyButton = b;
      m_rcButton1 = m_bShowButton1 ? UiRect(rc.left, rc.top, rc.left + b, rc.top + cyButton) : UiRect(rc.left, rc.top, rc.left, rc.top);
      m_rcButton2 = m_bShowButton2 ? UiRect(rc.left, rc.bottom - cyButton, rc.left + b, rc.bottom) : UiRect(rc.left, rc.bottom, rc.left, rc.bottom);
      m_rcThumb = UiRect();
    }
  }
}

void CScrollBarUI::SendScroll() {
  if (m_pManager != nullptr) m_pManager->SendNotify(this, L"scroll");
}

// Branches that handle an event return; what is left at the end, such as events this bar has no
// use for, goes to the owner or else to the base class.
void CScrollBarUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
    else CControlUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS || event.Type == UIEVENT_CONTEXTMENU) return;
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
    if (!IsEnabled()) return;
    // The offset must be zero before a drag starts: a timer tick can come before the first mouse
    // move and would otherwise apply the offset of an earlier drag.
    m_nLastScrollOffset = 0;
    m_nScrollRepeatDelay = 0;
    if (::PtInRect(&m_rcButton1, event.ptMouse)) {
      m_uButton1State |= UISTATE_PUSHED;
      if (!m_bHorizontal) {
        // With an owner, the step is left to the owner and m_nScrollPos is not touched here. A
        // stand-alone bar moves by m_nLineSize, and SetScrollPos stops it at the ends.
        if (m_pOwner != nullptr) m_pOwner->LineUp();
        else SetScrollPos(m_nScrollPos - m_nLineSize);
      } else {
        if (m_pOwner != nullptr) m_pOwner->LineLeft();
        else SetScrollPos(m_nScrollPos - m_nLineSize);
      }
    } else if (::PtInRect(&m_rcButton2, event.ptMouse)) {
      m_uButton2State |= UISTATE_PUSHED;
      if (!m_bHorizontal) {
        if (m_pOwner != nullptr) m_pOwner->LineDown();
        else SetScrollPos(m_nScrollPos + m_nLineSize);
      } else {
        if (m_pOwner != nullptr) m_pOwner->LineRight();
        else SetScrollPos(m_nScrollPos + m_nLineSize);
      }
    } else if (::PtInRect(&m_rcThumb, event.ptMouse)) {
      // Starts a drag. The pointer and the position are saved as fixed starting points, and every
      // later offset is measured from them, so rounding does not add up from move to move.
      m_uThumbState |= UISTATE_CAPTURED | UISTATE_PUSHED;
      m_ptLastMouse = event.ptMouse;
      m_nLastScrollPos = m_nScrollPos;
      if (m_pManager) m_pManager->SetTimer(this, DEFAULT_TIMERID, 50U);
    } else {
      if (!m_bHorizontal) {
        // A press on the track outside the thumb moves one page towards the pointer. For a
        // stand-alone bar a page is its own length: at position 300, a bar 200 high goes to 100.
        if (event.ptMouse.y < m_rcThumb.top) {
          if (m_pOwner != nullptr) m_pOwner->PageUp();
          else SetScrollPos(m_nScrollPos + m_rcItem.top - m_rcItem.bottom);
        } else if (event.ptMouse.y > m_rcThumb.bottom) {
          if (m_pOwner != nullptr) m_pOwner->PageDown();
          else SetScrollPos(m_nScrollPos - m_rcItem.top + m_rcItem.bottom);
        }
      } else {
        if (event.ptMouse.x < m_rcThumb.left) {
          if (m_pOwner != nullptr) m_pOwner->PageLeft();
          else SetScrollPos(m_nScrollPos + m_rcItem.left - m_rcItem.right);
        } else if (event.ptMouse.x > m_rcThumb.right) {
          if (m_pOwner != nullptr) m_pOwner->PageRight();
          else SetScrollPos(m_nScrollPos - m_rcItem.left + m_rcItem.right);
        }
      }
    }
    SendScroll();
    return;
  }
  // The release counts wherever the pointer is by now. A press marks just one part, so the first
  // pushed part found is the one to let go; if none is pushed, there is nothing to repaint.
  if (event.Type == UIEVENT_BUTTONUP) {
    m_nScrollRepeatDelay = 0;
    m_nLastScrollOffset = 0;
    if (m_pManager) m_pManager->KillTimer(this, DEFAULT_TIMERID);
    if ((m_uThumbState & UISTATE_CAPTURED) != 0) {
      m_uThumbState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
    } else if ((m_uButton1State & UISTATE_PUSHED) != 0) {
      m_uButton1State &= ~UISTATE_PUSHED;
    } else if ((m_uButton2State & UISTATE_PUSHED) != 0) {
      m_uButton2State &= ~UISTATE_PUSHED;
    } else {
      return;
    }
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_MOUSEMOVE) {
    if ((m_uThumbState & UISTATE_CAPTURED) != 0) {
      int b = m_bHorizontal ? GetFixedHeight() : GetFixedWidth();
      // Subtracting the thumb and the visible buttons from the bar's length leaves the distance
      // the thumb can travel, the same free track that SetPos uses.
      int buttons = (m_bShowButton1 ? b : 0) + (m_bShowButton2 ? b : 0);
      long long divisor;
      long long delta;
      if (!m_bHorizontal) {
        divisor = llabs(static_cast<long long>(m_rcItem.bottom - m_rcItem.top - (m_rcThumb.bottom - m_rcThumb.top)) - buttons);
        delta = event.ptMouse.y - m_ptLastMouse.y;
      } else {
        divisor = llabs(static_cast<long long>(m_rcItem.right - m_rcItem.left - (m_rcThumb.right - m_rcThumb.left)) - buttons);
        delta = event.ptMouse.x - m_ptLastMouse.x;
      }
      // Turns pixels into scroll units, the reverse of SetPos. With 84 pixels of travel and a
      // range of 200, a move of 21 pixels gives 21 * 200 / 84 = 50. The range is 64-bit, so the
      // product is too. A thumb that fills its track has no travel, and the offset is left alone.
      if (divisor != 0) m_nLastScrollOffset = static_cast<int>(delta * m_nRange / divisor);
    } else {
      if ((m_uThumbState & UISTATE_HOT) != 0) {
        if (!::PtInRect(&m_rcThumb, event.ptMouse)) {
          m_uThumbState &= ~UISTATE_HOT;
          Invalidate();
        }
      } else {
        // Being disabled only blocks turning the hot look on; the branch above may still turn it
        // off.
        if (!IsEnabled()) return;
        if (::PtInRect(&m_rcThumb, event.ptMouse)) {
          m_uThumbState |= UISTATE_HOT;
          Invalidate();
        }
      }
    }
    return;
  }
  if (event.Type == UIEVENT_MOUSEENTER) {
    if (IsEnabled()) {
      // Entering the bar anywhere makes both buttons hot, while the thumb needs the pointer on it.
      m_uButton1State |= UISTATE_HOT;
      m_uButton2State |= UISTATE_HOT;
      if (::PtInRect(&m_rcThumb, event.ptMouse)) m_uThumbState |= UISTATE_HOT;
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    if (IsEnabled()) {
      m_uButton1State &= ~UISTATE_HOT;
      m_uButton2State &= ~UISTATE_HOT;
      m_uThumbState &= ~UISTATE_HOT;
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_TIMER && event.wParam == DEFAULT_TIMERID) {
    ++m_nScrollRepeatDelay;
    if ((m_uThumbState & UISTATE_CAPTURED) != 0) {
      // Start plus offset may lie outside the range; SetScrollPos clamps it for a stand-alone bar.
      int newPos = m_nLastScrollPos + m_nLastScrollOffset;
      if (m_pOwner != nullptr) {
        // The owner holds both axes in one SIZE, so the current pair is read first and only this
        // bar's axis is replaced. Otherwise dragging one bar would reset the other direction.
        SIZE sz = m_pOwner->GetScrollPos();
        if (!m_bHorizontal) sz.cy = newPos;
        else sz.cx = newPos;
        m_pOwner->SetScrollPos(sz, true);
      } else {
        SetScrollPos(newPos);
      }
      Invalidate();
      SendScroll();
    }
    return;
  }
  if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
  else CControlUI::DoEvent(event);
}

void CScrollBarUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  // Ties an attribute name to one slot of one image array. The pointers lead to this object's
  // members, so the table is built anew on each call and cannot be shared between bars.
  struct ImageAttr {
    const wchar_t* name;
    UiString* images;
    int index;
  };
  const ImageAttr attrs[] = {
      {L"button1normalimage", m_sButton1Images, kNormal}, {L"button1hotimage", m_sButton1Images, kHot},
      {L"button1pushedimage", m_sButton1Images, kPushed}, {L"button1disabledimage", m_sButton1Images, kDisabled},
      {L"button2normalimage", m_sButton2Images, kNormal}, {L"button2hotimage", m_sButton2Images, kHot},
      {L"button2pushedimage", m_sButton2Images, kPushed}, {L"button2disabledimage", m_sButton2Images, kDisabled},
      {L"thumbnormalimage", m_sThumbImages, kNormal},     {L"thumbhotimage", m_sThumbImages, kHot},
      {L"thumbpushedimage", m_sThumbImages, kPushed},     {L"thumbdisabledimage", m_sThumbImages, kDisabled},
      {L"railnormalimage", m_sRailImages, kNormal},       {L"railhotimage", m_sRailImages, kHot},
      {L"railpushedimage", m_sRailImages, kPushed},       {L"raildisabledimage", m_sRailImages, kDisabled},
      {L"bknormalimage", m_sBkImages, kNormal},           {L"bkhotimage", m_sBkImages, kHot},
      {L"bkpushedimage", m_sBkImages, kPushed},           {L"bkdisabledimage", m_sBkImages, kDisabled},
  };
  for (const ImageAttr& a : attrs) {
    if (_wcsicmp(pstrName, a.name) == 0) {
      a.images[a.index] = pstrValue;
      Invalidate();
      return;
    }
  }
  // "range" has to be applied before "value": SetScrollPos clamps to the range in force, so a
  // value of 50 set while the range is still 0 ends up as 0.
  if (_wcsicmp(pstrName, L"hor") == 0) SetHorizontal(ParseBool(pstrValue));
  else if (_wcsicmp(pstrName, L"linesize") == 0) SetLineSize(_wtoi(pstrValue));
  else if (_wcsicmp(pstrName, L"range") == 0) SetScrollRange(_wtoi(pstrValue));
  else if (_wcsicmp(pstrName, L"value") == 0) SetScrollPos(_wtoi(pstrValue));
  else if (_wcsicmp(pstrName, L"showbutton1") == 0) SetShowButton1(ParseBool(pstrValue));
  else if (_wcsicmp(pstrName, L"showbutton2") == 0) SetShowButton2(ParseBool(pstrValue));
  else CControlUI::SetAttribute(pstrName, pstrValue);
}

// The order is the stacking order: the rail grip comes after the thumb and lies on top of it, and
// the border comes last. m_bShowScrollbar is tested for painting only, not in SetPos or DoEvent.
bool CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI*) {
  if (!m_bShowScrollbar) return true;
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  PaintBk(hDC);
  PaintButton1(hDC);
  PaintButton2(hDC);
  PaintThumb(hDC);
  PaintRail(hDC);
  PaintBorder(hDC);
  return true;
}

namespace {
// Disabled wins over pushed, and pushed over hot. A state without an image falls through to the
// next, so the result may be the normal image even for a disabled part, and may be empty.
const UiString& PickImage(UINT state, UiString* images) {
  if ((state & UISTATE_DISABLED) && !images[kDisabled].IsEmpty()) return images[kDisabled];
  if ((state & UISTATE_PUSHED) && !images[kPushed].IsEmpty()) return images[kPushed];
  if ((state & UISTATE_HOT) && !images[kHot].IsEmpty()) return images[kHot];
  return images[kNormal];
}
}  // namespace

// The background has no state of its own and follows the thumb's. The disabled bit is refreshed
// before it is read, and PaintRail later relies on it being up to date.
void CScrollBarUI::PaintBk(HDC hDC) {
  if (!IsEnabled()) m_uThumbState |= UISTATE_DISABLED;
  else m_uThumbState &= ~UISTATE_DISABLED;
  const UiString& image = PickImage(m_uThumbState, m_sBkImages);
  if (!image.IsEmpty()) DrawImage(hDC, image);
}

// Draws one part and returns whether an image was drawn. uState is a reference, so the disabled
// bit set here stays in the member passed in.
bool CScrollBarUI::PaintPart(HDC hDC, const RECT& rcPart, UINT& uState, UiString* images) {
  if (!IsEnabled()) uState |= UISTATE_DISABLED;
  else uState &= ~UISTATE_DISABLED;
  int scale = m_pManager ? m_pManager->GetDPIObj()->GetScale() : 100;
  // The "dest" rectangle is relative to the control and in unscaled units: at a scale of 150, an
  // edge 24 pixels in is written as 16.
  RECT rc{MulDiv(rcPart.left - m_rcItem.left, 100, scale), MulDiv(rcPart.top - m_rcItem.top, 100, scale),
          MulDiv(rcPart.right - m_rcItem.left, 100, scale), MulDiv(rcPart.bottom - m_rcItem.top, 100, scale)};
  m_sImageModify.FormatBounded(L"dest='%d,%d,%d,%d'", rc.left, rc.top, rc.right, rc.bottom);
  const UiString& image = PickImage(uState, images);
  bool drawn = !image.IsEmpty() && DrawImage(hDC, image, m_sImageModify);
  // If the state's image cannot be drawn, the normal one gets a try, and after that a plain
  // rectangle keeps the part visible.
  if (!drawn && !images[kNormal].IsEmpty()) drawn = DrawImage(hDC, images[kNormal], m_sImageModify);
  if (!drawn) UiRenderEngine::DrawRect(hDC, rcPart, 2, 0xFF85E4FF);
  return drawn;
}

void CScrollBarUI::PaintButton1(HDC hDC) {
  if (!m_bShowButton1) return;
  PaintPart(hDC, m_rcButton1, m_uButton1State, m_sButton1Images);
}
void CScrollBarUI::PaintButton2(HDC hDC) {
  if (!m_bShowButton2) return;
  PaintPart(hDC, m_rcButton2, m_uButton2State, m_sButton2Images);
}
void CScrollBarUI::PaintThumb(HDC hDC) {
  if (m_rcThumb.IsEmpty()) return;
  PaintPart(hDC, m_rcThumb, m_uThumbState, m_sThumbImages);
}

// Centres a square grip on the thumb, with the thumb's thickness b as its side. A thumb from 58 to
// 142 with b = 16 has its middle at 100 and its grip from 92 to 108. Writing the far edge as b - b
// / 2 keeps the full size for an odd b: 15 splits into 7 and 8. Without an image nothing is drawn.
void CScrollBarUI::PaintRail(HDC hDC) {
  if (m_rcThumb.IsEmpty()) return;
  int scale = m_pManager ? m_pManager->GetDPIObj()->GetScale() : 100;
  RECT rc{};
  if (!m_bHorizontal) {
    int b = m_rcThumb.right - m_rcThumb.left;
    int mid = (m_rcThumb.top + m_rcThumb.bottom) / 2;
    rc = RECT{m_rcThumb.left - m_rcItem.left, mid - b / 2 - m_rcItem.top, m_rcThumb.right - m_rcItem.left, mid + b - b / 2 - m_rcItem.top};
  } else {
    int b = m_rcThumb.bottom - m_rcThumb.top;
    int mid = (m_rcThumb.left + m_rcThumb.right) / 2;
    rc = RECT{mid - b / 2 - m_rcItem.left, m_rcThumb.top - m_rcItem.top, mid + b - b / 2 - m_rcItem.left, m_rcThumb.bottom - m_rcItem.top};
  }
  m_sImageModify.FormatBounded(L"dest='%d,%d,%d,%d'", MulDiv(rc.left, 100, scale), MulDiv(rc.top, 100, scale),
                               MulDiv(rc.right, 100, scale), MulDiv(rc.bottom, 100, scale));
  const UiString& image = PickImage(m_uThumbState, m_sRailImages);
  if (!image.IsEmpty()) DrawImage(hDC, image, m_sImageModify);
}

}  // namespace Tesva
