/*
 * Lays out a row of column headings and lets the mouse press and resize them. CListHeaderUI asks
 * its children for their widths and turns the answers into rectangles in SetPos. A child passes
 * mouse events to DoHeaderEvent, which keeps the hot, pushed and captured bits in m_uItemState,
 * and painting later picks an image from those bits. Dragging a separator stores a new width in
 * m_cxyFixed and asks the parent for an update; outside scale mode the next layout reads that
 * width back through EstimateSize.
 */
#include "tesva/control/list_header.h"

#include <algorithm>

#include "tesva/control/scroll_bar.h"
#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

// ---- Header ---------------------------------------------------------------

CListHeaderUI::CListHeaderUI() : m_bIsScaleHeader(false) {}
CListHeaderUI::~CListHeaderUI() = default;

const wchar_t* CListHeaderUI::GetClass() const { return L"ListHeaderUI"; }

void* CListHeaderUI::GetInterface(const wchar_t* pstrName) {
  // The cast comes before the conversion to void*, so a caller must cast the result back to
  // exactly this type.
  if (_wcsicmp(pstrName, L"ListHeader") == 0) return static_cast<CListHeaderUI*>(this);
  return CHorizontalLayoutUI::GetInterface(pstrName);
}

void CListHeaderUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"scaleheader") == 0) SetScaleHeader(ParseBool(pstrValue));
  else CHorizontalLayoutUI::SetAttribute(pstrName, pstrValue);
}

// The height is the fixed one or, without it, the tallest child's, and at least the default font's
// height plus 6. The width is the sum of the children's widths, raised to the width on offer:
// three columns of 100 report 500 when 500 is available and 300 when 200 is.
SIZE CListHeaderUI::EstimateSize(SIZE szAvailable) {
  SIZE cxy{0, GetFixedHeight()};
  if (cxy.cy == 0 && m_pManager != nullptr) {
    for (int i = 0; i < m_items.GetSize(); ++i) {
      cxy.cy = std::max<LONG>(cxy.cy, static_cast<CControlUI*>(m_items.GetAt(i))->EstimateSize(szAvailable).cy);
    }
    cxy.cy = std::max<LONG>(cxy.cy, m_pManager->GetDefaultFontInfo()->tm.tmHeight + 6);
  }
  for (int i = 0; i < m_items.GetSize(); ++i) {
    cxy.cx += static_cast<CControlUI*>(m_items.GetAt(i))->EstimateSize(szAvailable).cx;
  }
  if (cxy.cx < szAvailable.cx) cxy.cx = szAvailable.cx;
  return cxy;
}

