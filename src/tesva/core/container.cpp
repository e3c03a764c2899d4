/*
 * Holds an ordered list of child controls and carries layout, movement, visibility, painting and
 * searches through to them. SetPos stores the container's rectangle, derives the scrolled client
 * area and places the children in it. Scroll commands meet in SetScrollPos, which moves the bars
 * first and then shifts the children by the distance the bars really moved. The scroll bars are
 * kept outside the child list, so most operations treat them separately. ProcessScrollBar shows,
 * hides or adjusts them for a required content size and may start SetPos again, so layout can
 * re-enter itself.
 */
#include "tesva/core/container.h"

#include <cmath>

#include "tesva/control/scroll_bar.h"
#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

// Removed children are destroyed by default, through the manager if there is one. A scroll step of
// 0 means "not set", and LineStep then picks its own.
CContainerUI::CContainerUI()
    : m_iChildPadding(0), m_iChildAlign(0), m_iChildVAlign(0), m_bAutoDestroy(true), m_bDelayedDestroy(true),
      m_bMouseChildEnabled(true), m_nScrollStepSize(0), m_bFixedScrollbar(false), m_bShowScrollbar(true),
      m_pVerticalScrollBar(nullptr), m_pHorizontalScrollBar(nullptr) {}

CContainerUI::~CContainerUI() {
  // Switched off so that RemoveAll deletes the children at once instead of handing them to the
  // manager while their parent is going away.
  m_bDelayedDestroy = false;
  RemoveAll();
  // The bars are not in the child list, so RemoveAll does not reach them.
  delete m_pVerticalScrollBar;
  delete m_pHorizontalScrollBar;
}

const wchar_t* CContainerUI::GetClass() const { return L"ContainerUI"; }

void* CContainerUI::GetInterface(const wchar_t* pstrName) {
  // The two container names can yield different addresses in the same object, so the caller must
  // cast the result back to the type it asked for.
  if (_wcsicmp(pstrName, L"IContainer") == 0) return static_cast<IContainerUI*>(this);
  if (_wcsicmp(pstrName, L"Container") == 0) return static_cast<CContainerUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const { return static_cast<CControlUI*>(m_items.GetAt(iIndex)); }
int CContainerUI::GetItemIndex(CControlUI* pControl) const { return m_items.Find(pControl); }
int CContainerUI::GetCount() const { return m_items.GetSize(); }

// The index is the child's final place, counted with the child already taken out. With A, B, C, D,
// moving A to 2 leaves B, C, D and inserts before D, giving B, C, A, D; index 3 puts it at the
// end.
bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  int i = m_items.Find(pControl);
  if (i < 0) return false;
  // A place the child cannot take leaves it where it is, rather than taken
  // out and lost.
  if (iIndex < 0 || iIndex >= m_items.GetSize()) return false;
  NeedUpdate();
  m_items.RemoveAt(i);
  if (m_items.InsertAt(iIndex, pControl)) return true;
  // The insertion failed, so the child goes back to where it was.
  m_items.InsertAt(i, pControl);
  return false;
}

bool CContainerUI::Add(CControlUI* pControl) {
  if (pControl == nullptr) return false;
  // Without a manager yet, the child gets one later, when SetManager passes it down.
  if (m_pManager != nullptr) m_pManager->InitControls(pControl, this);
  // A visible container asks for a new layout; a hidden one needs none, but has to hand its hidden
  // state to the newcomer.
  if (IsVisible()) NeedUpdate();
  else pControl->SetInternalVisible(false);
  return m_items.Add(pControl);
}

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
  if (pControl == nullptr) return false;
  // In the list first: a refused index leaves the control untouched (no
  // manager, no parent, no registered name) and the caller still owns it.
  if (!m_items.InsertAt(iIndex, pControl)) return false;
  // Registration comes only after the insertion has succeeded, for the reason given above.
  if (m_pManager != nullptr) m_pManager->InitControls(pControl, this);
  if (IsVisible()) NeedUpdate();
  else pControl->SetInternalVisible(false);
  return true;
}

// With delayed destruction and a manager, the deletion is left to the manager. Otherwise the child
// is gone when this returns, and pointers to it must not be used again.
void CContainerUI::DestroyChild(CControlUI* pControl) {
  if (m_bDelayedDestroy && m_pManager) m_pManager->ReapControl(pControl);
  else delete pControl;
}

// Returns false for null and for a control that is not a direct child. With automatic destruction
// off, the removed child stays alive and belongs to the caller.
bool CContainerUI::Remove(CControlUI* pControl) {
  if (pControl == nullptr) return false;
  int i = m_items.Find(pControl);
  if (i < 0) return false;
  NeedUpdate();
  // Out of the list first: a reaped child must not be reachable from here.
  m_items.RemoveAt(i);
  if (m_bAutoDestroy) DestroyChild(pControl);
  return true;
}

