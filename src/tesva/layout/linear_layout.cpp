/*
 * Lays out children in a row or a column with one algorithm, written in terms of "along" and
 * "across" and mapped to x and y by AxisView. SetPos measures the children first, then places
 * them, sharing spare length among those whose estimate is 0, and finally reports the needed size
 * to the scroll bars. The separator's dragging and painting are passed to SeparatorDrag for the
 * same axis.
 */
#include "tesva/layout/linear_layout.h"

#include <algorithm>
#include <type_traits>

#include "tesva/control/scroll_bar.h"
#include "tesva/core/paint_manager.h"
#include "tesva/layout/separator_drag.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

namespace {

// The layout's axis as coordinates: "along" is the axis the children are
// lined up on, "across" the other one. The horizontal layout runs along x.
template <LayoutAxis kAxis>
struct AxisView {
  static constexpr bool kX = kAxis == LayoutAxis::X;

  // These return references so that callers can assign through them, as in A::Near(rcCtrl) = pos.
  static LONG& Along(SIZE& s) { return kX ? s.cx : s.cy; }
  static LONG& Across(SIZE& s) { return kX ? s.cy : s.cx; }
  static LONG& Near(RECT& r) { return kX ? r.left : r.top; }
  static LONG& Far(RECT& r) { return kX ? r.right : r.bottom; }
  static LONG& AcrossNear(RECT& r) { return kX ? r.top : r.left; }
  static LONG& AcrossFar(RECT& r) { return kX ? r.bottom : r.right; }
  static LONG Near(const RECT& r) { return kX ? r.left : r.top; }
  static LONG Far(const RECT& r) { return kX ? r.right : r.bottom; }
  static LONG AcrossNear(const RECT& r) { return kX ? r.top : r.left; }
  static LONG AcrossFar(const RECT& r) { return kX ? r.bottom : r.right; }

  static int FixedAlong(CControlUI* c) { return kX ? c->GetFixedWidth() : c->GetFixedHeight(); }
  static int MinAlong(CControlUI* c) { return kX ? c->GetMinWidth() : c->GetMinHeight(); }
  static int MaxAlong(CControlUI* c) { return kX ? c->GetMaxWidth() : c->GetMaxHeight(); }
  static int FixedAcross(CControlUI* c) { return kX ? c->GetFixedHeight() : c->GetFixedWidth(); }
  static int MinAcross(CControlUI* c) { return kX ? c->GetMinHeight() : c->GetMinWidth(); }
  static int MaxAcross(CControlUI* c) { return kX ? c->GetMaxHeight() : c->GetMaxWidth(); }

  // The fixed size, or the maximum when no fixed size is set.
  static int LimitAlong(CControlUI* c) {
    int v = FixedAlong(c);
    return v < 1 ? MaxAlong(c) : v;
  }
  static int LimitAcross(CControlUI* c) {
    int v = FixedAcross(c);
    return v < 1 ? MaxAcross(c) : v;
  }
  // The maximum is applied last, so it wins when it is smaller than the minimum.
  static LONG ClampAlong(LONG v, CControlUI* c) {
    if (v < MinAlong(c)) v = MinAlong(c);
    if (v > MaxAlong(c)) v = MaxAlong(c);
    return v;
  }

  // Child alignment: childalign (centre 1, right 2) works along x,
  // childvalign (centre 4, bottom 8) along y.
  static constexpr UINT kAlongCentre = kX ? 1 : 4, kAlongFar = kX ? 2 : 8;
  // The pair is swapped against the one above, because the across axis is the other attribute's
  // direction.
  static constexpr UINT kAcrossCentre = kX ? 4 : 1, kAcrossFar = kX ? 8 : 2;

  static SIZE Make(LONG along, LONG across) {
    SIZE s{};
    Along(s) = along;
    Across(s) = across;
    return s;
  }
};

template <LayoutAxis kAxis>
using SeparatorFor = SeparatorDrag<std::conditional_t<kAxis == LayoutAxis::X, SeparatorAlongX, SeparatorAlongY>>;

}  // namespace

// The cursor flag is needed just while there is a separator to hover over; a negative size counts
// as one too.
template <LayoutAxis kAxis>
UINT CLinearLayoutUI<kAxis>::GetControlFlags() const {
  return (IsEnabled() && m_iSepSize != 0) ? UIFLAG_SETCURSOR : 0;
}

template <LayoutAxis kAxis>
void CLinearLayoutUI<kAxis>::SetSepImmMode(bool bImmediately) {
  SeparatorFor<kAxis>::SetImmMode(*this, bImmediately);
}

template <LayoutAxis kAxis>
void CLinearLayoutUI<kAxis>::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  const wchar_t* size_name = kAxis == LayoutAxis::X ? L"sepwidth" : L"sepheight";
  if (_wcsicmp(pstrName, size_name) == 0) m_iSepSize = _wtoi(pstrValue);
  else if (_wcsicmp(pstrName, L"sepimm") == 0) SetSepImmMode(ParseBool(pstrValue));
  else CContainerUI::SetAttribute(pstrName, pstrValue);
}