// Works in two passes: the first adds up the fixed widths and counts the flexible columns, the
// second places the items from left to right. Without paddings, gaps or limits in play, columns of
// 100, 0 and 0 in a width of 401 give cxFixed 100 and cxExpand 150, and are placed 100, 150 and
// 151 wide.
void CListHeaderUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  // Continue with the rectangle that the base call stored, which need not be the one passed in.
  rc = m_rcItem;
  RECT inset = GetInset();
  DeflateRect(rc, inset);
  if (m_items.GetSize() == 0) return;

  SIZE szAvailable{rc.right - rc.left, rc.bottom - rc.top};
  const int childPadding = GetChildPadding();
  int nAdjustables = 0, cxFixed = 0, nEstimateNum = 0;
  for (int it = 0; it < m_items.GetSize(); ++it) {
    auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it));
    // Hidden and floating items take no room in the row, so they must not count towards the widths
    // or the gaps.
    if (!pControl->IsVisible() || pControl->IsFloat()) continue;
    SIZE sz = pControl->EstimateSize(szAvailable);
    // A width of 0 marks a column as flexible: it shares what the fixed columns leave over.
    if (sz.cx == 0) {
      ++nAdjustables;
    } else {
      sz.cx = std::max<LONG>(sz.cx, pControl->GetMinWidth());
      // The maximum is applied last, so it wins if the two limits contradict each other.
      sz.cx = std::min<LONG>(sz.cx, pControl->GetMaxWidth());
    }
    RECT pad = pControl->GetPadding();
    cxFixed += sz.cx + pad.left + pad.right;
    ++nEstimateNum;
  }
  cxFixed += (nEstimateNum - 1) * childPadding;
  int cxExpand = 0;
  // The lower bound of 0 keeps the share from turning negative when the fixed columns alone are
  // wider than the header.
  if (nAdjustables > 0) cxExpand = std::max<int>(0, (szAvailable.cx - cxFixed) / nAdjustables);

  // Percentages are of the width beside the list's vertical scroll bar.
  int cxPercentBase = szAvailable.cx;
  if (m_pParent != nullptr) {
    auto* parent = static_cast<CContainerUI*>(m_pParent->GetInterface(L"Container"));
    if (parent != nullptr && parent->GetVerticalScrollBar() != nullptr) {
      // The bar's width is taken off without asking whether the bar is visible at the moment.
      cxPercentBase -= parent->GetVerticalScrollBar()->GetFixedWidth();
    }
  }

  SIZE szRemaining = szAvailable;
  int iPosX = rc.left;
  int iAdjustable = 0, iEstimate = 0;
  // Width still needed by the fixed part of the row from the current item on; it shrinks as items
  // are placed and tells the last flexible column how much it must leave free.
  int cxFixedRemaining = cxFixed;
  for (int it = 0; it < m_items.GetSize(); ++it) {
    CControlUI* pControl = FlowItemAt(it);
    if (pControl == nullptr) continue;
    ++iEstimate;
    RECT pad = pControl->GetPadding();
    szRemaining.cx -= pad.left;
    // What is still to be placed after this item: its paddings and the gap
    // before it are no longer part of the fixed rest.
    cxFixedRemaining -= pad.left + pad.right;
    if (iEstimate > 1) cxFixedRemaining -= childPadding;
    SIZE sz{0, 0};
    if (m_bIsScaleHeader) {
      auto* item = static_cast<CListHeaderItemUI*>(pControl->GetInterface(L"ListHeaderItem"));
      // A child that is not a header item counts as scale 0 and so takes the flexible branch
      // below.
      int scale = item ? item->GetScale() : 0;
      // With a base of 417 - 17 = 400, a scale of 25 gives a column of 100.
      sz.cx = static_cast<int>(static_cast<float>(scale) * static_cast<float>(cxPercentBase) / 100.0f);
    } else {
      sz = pControl->EstimateSize(szRemaining);
    }
    if (sz.cx != 0) {
      sz.cx = std::max<LONG>(sz.cx, pControl->GetMinWidth());
      sz.cx = std::min<LONG>(sz.cx, pControl->GetMaxWidth());
      cxFixedRemaining -= sz.cx;
    } else {
      ++iAdjustable;
      sz.cx = cxExpand;
      // The last flexible column takes the exact rest instead of its share, so the pixels lost in
      // the integer division leave no gap at the right end.
      if (iAdjustable == nAdjustables) sz.cx = std::max<LONG>(0, szRemaining.cx - pad.right - cxFixedRemaining);
      sz.cx = std::max<LONG>(sz.cx, pControl->GetMinWidth());
      sz.cx = std::min<LONG>(sz.cx, pControl->GetMaxWidth());
    }
    sz.cy = pControl->GetFixedHeight();
    // Without a fixed height the item fills the header between its own top and bottom paddings.
    if (sz.cy == 0) sz.cy = std::max<LONG>(0, rc.bottom - rc.top - pad.top - pad.bottom);
    sz.cy = std::max<LONG>(sz.cy, pControl->GetMinHeight());
    sz.cy = std::min<LONG>(sz.cy, pControl->GetMaxHeight());
    // The rectangle includes the right padding, so it is wider than the column's own width by
    // pad.right. The drag code in DoHeaderEvent relies on this and subtracts the padding again.
    RECT rcCtrl{iPosX + pad.left, rc.top + pad.top, iPosX + pad.left + sz.cx + pad.right, rc.top + pad.top + sz.cy};
    pControl->SetPos(rcCtrl, true);
    iPosX += sz.cx + childPadding + pad.left + pad.right;
    // The left padding is missing here because it was already taken off before the item was
    // measured.
    szRemaining.cx -= sz.cx + childPadding + pad.right;
  }
}

// The empty override keeps the base class's post-paint step from running for the header.
void CListHeaderUI::DoPostPaint(HDC, const RECT&) {}

// ---- Header item ----------------------------------------------------------