// Goes through Remove, so the same ownership rules apply.
bool CContainerUI::RemoveAt(int iIndex) {
  CControlUI* pControl = GetItemAt(iIndex);
  if (pControl == nullptr) return false;
  return Remove(pControl);
}

void CContainerUI::RemoveAll() {
  // Works on a copy and empties the real list first, so that code run by a child's destruction
  // finds an empty container rather than half-deleted entries.
  UiPtrArray items(m_items);
  m_items.Empty();
  if (m_bAutoDestroy) {
    for (int i = 0; i < items.GetSize(); ++i) DestroyChild(static_cast<CControlUI*>(items.GetAt(i)));
  }
  NeedUpdate();
}

// Carries the manager down the whole subtree and makes this container the parent of its children
// and bars, whatever their parent was before.
void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  for (int i = 0; i < m_items.GetSize(); ++i) static_cast<CControlUI*>(m_items.GetAt(i))->SetManager(pManager, this, bInit);
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(pManager, this, bInit);
  if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetManager(pManager, this, bInit);
  CControlUI::SetManager(pManager, pParent, bInit);
}

// The visible inner area: the control less its insets and its visible bars. A control 200 wide
// with insets of 10 and a vertical bar of 16 leaves a right edge at 200 - 10 - 16 = 174. Hidden
// bars take no space.
RECT CContainerUI::ClientRectUnscrolled() const {
  RECT rc = m_rcItem;
  RECT inset = GetInset();
  DeflateRect(rc, inset);
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
  return rc;
}

// The area the content covers, which may reach beyond the visible one. With a visible top of 0 and
// bottom of 100, a position of 30 and a range of 50, it runs from -30 to 100 - 30 + 50 = 120: 150
// high, the visible height plus the range.
RECT CContainerUI::GetClientPos() const {
  RECT rc = ClientRectUnscrolled();
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    rc.top -= m_pVerticalScrollBar->GetScrollPos();
    rc.bottom -= m_pVerticalScrollBar->GetScrollPos();
    rc.bottom += m_pVerticalScrollBar->GetScrollRange();
  }
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
    rc.left -= m_pHorizontalScrollBar->GetScrollPos();
    rc.right -= m_pHorizontalScrollBar->GetScrollPos();
    rc.right += m_pHorizontalScrollBar->GetScrollRange();
  }
  return rc;
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // Has to come first, because the client area below is computed from the stored rectangle.
  CControlUI::SetPos(rc, bNeedInvalidate);
  if (m_items.IsEmpty()) return;
  PlaceItemsIn(GetClientPos());
}

// Returns the child at this index only if it takes part in normal layout. A hidden child gives
// null and is left alone; a floating one also gives null but is positioned on the way, so a layout
// loop need only skip nulls.
CControlUI* CContainerUI::FlowItemAt(int iIndex) {
  auto* pControl = static_cast<CControlUI*>(m_items.GetAt(iIndex));
  if (!pControl->IsVisible()) return nullptr;
  if (pControl->IsFloat()) {
    SetFloatPos(iIndex);
    return nullptr;
  }
  return pControl;
}

// Gives every normal child the whole client area from its top left corner, so several children lie
// on top of each other.
void CContainerUI::PlaceItemsIn(const RECT& client) {
  for (int it = 0; it < m_items.GetSize(); ++it) {
    CControlUI* pControl = FlowItemAt(it);
    if (pControl == nullptr) continue;
    int w = client.right - client.left;
    int h = client.bottom - client.top;
    // The maximum is applied after the minimum and wins if the two conflict. In a client 300 wide,
    // a maximum of 200 gives 200, while a minimum of 400 with a larger maximum gives 400 and
    // sticks out on the right.
    if (w < pControl->GetMinWidth()) w = pControl->GetMinWidth();
    if (w > pControl->GetMaxWidth()) w = pControl->GetMaxWidth();
    if (h < pControl->GetMinHeight()) h = pControl->GetMinHeight();
    if (h > pControl->GetMaxHeight()) h = pControl->GetMaxHeight();
    pControl->SetPos(RECT{client.left, client.top, client.left + w, client.top + h}, false);
  }
}

// Shifts everything by the same offset without a new layout. Parts are moved with repainting off,
// as they lie within the container that the base call handles.
void CContainerUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  CControlUI::Move(szOffset, bNeedInvalidate);
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->Move(szOffset, false);
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) m_pHorizontalScrollBar->Move(szOffset, false);
  for (int it = 0; it < m_items.GetSize(); ++it) {
    auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it));
    if (pControl && pControl->IsVisible()) pControl->Move(szOffset, false);
  }
}

void CContainerUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  CControlUI::SetVisible(bVisible);
  // Children receive the container's effective state, not the argument: showing a container whose
  // own parent is hidden must not make its children count as visible.
  for (int it = 0; it < m_items.GetSize(); ++it) static_cast<CControlUI*>(m_items.GetAt(it))->SetInternalVisible(IsVisible());
}