// Two passes are needed because a stretching child's length depends on what all the others take.
template <LayoutAxis kAxis>
void CLinearLayoutUI<kAxis>::SetPos(RECT rc, bool bNeedInvalidate) {
  using A = AxisView<kAxis>;
  CControlUI::SetPos(rc, bNeedInvalidate);
  rc = m_rcItem;
  RECT inset = GetInset();
  DeflateRect(rc, inset);
  bool vVisible = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible();
  bool hVisible = m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible();
  // A visible bar takes its thickness from the area before the children are measured.
  if (vVisible) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
  if (hVisible) rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
  if (m_items.GetSize() == 0) {
    ProcessScrollBar(rc, 0, 0);
    return;
  }
  CScrollBarUI* alongBar = A::kX ? m_pHorizontalScrollBar : m_pVerticalScrollBar;
  CScrollBarUI* acrossBar = A::kX ? m_pVerticalScrollBar : m_pHorizontalScrollBar;
  const bool alongVisible = A::kX ? hVisible : vVisible;
  const bool acrossVisible = A::kX ? vVisible : hVisible;

  // This is the size of the content, which can exceed the visible area, so a scrolled child may
  // fill the full scrollable extent.
  SIZE szAvailable{rc.right - rc.left, rc.bottom - rc.top};
  // The bar across widens the room across; only the vertical layout also
  // counts its own bar's range along.
  if (acrossVisible) A::Across(szAvailable) += acrossBar->GetScrollRange();
  if (!A::kX && alongVisible) A::Along(szAvailable) += alongBar->GetScrollRange();
  const LONG availAlong = A::Along(szAvailable);
  const LONG availAcross = A::Across(szAvailable);
  int childPadding = GetChildPadding();

  // Estimate pass: what the fixed children need along, the widest across.
  int needed = 0, widestAcross = 0, nAdjustables = 0, nEstimateNum = 0;
  for (int it = 0; it < m_items.GetSize(); ++it) {
    auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it));
    // Hidden and floating children take no room in the line and add no gap.
    if (!pControl->IsVisible() || pControl->IsFloat()) continue;
    RECT pad = pControl->GetPadding();
    const int padsAcross = A::AcrossNear(pad) + A::AcrossFar(pad);
    SIZE sz = pControl->EstimateSize(A::Make(std::min<int>(A::LimitAlong(pControl), availAlong),
                                             std::min<int>(A::LimitAcross(pControl), availAcross - padsAcross)));
    // An estimate of 0 along marks a child that stretches. It adds its padding to the needed
    // length, but no length of its own yet.
    if (A::Along(sz) == 0) ++nAdjustables;
    else A::Along(sz) = A::ClampAlong(A::Along(sz), pControl);
    needed += A::Near(pad) + A::Along(sz) + A::Far(pad);
    LONG across = std::max<LONG>(A::Across(sz), 0);
    if (across < A::MinAcross(pControl)) across = A::MinAcross(pControl);
    if (across > A::MaxAcross(pControl)) across = A::MaxAcross(pControl);
    widestAcross = std::max<int>(widestAcross, padsAcross + across);
    ++nEstimateNum;
  }
  // Gaps lie between children, so three children have two.
  needed += (nEstimateNum - 1) * childPadding;

  int share = 0;
  if (nAdjustables > 0) {
    // The needed length already includes padding and gaps. With 501 available, 200 needed and two
    // stretching children, each share is 150, and the odd pixel is left for the last of them.
    share = (availAlong - needed) / nAdjustables;
    if (share < 0) share = 0;
  }
  const UINT alongAlign = A::kX ? m_iChildAlign : m_iChildVAlign;
  const UINT acrossAlign = A::kX ? m_iChildVAlign : m_iChildAlign;
  int pos = A::Near(rc);
  // Scrolled content starts at the scroll position and ignores alignment. Otherwise alignment
  // matters only without stretching children, since those use up the spare length.
  if (alongVisible) {
    pos -= alongBar->GetScrollPos();
  } else if (nAdjustables == 0) {
    if (alongAlign == A::kAlongCentre) pos += (availAlong - needed) / 2;
    else if (alongAlign == A::kAlongFar) pos += availAlong - needed;
  }

  // Placement pass.
  int iEstimate = 0, iAdjustable = 0, fixedRemaining = needed, placed = 0;
  // Counts down the length not yet used, while fixedRemaining counts down what the fixed children,
  // paddings and gaps still to come will need.
  int remaining = availAlong;
  for (int it = 0; it < m_items.GetSize(); ++it) {
    CControlUI* pControl = FlowItemAt(it);
    if (pControl == nullptr) continue;
    ++iEstimate;
    RECT pad = pControl->GetPadding();
    const int padsAcross = A::AcrossNear(pad) + A::AcrossFar(pad);
    remaining -= A::Near(pad);
    const int limitAlong = std::min<int>(A::LimitAlong(pControl), remaining);
    const int limitAcross = std::min<int>(A::LimitAcross(pControl), availAcross - padsAcross);
    fixedRemaining -= A::Near(pad) + A::Far(pad);
    // The gap before this child was taken off remaining by the previous round, so it leaves
    // fixedRemaining here to keep the two in step.
    if (iEstimate > 1) fixedRemaining -= childPadding;
    SIZE sz = pControl->EstimateSize(A::Make(limitAlong, limitAcross));
    LONG& along = A::Along(sz);
    if (along == 0) {
      ++iAdjustable;
      along = share;
      // The last stretching child takes what is left rather than its share, which absorbs rounding
      // and whatever earlier ones lost to clamping. With 501 available and fixed children of 100
      // at both ends, remaining is 251 and fixedRemaining 100, so it gets 151.
      if (iAdjustable == nAdjustables) {
        along = remaining - fixedRemaining - A::Far(pad);
        if (along < 0) along = 0;
      }
      along = A::ClampAlong(along, pControl);
    } else {
      along = A::ClampAlong(along, pControl);
      fixedRemaining -= along;
    }
    LONG& across = A::Across(sz);
    if (A::kX) {
      // The horizontal layout gives a child its maximum height across, not
      // its estimate.
      across = A::MaxAcross(pControl);
      // Zero means no size was given, so the child fills the room across.
      if (across == 0) across = availAcross - padsAcross;
      if (across < 0) across = 0;
    } else {
      if (across < 0) across = 0;
      if (across == 0) across = availAcross - padsAcross;
    }
    if (across > limitAcross) across = limitAcross;
    // The minimum is applied after the limit, so a child may overflow the area rather than shrink
    // below it.
    if (across < A::MinAcross(pControl)) across = A::MinAcross(pControl);

    RECT rcCtrl{};
    const int barPos = acrossVisible ? acrossBar->GetScrollPos() : 0;
    const int barRange = acrossVisible ? acrossBar->GetScrollRange() : 0;
    if (acrossAlign == A::kAcrossCentre) {
      int centre = (A::AcrossNear(rc) + A::AcrossFar(rc)) / 2;
      // Moves from the middle of the view to the middle of the scrolled content. For a view from 0
      // to 200 with a range of 100 at position 0, the centre is 100 + 50 = 150, the middle of 300.
      if (acrossVisible) centre += barRange / 2 - barPos;
      A::AcrossNear(rcCtrl) = centre - across / 2;
      A::AcrossFar(rcCtrl) = A::AcrossNear(rcCtrl) + across;
    } else if (acrossAlign == A::kAcrossFar) {
      int edge = A::AcrossFar(rc) + barRange - barPos;
      A::AcrossFar(rcCtrl) = edge - A::AcrossFar(pad);
      A::AcrossNear(rcCtrl) = A::AcrossFar(rcCtrl) - across;
    } else {
      A::AcrossNear(rcCtrl) = A::AcrossNear(rc) - barPos + A::AcrossNear(pad);
      A::AcrossFar(rcCtrl) = A::AcrossNear(rcCtrl) + across;
    }
    A::Near(rcCtrl) = pos + A::Near(pad);
    A::Far(rcCtrl) = A::Near(rcCtrl) + along;
    // The children are positioned without asking for a repaint one by one.
    pControl->SetPos(rcCtrl, false);
    placed += along + A::Near(pad) + A::Far(pad);
    pos += along + childPadding + A::Near(pad) + A::Far(pad);
    remaining -= along + childPadding + A::Far(pad);
  }
  // The length comes from the sizes actually placed, the width across from the estimates.
  SIZE required = A::Make(placed + (nEstimateNum - 1) * childPadding, widestAcross);
  ProcessScrollBar(rc, required.cx, required.cy);
}

template <LayoutAxis kAxis>
RECT CLinearLayoutUI<kAxis>::GetThumbRect(bool bUseNew) const {
  return SeparatorFor<kAxis>::ThumbRect(*this, bUseNew);
}

template <LayoutAxis kAxis>
void CLinearLayoutUI<kAxis>::DoEvent(UiEvent& event) {
  // The separator sees the event first, and what it does not handle goes to the container.
  if (m_iSepSize != 0 && SeparatorFor<kAxis>::HandleEvent(*this, event)) return;
  CContainerUI::DoEvent(event);
}

template <LayoutAxis kAxis>
void CLinearLayoutUI<kAxis>::DoPostPaint(HDC hDC, const RECT&) {
  SeparatorFor<kAxis>::DoPostPaint(*this, hDC);
}

// The member definitions live in this source file, so both axes must be instantiated here for
// other files to link.
template class CLinearLayoutUI<LayoutAxis::X>;
template class CLinearLayoutUI<LayoutAxis::Y>;

}  // namespace Tesva