CListHeaderItemUI::CListHeaderItemUI()
    : m_ptDragOrigin{0, 0}, m_bDragable(true), m_uItemState(0), m_iItemSepWidth(4), m_dwTextColor(0), m_iFont(-1),
      m_uTextStyle(DT_CENTER | DT_VCENTER | DT_SINGLELINE), m_bShowHtml(false), m_rcTextPadding(2, 0, 2, 0),
      m_nScale(0) {
  // Keeps a column from being squeezed to nothing: the header's layout clamps to this minimum, and
  // a drag to it or below is ignored.
  SetMinWidth(16);
}

CListHeaderItemUI::~CListHeaderItemUI() = default;

const wchar_t* CListHeaderItemUI::GetClass() const { return L"ListHeaderItemUI"; }

void* CListHeaderItemUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"ListHeaderItem") == 0) return static_cast<CListHeaderItemUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

// The cursor flag is requested for an enabled item with a separator, since the separator is what
// changes the cursor.
UINT CListHeaderItemUI::GetControlFlags() const { return (IsEnabled() && m_iItemSepWidth != 0) ? UIFLAG_SETCURSOR : 0; }

void CListHeaderItemUI::SetEnabled(bool bEnable) {
  CContainerUI::SetEnabled(bEnable);
  // Clears every state bit, capture included, so disabling an item also ends a drag in progress.
  if (!IsEnabled()) m_uItemState = 0;
}

void CListHeaderItemUI::SetDragable(bool bDragable) {
  m_bDragable = bDragable;
  // Ends a running drag; the hot and pushed bits stay as they are.
  if (!m_bDragable) m_uItemState &= ~UISTATE_CAPTURED;
}

// Stored unscaled and scaled on reading. The sign matters: a negative width puts the separator on
// the left edge, see GetSepRect.
int CListHeaderItemUI::GetSepWidth() const { return ScaleValue(m_iItemSepWidth); }

void CListHeaderItemUI::SetTextStyle(UINT uStyle) {
  m_uTextStyle = uStyle;
  Invalidate();
}

void CListHeaderItemUI::SetShowHtml(bool bShowHtml) {
  if (m_bShowHtml == bShowHtml) return;
  m_bShowHtml = bShowHtml;
  Invalidate();
}

// The setter takes the unscaled padding; scaling happens on each read, so a changed DPI needs no
// new call of the setter.
RECT CListHeaderItemUI::GetTextPadding() const { return ScaleRectValue(m_rcTextPadding); }
void CListHeaderItemUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}

// One body for the five image setters, so a change to how they store or repaint reaches them all.
#define TESVA_HEADER_IMAGE_SETTER(Setter, field)          \
  void CListHeaderItemUI::Setter(const wchar_t* pStrImage) { \
    field = pStrImage;                                     \
    Invalidate();                                          \
  }
TESVA_HEADER_IMAGE_SETTER(SetNormalImage, m_sNormalImage)
TESVA_HEADER_IMAGE_SETTER(SetHotImage, m_sHotImage)
TESVA_HEADER_IMAGE_SETTER(SetPushedImage, m_sPushedImage)
TESVA_HEADER_IMAGE_SETTER(SetFocusedImage, m_sFocusedImage)
TESVA_HEADER_IMAGE_SETTER(SetSepImage, m_sSepImage)
#undef TESVA_HEADER_IMAGE_SETTER

void CListHeaderItemUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  // The parsing calls below read through the pointer, so a null value is treated as an empty one.
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"dragable") == 0) {
    SetDragable(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"sepwidth") == 0) {
    SetSepWidth(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"align") == 0) {
    // Left alignment has no bit of its own in the DT_ flags; it is the absence of centre and
    // right. The three tests look for substrings and run in order, so a value naming several
    // alignments ends with the last one tested.
    if (wcsstr(pstrValue, L"left") != nullptr) m_uTextStyle &= ~(DT_CENTER | DT_RIGHT);
    if (wcsstr(pstrValue, L"center") != nullptr) {
      m_uTextStyle &= ~DT_RIGHT;
      m_uTextStyle |= DT_CENTER;
    }
    if (wcsstr(pstrValue, L"right") != nullptr) {
      m_uTextStyle &= ~DT_CENTER;
      m_uTextStyle |= DT_RIGHT;
    }
  } else if (_wcsicmp(pstrName, L"endellipsis") == 0) {
    if (ParseBool(pstrValue)) m_uTextStyle |= DT_END_ELLIPSIS;
    else m_uTextStyle &= ~DT_END_ELLIPSIS;
  } else if (_wcsicmp(pstrName, L"font") == 0) {
    SetFont(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  } else if (_wcsicmp(pstrName, L"textcolor") == 0) {
    SetTextColor(ParseColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"textpadding") == 0) {
    SetTextPadding(ParseRect(pstrValue));
  } else if (_wcsicmp(pstrName, L"showhtml") == 0) {
    SetShowHtml(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"normalimage") == 0) {
    SetNormalImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"hotimage") == 0) {
    SetHotImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"pushedimage") == 0) {
    SetPushedImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"focusedimage") == 0) {
    SetFocusedImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"sepimage") == 0) {
    SetSepImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"scale") == 0) {
    SetScale(_wtoi(pstrValue));
  } else {
    CHorizontalLayoutUI::SetAttribute(pstrName, pstrValue);
  }
}

// Neither the text nor the children are measured. The width is just the fixed width, and 0 passes
// on to the header's layout as "flexible". With a font height of 16 the height comes to 30.
SIZE CListHeaderItemUI::EstimateSize(SIZE szAvailable) {
  if (GetFixedHeight() != 0) return CControlUI::EstimateSize(szAvailable);
  int fontHeight = m_pManager ? m_pManager->GetDefaultFontInfo()->tm.tmHeight : 0;
  return SIZE{GetFixedWidth(), fontHeight + 14};
}

// For an item from x 100 to 200, a width of 4 gives the band 196 to 200, or 192 to 200 for a hit
// test. A width of -4 gives 100 to 104, or 100 to 108.
RECT CListHeaderItemUI::GetSepRect(bool bForHitTest) const {
  int w = GetSepWidth();
  RECT rc = m_rcItem;
  if (w >= 0) {
    rc.left = m_rcItem.right - w;
    if (bForHitTest) rc.left -= 4;
  } else {
    rc.right = m_rcItem.left - w;
    if (bForHitTest) rc.right += 4;
  }
  return rc;
}

void CListHeaderItemUI::DoEvent(UiEvent& event) {
  // An item closed to the mouse hands mouse events to its parent, so the parent reacts as if the
  // item were not there.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CContainerUI::DoEvent(event);
    return;
  }
  if (DoHeaderEvent(event, L"headerclick")) return;
  CHorizontalLayoutUI::DoEvent(event);
}