// Called by the parent when its visibility changes; a child that is itself a container repeats
// this for its own children.
void CContainerUI::SetInternalVisible(bool bVisible) {
  CControlUI::SetInternalVisible(bVisible);
  if (m_items.IsEmpty()) return;
  for (int it = 0; it < m_items.GetSize(); ++it) static_cast<CControlUI*>(m_items.GetAt(it))->SetInternalVisible(IsVisible());
}

// Overwrites the flag of each child, so a child disabled on its own becomes enabled again when the
// container is enabled after having been disabled.
void CContainerUI::SetEnabled(bool bEnabled) {
  if (m_bEnabled == bEnabled) return;
  m_bEnabled = bEnabled;
  for (int it = 0; it < m_items.GetSize(); ++it) static_cast<CControlUI*>(m_items.GetAt(it))->SetEnabled(bEnabled);
  Invalidate();
}

// Only the bars follow; whether the mouse reaches the children is a separate setting that
// FindControl reads.
void CContainerUI::SetMouseEnabled(bool bEnabled) {
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetMouseEnabled(bEnabled);
  if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetMouseEnabled(bEnabled);
  CControlUI::SetMouseEnabled(bEnabled);
}

// The stored inset is unscaled and is scaled on each read. Setters take unscaled values; layout
// must use the getter, not the field.
RECT CContainerUI::GetInset() const { return ScaleRectValue(m_rcInset); }
void CContainerUI::SetInset(RECT rcInset) {
  m_rcInset = rcInset;
  NeedUpdate();
}
// Also stored unscaled and scaled on reading.
int CContainerUI::GetChildPadding() const { return ScaleValue(m_iChildPadding); }
void CContainerUI::SetChildPadding(int iPadding) {
  m_iChildPadding = iPadding;
  NeedUpdate();
}
// Holds 0 for left, 1 for center and 2 for right when set from an attribute.
UINT CContainerUI::GetChildAlign() const { return m_iChildAlign; }
void CContainerUI::SetChildAlign(UINT iAlign) {
  m_iChildAlign = iAlign;
  NeedUpdate();
}
// Holds 0 for top, 4 for vcenter and 8 for bottom when set from an attribute.
UINT CContainerUI::GetChildVAlign() const { return m_iChildVAlign; }
void CContainerUI::SetChildVAlign(UINT iVAlign) {
  m_iChildVAlign = iVAlign;
  NeedUpdate();
}
bool CContainerUI::IsAutoDestroy() const { return m_bAutoDestroy; }
// Applies to Remove, RemoveAll and the destructor. With it off, the children have to be deleted
// elsewhere.
void CContainerUI::SetAutoDestroy(bool bAuto) { m_bAutoDestroy = bAuto; }
bool CContainerUI::IsDelayedDestroy() const { return m_bDelayedDestroy; }
void CContainerUI::SetDelayedDestroy(bool bDelayed) { m_bDelayedDestroy = bDelayed; }
bool CContainerUI::IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
void CContainerUI::SetMouseChildEnabled(bool bEnable) { m_bMouseChildEnabled = bEnable; }

// Looks for a visible, enabled list item from the given index on, which is first brought into
// range. With five items of which only 3 qualifies, a backward search from 2 finds nothing down to
// 0, starts forward from 0 and returns 3; a forward search from 4 returns -1, as it does not turn
// round.
int CContainerUI::FindSelectable(int iIndex, bool bForward) const {
  if (GetCount() == 0) return -1;
  iIndex = iIndex < 0 ? 0 : (iIndex >= GetCount() ? GetCount() - 1 : iIndex);
  if (bForward) {
    for (int i = iIndex; i < GetCount(); ++i) {
      CControlUI* c = GetItemAt(i);
      if (c->GetInterface(L"ListItem") != nullptr && c->IsVisible() && c->IsEnabled()) return i;
    }
    return -1;
  }
  for (int i = iIndex; i >= 0; --i) {
    CControlUI* c = GetItemAt(i);
    if (c->GetInterface(L"ListItem") != nullptr && c->IsVisible() && c->IsEnabled()) return i;
  }
  return FindSelectable(0, true);
}

// A missing or hidden bar counts as position 0.
SIZE CContainerUI::GetScrollPos() const {
  SIZE sz{0, 0};
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) sz.cy = m_pVerticalScrollBar->GetScrollPos();
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) sz.cx = m_pHorizontalScrollBar->GetScrollPos();
  return sz;
}

SIZE CContainerUI::GetScrollRange() const {
  SIZE sz{0, 0};
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) sz.cy = m_pVerticalScrollBar->GetScrollRange();
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) sz.cx = m_pHorizontalScrollBar->GetScrollRange();
  return sz;
}

// Returns how far the bars really moved, which can be less than asked.
SIZE CContainerUI::MoveScrollBarsTo(SIZE szPos) {
  auto move = [](CScrollBarUI* bar, int pos) {
    if (bar == nullptr || !bar->IsVisible()) return 0;
    const int last = bar->GetScrollPos();
    bar->SetScrollPos(pos);
    // The position is read back because the bar may limit it: from 90, a request for 130 that ends
    // at 100 counts as 10. Moving the children by the requested 40 would put them out of step with
    // the bar.
    return bar->GetScrollPos() - last;
  };
  const int cy = move(m_pVerticalScrollBar, szPos.cy);
  const int cx = move(m_pHorizontalScrollBar, szPos.cx);
  return SIZE{cx, cy};
}

SIZE CContainerUI::ScrollItemsTo(SIZE szPos) {
  const SIZE shift = MoveScrollBarsTo(szPos);
  const int cx = shift.cx, cy = shift.cy;
  // Already at the end, or no visible bar: nothing to move or repaint.
  if (cx == 0 && cy == 0) return SIZE{0, 0};
  for (int it = 0; it < m_items.GetSize(); ++it) {
    auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it));
    // Floating children are placed relative to the control itself and stay put while the content
    // scrolls.
    if (!pControl->IsVisible() || pControl->IsFloat()) continue;
    // Content moves against the scroll direction: scrolling down by 10 takes a child from top 40
    // to top 30.
    RECT rcPos = pControl->GetPos();
    ::OffsetRect(&rcPos, -cx, -cy);
    pControl->SetPos(rcPos, true);
  }
  Invalidate();
  return SIZE{cx, cy};
}

void CContainerUI::SetScrollPos(SIZE szPos, bool bMsg) {
  const SIZE shift = ScrollItemsTo(szPos);
  // No notification goes out for a request that changed nothing.
  if (shift.cx == 0 && shift.cy == 0) return;
  if (bMsg && m_pVerticalScrollBar && m_pManager) {
    // A line size of 0 (the skin may set one) would divide by zero: such a
    // bar steps by the default line size.
    int lineSize = m_pVerticalScrollBar->GetLineSize();
    if (lineSize <= 0) lineSize = 8;
    // Turns the position into a line number counted from 1: with lines of 8, position 0 gives 8 /
    // 8 = 1 and position 20 gives 28 / 8 = 3, rounded down.
    WPARAM wParam = static_cast<WPARAM>((m_pVerticalScrollBar->GetScrollPos() + lineSize) / lineSize);
    m_pManager->SendNotify(this, L"scroll", wParam, 0);
  }
}

void CContainerUI::SetScrollStepSize(int nSize) {
  // Zero and negative values are ignored, so a step once set cannot be put back to the default
  // through this setter.
  if (nSize > 0) m_nScrollStepSize = nSize;
}
int CContainerUI::GetScrollStepSize() const { return ScaleValue(m_nScrollStepSize); }

namespace {
// A line is the height of the default font plus 8: a height of 16 gives 24. Without a manager
// there is no font to ask, and 8 is used.
int DefaultLineStep(CPaintManagerUI* pm) {
  if (pm == nullptr) return 8;
  return pm->GetDefaultFontInfo()->tm.tmHeight + 8;
}
}  // namespace

// A vertical line is the scroll step, or a line of the default font; a
// horizontal one the scroll step or 8 pixels.
int CContainerUI::LineStep(bool vertical) const {
  int step = GetScrollStepSize();
  // Zero means that no step was set.
  if (step == 0) step = vertical ? DefaultLineStep(m_pManager) : 8;
  return step;
}

// A page is the inner extent of the container less the other scroll bar.
int CContainerUI::PageStep(bool vertical) const {
  RECT inset = GetInset();
  if (vertical) {
    // A control 300 high with insets of 10 and a visible horizontal bar of 16 pages by 300 - 20 -
    // 16 = 264, the height that is really visible.
    int page = m_rcItem.bottom - m_rcItem.top - inset.top - inset.bottom;
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) page -= m_pHorizontalScrollBar->GetFixedHeight();
    return page;
  }
  int page = m_rcItem.right - m_rcItem.left - inset.left - inset.right;
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) page -= m_pVerticalScrollBar->GetFixedWidth();
  return page;
}

// Positions need no limiting here: the bars decide how far they go, and only that distance reaches
// the children. An axis without a visible bar stays at 0.
void CContainerUI::ScrollBy(int cx, int cy) {
  SIZE sz = GetScrollPos();
  sz.cx += cx;
  sz.cy += cy;
  SetScrollPos(sz);
}