// Focus, press, separator drag, cursor and hot state; true when the event
// was used up. clickNotify names the notification of a press on the item.
bool CListHeaderItemUI::DoHeaderEvent(UiEvent& event, const wchar_t* clickNotify) {
  // Focus changes just ask for a repaint here; the function still returns false for them, so the
  // base class handles them too.
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) Invalidate();
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
    // A disabled item uses up the press without any effect, and the base class never sees it.
    if (!IsEnabled()) return true;
    RECT rcSeparator = GetSepRect(true);
    // The separator is tested first, so a press on it sends no click. If dragging is turned off,
    // the press is still used up.
    if (::PtInRect(&rcSeparator, event.ptMouse)) {
      if (m_bDragable) {
        m_uItemState |= UISTATE_CAPTURED;
        m_ptDragOrigin = event.ptMouse;
      }
    } else {
      m_uItemState |= UISTATE_PUSHED;
      // Sent on the press, not on the release, and with the pushed bit already set. The item is
      // used again afterwards, so it must outlive the notification.
      if (m_pManager != nullptr) m_pManager->SendNotify(this, clickNotify);
      Invalidate();
    }
    return true;
  }
  if (event.Type == UIEVENT_BUTTONUP) {
    if ((m_uItemState & UISTATE_CAPTURED) != 0) {
      m_uItemState &= ~UISTATE_CAPTURED;
      if (m_pParent != nullptr) m_pParent->NeedParentUpdate();
    } else if ((m_uItemState & UISTATE_PUSHED) != 0) {
      m_uItemState &= ~UISTATE_PUSHED;
      Invalidate();
    }
    return true;
  }
  if (event.Type == UIEVENT_MOUSEMOVE && (m_uItemState & UISTATE_CAPTURED) != 0) {
    RECT rc = m_rcItem;
    LONG dx = event.ptMouse.x - m_ptDragOrigin.x;
    // The separator's side decides which edge follows the mouse. For an item from 100 to 200 with
    // its separator on the right, a move from 198 to 210 gives 212 - 100 = 112.
    if (GetSepWidth() >= 0) rc.right += dx;
    else rc.left += dx;
    // The laid-out rectangle contains the right padding. Without this subtraction each move would
    // widen the column by that padding.
    int width = rc.right - rc.left - GetPadding().right;
    // A move that would make the column too narrow is dropped and leaves the origin alone, so the
    // next move is still measured from the last accepted position.
    if (width > GetMinWidth()) {
      // Kept at 100 %, as every size from a skin: the getter scales it.
      m_cxyFixed.cx = m_pManager ? m_pManager->GetDPIObj()->ScaleBack(width) : width;
      m_ptDragOrigin = event.ptMouse;
      if (m_pParent != nullptr) m_pParent->NeedParentUpdate();
    }
    return true;
  }
  if (event.Type == UIEVENT_SETCURSOR) {
    RECT rcSeparator = GetSepRect(true);
    // Outside the band the event is not used up, and the base class sets the cursor.
    if (IsEnabled() && m_bDragable && ::PtInRect(&rcSeparator, event.ptMouse)) {
      ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32644)));
      return true;
    }
  }
  if (event.Type == UIEVENT_MOUSEENTER && IsEnabled()) {
    m_uItemState |= UISTATE_HOT;
    Invalidate();
    return true;
  }
  if (event.Type == UIEVENT_MOUSELEAVE && IsEnabled()) {
    m_uItemState &= ~UISTATE_HOT;
    Invalidate();
    return true;
  }
  return false;
}

void CListHeaderItemUI::PaintStatusImage(HDC hDC) {
  // The focus bit is refreshed at paint time, as the event code does not maintain it.
  if (IsFocused()) m_uItemState |= UISTATE_FOCUSED;
  else m_uItemState &= ~UISTATE_FOCUSED;
  const UiString* state = nullptr;
  // Pushed goes before hot and hot before focused. If the chosen state has no image, the normal
  // image stands in.
  if ((m_uItemState & UISTATE_PUSHED) != 0) state = &m_sPushedImage;
  else if ((m_uItemState & UISTATE_HOT) != 0) state = &m_sHotImage;
  else if ((m_uItemState & UISTATE_FOCUSED) != 0) state = &m_sFocusedImage;
  if (state == nullptr || state->IsEmpty()) {
    if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
  } else {
    DrawImage(hDC, *state);
  }
  if (m_sSepImage.IsEmpty()) return;
  // The separator goes on top of the status image. The dest rectangle is relative to the item,
  // hence the shift by its origin: a 4 wide separator in an item from 100 to 200 becomes 96 to
  // 100.
  RECT rcThumb = GetSepRect(false);
  rcThumb.left -= m_rcItem.left;
  rcThumb.top -= m_rcItem.top;
  rcThumb.right -= m_rcItem.left;
  rcThumb.bottom -= m_rcItem.top;
  m_sSepImageModify.Empty();
  m_sSepImageModify.Format(L"dest='%d,%d,%d,%d'", static_cast<int>(rcThumb.left), static_cast<int>(rcThumb.top),
                           static_cast<int>(rcThumb.right), static_cast<int>(rcThumb.bottom));
  DrawImage(hDC, m_sSepImage, m_sSepImageModify);
}

void CListHeaderItemUI::PaintText(HDC hDC) {
  // A colour of 0 means "not set". The manager's default is copied in at the first paint and kept
  // from then on.
  if (m_dwTextColor == 0 && m_pManager != nullptr) m_dwTextColor = m_pManager->GetDefaultFontColor();
  UiString text = GetText();
  if (text.IsEmpty()) return;
  RECT padding = GetTextPadding();
  RECT rc = m_rcItem;
  DeflateRect(rc, padding);
  UiRenderEngine::DrawTextOrHtml(hDC, m_pManager, rc, text, m_dwTextColor, m_iFont, m_uTextStyle, m_bShowHtml);
}

}  // namespace Tesva