// Negative steps lead towards the start of an axis, positive ones towards its end.
void CContainerUI::LineUp() { ScrollBy(0, -LineStep(true)); }
void CContainerUI::LineDown() { ScrollBy(0, LineStep(true)); }
void CContainerUI::PageUp() { ScrollBy(0, -PageStep(true)); }
void CContainerUI::PageDown() { ScrollBy(0, PageStep(true)); }
// To one end of an axis: the start, or the end of its range (after the
// window has painted what is pending, so the range is current).
void CContainerUI::ScrollToEnd(bool vertical, bool toEnd) {
  if (toEnd && m_pManager && m_pManager->GetPaintWindow()) ::UpdateWindow(m_pManager->GetPaintWindow());
  SIZE sz = GetScrollPos();
  // Refers to the chosen coordinate inside sz, so the other axis keeps its current position when
  // the pair is set.
  LONG& pos = vertical ? sz.cy : sz.cx;
  pos = toEnd ? (vertical ? GetScrollRange().cy : GetScrollRange().cx) : 0;
  SetScrollPos(sz);
}

void CContainerUI::HomeUp() { ScrollToEnd(true, false); }
void CContainerUI::EndDown() { ScrollToEnd(true, true); }
void CContainerUI::LineLeft() { ScrollBy(-LineStep(false), 0); }
void CContainerUI::LineRight() { ScrollBy(LineStep(false), 0); }
void CContainerUI::PageLeft() { ScrollBy(-PageStep(false), 0); }
void CContainerUI::PageRight() { ScrollBy(PageStep(false), 0); }
void CContainerUI::HomeLeft() { ScrollToEnd(false, false); }
void CContainerUI::EndRight() { ScrollToEnd(false, true); }

// Creates the bar of one axis (styled by the window's default attribute
// list for that kind of bar) or deletes it.
void CContainerUI::EnableOneScrollBar(CScrollBarUI*& bar, bool enable, bool horizontal) {
  // An existing bar is kept with its position and style when it is enabled again; only a missing
  // one is created.
  if (enable && bar == nullptr) {
    bar = new CScrollBarUI;
    // The direction is set before the default attributes, so these already apply to a bar of the
    // right kind.
    if (horizontal) bar->SetHorizontal(true);
    // The bar learns its container through the owner link, as it is not an entry in the child
    // list.
    bar->SetOwner(this);
    bar->SetManager(m_pManager, nullptr, false);
    if (m_pManager) {
      const wchar_t* attrs = m_pManager->GetDefaultAttributeList(horizontal ? L"HScrollBar" : L"VScrollBar");
      if (attrs) bar->ApplyAttributeList(attrs);
      bar->SetShowScrollbar(m_bShowScrollbar);
    }
  } else if (!enable && bar != nullptr) {
    delete bar;
    // The parameter refers to the member itself; clearing it lets the null tests elsewhere see
    // that the bar is gone.
    bar = nullptr;
  }
}

// Sets both axes at once, and false deletes a bar. To change one axis, pass the present state of
// the other, as SetAttribute does.
void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
  EnableOneScrollBar(m_pVerticalScrollBar, bEnableVertical, false);
  EnableOneScrollBar(m_pHorizontalScrollBar, bEnableHorizontal, true);
  NeedUpdate();
}

CScrollBarUI* CContainerUI::GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
CScrollBarUI* CContainerUI::GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }

void CContainerUI::SetFixedScrollbar(bool bFixed) {
  m_bFixedScrollbar = bFixed;
  Invalidate();
}

void CContainerUI::SetShowScrollbar(bool bShow) {
  // Remembered as well as passed on, because a bar created later takes its setting from here.
  m_bShowScrollbar = bShow;
  if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetShowScrollbar(bShow);
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetShowScrollbar(bShow);
}

void CContainerUI::SetFloatPos(int iIndex) {
  if (iIndex < 0 || iIndex >= m_items.GetSize()) return;
  auto* pControl = static_cast<CControlUI*>(m_items.GetAt(iIndex));
  // Hidden children and children in normal layout are left where they are.
  if (!pControl->IsVisible() || !pControl->IsFloat()) return;
  SIZE szXY = pControl->GetFixedXY();
  SIZE sz{pControl->GetFixedWidth(), pControl->GetFixedHeight()};
  // Floating children are measured against the whole control, without insets or scroll position.
  int W = m_rcItem.right - m_rcItem.left;
  int H = m_rcItem.bottom - m_rcItem.top;
  UINT align = pControl->GetFloatAlign();
  RECT rcCtrl{};
  if (align == 0) {
    UiFloatPercent rcPercent = pControl->GetFloatPercent();
    // The sign of the offset picks the edge. In a control from 0 to 200 with no percentages, an
    // offset of -60 and a width of 50 give 200 - 60 = 140 to 190, so the child keeps its distance
    // from the right edge.
    LONG baseX = szXY.cx >= 0 ? m_rcItem.left : m_rcItem.right;
    LONG baseY = szXY.cy >= 0 ? m_rcItem.top : m_rcItem.bottom;
    // The percentage adds a share of the control's size to each edge. With a width of 200, 0.5 for
    // left and right, an offset of 10 and a child width of 50, the left edge is 100 + 10 = 110 and
    // the right edge 100 + 50 + 10 = 160. Different shares on the two sides make the child grow
    // with the control.
    rcCtrl.left = static_cast<LONG>(W * rcPercent.left) + baseX + szXY.cx;
    rcCtrl.top = static_cast<LONG>(H * rcPercent.top) + baseY + szXY.cy;
    rcCtrl.right = static_cast<LONG>(W * rcPercent.right) + sz.cx + baseX + szXY.cx;
    rcCtrl.bottom = static_cast<LONG>(H * rcPercent.bottom) + sz.cy + baseY + szXY.cy;
  } else {
    rcCtrl = RECT{0, 0, sz.cx, sz.cy};
    // Bit 1 centers and bit 2 aligns right; with neither, the fixed offset counts. A child of 50
    // in a width of 200 starts at 75 or 150. Centering wins if both bits are set.
    int x = (align & 1) ? (W - sz.cx) / 2 : ((align & 2) ? W - sz.cx : szXY.cx);
    // Bits 4 and 8 do the same for the vertical axis.
    int y = (align & 4) ? (H - sz.cy) / 2 : ((align & 8) ? H - sz.cy : szXY.cy);
    ::OffsetRect(&rcCtrl, x, y);
    ::OffsetRect(&rcCtrl, m_rcItem.left, m_rcItem.top);
  }
  pControl->SetPos(rcCtrl, false);
}

// Shows a bar when its axis overflows, hides it when the content fits again,
// and otherwise keeps its position and range in step with the content; a
// change that moves the content lays the container out again.
void CContainerUI::UpdateScrollBar(CScrollBarUI* bar, int available, int required, RECT rcBar) {
  if (bar == nullptr) return;
  if (required > available && !bar->IsVisible()) {
    bar->SetVisible(true);
    // The range is the part that does not fit: content of 500 in a space of 300 gives 200.
    bar->SetScrollRange(required - available);
    bar->SetScrollPos(0);
    // The bar now takes space from the client area, so the children must be placed again. If that
    // layout leads back here, the bar is already visible and the other branch runs, which ends the
    // recursion.
    SetPos(m_rcItem, true);
  } else if (bar->IsVisible()) {
    int range = required - available;
    if (range < 1) {
      bar->SetVisible(false);
      // Position and range are set back, so a bar shown again later starts without an old offset.
      bar->SetScrollPos(0);
      bar->SetScrollRange(0);
      SetPos(m_rcItem, true);
    } else {
      bar->SetPos(rcBar, true);
      if (bar->GetScrollRange() != range) {
        int old = bar->GetScrollPos();
        bar->SetScrollRange(range);
        // A smaller range can pull the position back: at 180 of 200, a new range of 150 may leave
        // the bar at 150. The children still stand at the old offset then and need a new layout;
        // an unchanged position needs none.
        if (old != bar->GetScrollPos()) SetPos(m_rcItem, true);
      }
    }
  }
}

// Expects the client area without the bars and puts them just outside it, the horizontal one below
// and the vertical one to the right. With a right edge of 184 and a bar 16 wide, the bar covers
// 184 to 200.
void CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired) {
  if (m_pHorizontalScrollBar != nullptr) {
    UpdateScrollBar(m_pHorizontalScrollBar, rc.right - rc.left, cxRequired,
                    RECT{rc.left, rc.bottom, rc.right, rc.bottom + m_pHorizontalScrollBar->GetFixedHeight()});
  }
  if (m_pVerticalScrollBar != nullptr) {
    UpdateScrollBar(m_pVerticalScrollBar, rc.bottom - rc.top, cyRequired,
                    RECT{rc.right, rc.top, rc.right + m_pVerticalScrollBar->GetFixedWidth(), rc.bottom});
  }
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  if ((uFlags & UIFIND_HITTEST) != 0 && !::PtInRect(&m_rcItem, *static_cast<LPPOINT>(pData))) return nullptr;
  // Here a result from the callback means "leave this branch": neither the container nor anything
  // in it is searched further.
  if ((uFlags & UIFIND_UPDATETEST) != 0 && Proc(this, pData) != nullptr) return nullptr;
  bool hitTest = (uFlags & UIFIND_HITTEST) != 0;
  CControlUI* pResult = nullptr;
  if ((uFlags & UIFIND_ME_FIRST) != 0) {
    // In a hit test, a container with the mouse disabled does not offer itself, though its
    // children may still be found.
    if (!hitTest || IsMouseEnabled()) pResult = Proc(this, pData);
    if (pResult) return pResult;
  }
  if (!hitTest || IsMouseEnabled()) {
    // The bars are asked before the children, so a point on a bar belongs to the bar even where a
    // child reaches under it.
    if (m_pVerticalScrollBar) pResult = m_pVerticalScrollBar->FindControl(Proc, pData, uFlags);
    if (pResult) return pResult;
    if (m_pHorizontalScrollBar) pResult = m_pHorizontalScrollBar->FindControl(Proc, pData, uFlags);
    if (pResult) return pResult;
  }
  if (!hitTest || m_bMouseChildEnabled) {
    RECT rc = ClientRectUnscrolled();
    int count = m_items.GetSize();
    for (int n = 0; n < count; ++n) {
      // Later children paint over earlier ones, so a search from the top walks the list backwards.
      int it = (uFlags & UIFIND_TOP_FIRST) ? count - 1 - n : n;
      auto* child = static_cast<CControlUI*>(m_items.GetAt(it));
      pResult = child->FindControl(Proc, pData, uFlags);
      if (pResult != nullptr) {
        if (!hitTest) return pResult;
        // A child scrolled partly out of view still has its full rectangle. A hit on it counts
        // only inside the visible client area, while floating children are not bound to that area.
        if (pResult->IsFloat()) return pResult;
        if (::PtInRect(&rc, *static_cast<LPPOINT>(pData))) return pResult;
      }
    }
  }
  // May still hold a child whose hit was refused above, so it is cleared before the container
  // offers itself.
  pResult = nullptr;
  if ((uFlags & UIFIND_ME_FIRST) == 0 && (!hitTest || IsMouseEnabled())) pResult = Proc(this, pData);
  return pResult;
}

void CContainerUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    // A container closed to the mouse hands mouse events to its parent, as if it were not there.
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CControlUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS) {
    // Focus changes are only recorded here and do not go on to the base class.
    m_bFocused = true;
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    return;
  }
  // The keys and the wheel move the vertical bar when it can move, else the
  // horizontal one (Down and Up then mean right and left).
  auto usable = [](const CScrollBarUI* bar) { return bar && bar->IsVisible() && bar->IsEnabled(); };
  if (usable(m_pVerticalScrollBar)) {
    // Input that means no scroll movement falls through to the base class.
    if (ScrollOnInput(event, true)) return;
  } else if (usable(m_pHorizontalScrollBar)) {
    if (ScrollOnInput(event, false)) return;
  }
  CControlUI::DoEvent(event);
}

// Returns true if the event was a scroll command, even when the bar was already at its end and
// nothing moved.
bool CContainerUI::ScrollOnInput(const UiEvent& event, bool vertical) {
  // Back, forward, page back, page forward, start, end of the axis.
  using Move = void (CContainerUI::*)();
  // The number chosen below indexes either table, so both must keep the same order. Page Down
  // gives 3, which is PageDown here and PageRight in the other table.
  static constexpr Move kVertical[] = {&CContainerUI::LineUp, &CContainerUI::LineDown, &CContainerUI::PageUp,
                                       &CContainerUI::PageDown, &CContainerUI::HomeUp, &CContainerUI::EndDown};
  static constexpr Move kHorizontal[] = {&CContainerUI::LineLeft, &CContainerUI::LineRight, &CContainerUI::PageLeft,
                                         &CContainerUI::PageRight, &CContainerUI::HomeLeft, &CContainerUI::EndRight};
  const Move* moves = vertical ? kVertical : kHorizontal;
  int move = -1;
  if (event.Type == UIEVENT_KEYDOWN) {
    switch (event.chKey) {
      case VK_UP: move = 0; break;
      case VK_DOWN: move = 1; break;
      case VK_PRIOR: move = 2; break;
      case VK_NEXT: move = 3; break;
      case VK_HOME: move = 4; break;
      case VK_END: move = 5; break;
      default: break;
    }
  } else if (event.Type == UIEVENT_SCROLLWHEEL) {
    // For the wheel, the low word carries a scroll bar command that gives the direction; each
    // event moves one line.
    if (LOWORD(event.wParam) == SB_LINEUP) move = 0;
    else if (LOWORD(event.wParam) == SB_LINEDOWN) move = 1;
  }
  if (move < 0) return false;
  (this->*moves[move])();
  return true;
}

// A bar style is a style name of the window or an attribute list itself.
void CContainerUI::ApplyScrollBarStyle(CScrollBarUI* bar, const wchar_t* pstrValue) {
  if (bar == nullptr) return;
  const wchar_t* style = m_pManager ? m_pManager->GetStyle(pstrValue) : nullptr;
  bar->ApplyAttributeList(style ? style : pstrValue);
}

void CContainerUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"inset") == 0) {
    SetInset(ParseRect(pstrValue));
  } else if (_wcsicmp(pstrName, L"mousechild") == 0) {
    SetMouseChildEnabled(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"vscrollbar") == 0) {
    // The other bar's present state is passed along, because false would delete it.
    EnableScrollBar(ParseBool(pstrValue), GetHorizontalScrollBar() != nullptr);
  } else if (_wcsicmp(pstrName, L"vscrollbarstyle") == 0) {
    m_sVerticalScrollBarStyle = pstrValue;
    // Naming a style also switches the bar on; otherwise there would be nothing to apply it to.
    EnableScrollBar(true, GetHorizontalScrollBar() != nullptr);
    ApplyScrollBarStyle(GetVerticalScrollBar(), pstrValue);
  } else if (_wcsicmp(pstrName, L"hscrollbar") == 0) {
    EnableScrollBar(GetVerticalScrollBar() != nullptr, ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"hscrollbarstyle") == 0) {
    m_sHorizontalScrollBarStyle = pstrValue;
    EnableScrollBar(GetVerticalScrollBar() != nullptr, true);
    ApplyScrollBarStyle(GetHorizontalScrollBar(), pstrValue);
  } else if (_wcsicmp(pstrName, L"childpadding") == 0) {
    SetChildPadding(_wtoi(pstrValue));
  } else if (wcscmp(pstrName, L"childalign") == 0) {
    // These names and values must match in case. An unknown value leaves the alignment as it was.
    if (wcscmp(pstrValue, L"left") == 0) m_iChildAlign = 0;
    else if (wcscmp(pstrValue, L"center") == 0) m_iChildAlign = 1;
    else if (wcscmp(pstrValue, L"right") == 0) m_iChildAlign = 2;
  } else if (wcscmp(pstrName, L"childvalign") == 0) {
    if (wcscmp(pstrValue, L"top") == 0) m_iChildVAlign = 0;
    else if (wcscmp(pstrValue, L"vcenter") == 0) m_iChildVAlign = 4;
    else if (wcscmp(pstrValue, L"bottom") == 0) m_iChildVAlign = 8;
  } else if (_wcsicmp(pstrName, L"scrollstepsize") == 0) {
    // Text that is not a number becomes 0, which the setter ignores.
    SetScrollStepSize(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"fixedscrollbar") == 0) {
    SetFixedScrollbar(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"showscrollbar") == 0) {
    SetShowScrollbar(ParseBool(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

// Paints the container itself, then its children, then the bars on top. False means that the stop
// control was reached and painting ends all the way up; true means carry on, also when nothing
// here needed painting.
bool CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  RECT rcTemp{};
  if (!::IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return true;
  UiRenderClip clip;
  UiRenderClip::GenerateClip(hDC, rcTemp, clip);
  CControlUI::DoPaint(hDC, rcPaint, pStopControl);
  if (m_items.GetSize() > 0) {
    RECT rc = ClientRectUnscrolled();
    // The test also stores the overlap in rcTemp, which then serves as the clip area of the
    // children.
    const bool inClient = ::IntersectRect(&rcTemp, &rcPaint, &rc) != FALSE;
    if (!PaintItemsClipped(hDC, rcPaint, inClient ? &rcTemp : nullptr, rc, pStopControl)) return false;
  }
  return PaintScrollBars(hDC, rcPaint, pStopControl);
}

// The children over the client part `visible` of the paint rect, clipped to
// it; floating children clipped to the whole control instead. Without a
// visible client part only the floating children paint.
bool CContainerUI::PaintItemsClipped(HDC hDC, const RECT& rcPaint, const RECT* visible, const RECT& client,
                                     CControlUI* pStopControl) {
  RECT rcTemp{};
  UiRenderClip childClip;
  if (visible != nullptr) UiRenderClip::GenerateClip(hDC, *visible, childClip);
  for (int it = 0; it < m_items.GetSize(); ++it) {
    auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it));
    // Everything before the stop control in paint order has been painted by now; the control
    // itself is not.
    if (pControl == pStopControl) return false;
    if (!pControl->IsVisible()) continue;
    if (!::IntersectRect(&rcTemp, &rcPaint, &pControl->GetPos())) continue;
    if (pControl->IsFloat()) {
      if (!::IntersectRect(&rcTemp, &m_rcItem, &pControl->GetPos())) continue;
      // Switches back to the clip that was in force before the children's one, so a floating child
      // can cover insets and bar areas.
      if (visible != nullptr) UiRenderClip::UseOldClipBegin(hDC, childClip);
      bool ok = pControl->Paint(hDC, rcPaint, pStopControl);
      // Undone before the result is looked at, so the children's clip is in force again even when
      // painting stops here.
      if (visible != nullptr) UiRenderClip::UseOldClipEnd(hDC, childClip);
      if (!ok) return false;
    } else {
      if (visible == nullptr) continue;
      // A child scrolled entirely out of the client area is skipped, although it may still overlap
      // the paint area.
      if (!::IntersectRect(&rcTemp, &client, &pControl->GetPos())) continue;
      if (!pControl->Paint(hDC, rcPaint, pStopControl)) return false;
    }
  }
  return true;
}

bool CContainerUI::PaintScrollBars(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (bar == nullptr || !bar->IsVisible()) continue;
    if (bar == pStopControl) return false;
    RECT rcTemp{};
    // A bar outside the paint area is skipped and does not stop the loop; only reaching the stop
    // control returns false.
    if (::IntersectRect(&rcTemp, &rcPaint, &bar->GetPos()) && !bar->Paint(hDC, rcPaint, pStopControl)) return false;
  }
  return true;
}

}  // namespace Tesva
