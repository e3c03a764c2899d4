/*
 * Runs a combo box whose open list is a separate popup window that borrows the combo's rows.
 * Activate creates the window; its WM_CREATE adds the rows to a layout under the window's own
 * paint manager, and ReturnRows binds them to the combo's manager again before that one goes away.
 * Keys, and wheel steps if the combo selects by wheel, are passed from the popup to the combo's
 * DoEvent, so the selection logic exists once. While the list is open, a row has to leave it
 * through ForgetRow before the combo removes it. OnFinalMessage clears the combo's pointer and
 * deletes the window object.
 */
#include "tesva/control/combo.h"

#include <windowsx.h>

#include <algorithm>

#include "tesva/control/scroll_bar.h"
#include "tesva/layout/vertical_layout.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {

// Gives null for a null control and for one that isn't a list item, so callers have to test the
// result.
IListItemUI* RowOf(CControlUI* pControl) {
  return pControl ? static_cast<IListItemUI*>(pControl->GetInterface(L"ListItem")) : nullptr;
}

// The "item..." attributes a combo takes; the list has a few more.
const wchar_t* const kComboItemAttributes[] = {
    L"itemfont",          L"itemalign",           L"itemvalign",           L"itemendellipsis",
    L"itemtextpadding",   L"itemtextcolor",       L"itembkcolor",          L"itembkimage",
    L"itemaltbk",         L"itemselectedtextcolor", L"itemselectedbkcolor", L"itemselectedimage",
    L"itemhottextcolor",  L"itemhotbkcolor",      L"itemhotimage",         L"itemdisabledtextcolor",
    L"itemdisabledbkcolor", L"itemdisabledimage", L"itemlinecolor",        L"itemshowhtml",
};

bool IsComboItemAttribute(const wchar_t* name) {
  for (const wchar_t* known : kComboItemAttributes) {
    if (_wcsicmp(name, known) == 0) return true;
  }
  return false;
}

// A search callback used to visit controls: returning null reports no match, so the search goes on
// through the row and everything in it.
CControlUI* CALLBACK ForgetInManager(CControlUI* pThis, LPVOID pData) {
  static_cast<CPaintManagerUI*>(pData)->ReapObjects(pThis);
  return nullptr;
}

}  // namespace

// ---- Drop window ----------------------------------------------------------

CComboWnd::CComboWnd() : m_pOwner(nullptr), m_pLayout(nullptr), m_iOldSel(-1), m_bHitItem(false), m_bRowsReturned(false) {}

const wchar_t* CComboWnd::GetWindowClassName() const { return L"ComboWnd"; }
UINT CComboWnd::GetClassStyle() const { return 0; }

void CComboWnd::Init(CComboUI* pOwner) {
  // Set before Create, because WM_CREATE arrives during that call and already reads the owner's
  // rows and settings.
  m_pOwner = pOwner;
  // Kept so that Escape can go back to the row that was selected when the list opened.
  m_iOldSel = pOwner->GetCurrentRow();
  m_bHitItem = false;
  CPaintManagerUI* pm = pOwner->GetManager();
  HWND hWndOwner = pm->GetPaintWindow();

  // These rectangles are in the client coordinates of the owner's window until MapWindowPoints
  // turns them into screen coordinates.
  RECT rcCombo = pOwner->GetPos();
  RECT rc = rcCombo;
  rc.top = rc.bottom;
  SIZE szDrop = pOwner->GetDropBoxSize();
  // A drop width of 0 leaves the list as wide as the combo.
  if (szDrop.cx > 0) rc.right = rc.left + szDrop.cx;
  const int cx = rc.right - rc.left;
  int cyNeeded = pOwner->GetDropBoxInset().top;
  for (int i = 0; i < pOwner->GetCount(); ++i) {
    CControlUI* row = pOwner->GetItemAt(i);
    // Hidden rows take no height in the list.
    if (!row->IsVisible()) continue;
    cyNeeded += row->EstimateSize(SIZE{cx, szDrop.cy}).cy;
  }
  cyNeeded += 4;
  // The drop height is an upper limit. With a limit of 150 and no top inset, five rows of 20 need
  // 104 and get it, while ten need 204 and are cut to 150, leaving the rest to scrolling.
  const int cy = std::min<int>(cyNeeded, szDrop.cy);
  rc.bottom = rc.top + cy;
  ::MapWindowPoints(hWndOwner, HWND_DESKTOP, reinterpret_cast<POINT*>(&rc), 2);

  // No room below on the primary monitor: the list opens above the combo.
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (rc.bottom > work.bottom) {
    // Built again from rcCombo, since rc is in screen coordinates by now and mapping it twice
    // would shift it.
    rc = RECT{rcCombo.left, rcCombo.top - cy, rcCombo.left + cx, rcCombo.top};
    ::MapWindowPoints(hWndOwner, HWND_DESKTOP, reinterpret_cast<POINT*>(&rc), 2);
  }

  Create(hWndOwner, nullptr, WS_POPUP, WS_EX_TOOLWINDOW, rc);
  if (m_hWnd == nullptr) return;
  ::ShowWindow(m_hWnd, SW_SHOW);
  // The application window keeps its active caption while the list is open.
  HWND hWndTop = m_hWnd;
  while (::GetParent(hWndTop) != nullptr) hWndTop = ::GetParent(hWndTop);
  ::SendMessageW(hWndTop, WM_NCACTIVATE, TRUE, 0L);
}

// Setting the combo's manager again passes manager and parent down to the rows, which until then
// refer to this window's m_pm. That member is destroyed with the window, so this has to happen
// first. The flag makes repeated calls harmless, as closing, detaching and the final message each
// get here.
void CComboWnd::ReturnRows() {
  if (m_pOwner == nullptr || m_bRowsReturned) return;
  m_bRowsReturned = true;
  m_pOwner->SetManager(m_pOwner->GetManager(), m_pOwner->GetParent(), false);
}

void CComboWnd::DetachOwner() {
  ReturnRows();
  // From here on the message handlers find no owner and skip what would touch the combo.
  m_pOwner = nullptr;
}

// Takes a single row out of the open list and gives it back to the combo. The row is used again
// after the layout's Remove, which relies on SetAutoDestroy(false) from WM_CREATE.
void CComboWnd::ForgetRow(CControlUI* pRow) {
  if (pRow == nullptr) return;
  if (m_pLayout != nullptr) m_pLayout->Remove(pRow);
  // Focus, hover, timers and names of this window must not keep the row.
  pRow->FindControl(ForgetInManager, &m_pm, UIFIND_ALL);
  if (m_pOwner != nullptr) pRow->SetManager(m_pOwner->GetManager(), m_pOwner, false);
}

// A click may hit a label or button inside a row, so the search climbs the parents until it finds
// a list item. The scroll bar is ruled out first, so that using it doesn't count as choosing a
// row.
bool CComboWnd::IsRowAt(POINT pt) {
  CControlUI* pControl = m_pm.FindControl(pt);
  if (pControl == nullptr || pControl->GetInterface(L"ScrollBar") != nullptr) return false;
  for (CControlUI* p = pControl; p != nullptr; p = p->GetParent()) {
    if (p->GetInterface(L"ListItem") != nullptr) return true;
  }
  return false;
}

LRESULT CComboWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_CREATE) {
    m_pm.SetUseSharedResources(true);
    m_pm.Init(m_hWnd);
    m_pm.SetLayered(true);
    m_pLayout = new CVerticalLayoutUI;
    m_pLayout->SetManager(&m_pm, nullptr, true);
    const wchar_t* defaults = m_pm.GetDefaultAttributeList(L"VerticalLayout");
    // The window's defaults for vertical layouts come first, the fixed look overrides them, and
    // the combo's own drop box attributes further down are applied last and so win over both.
    if (defaults != nullptr) m_pLayout->ApplyAttributeList(defaults);
    m_pLayout->SetInset(RECT{1, 1, 1, 1});
    m_pLayout->SetBkColor(0xFFFFFFFF);
    m_pLayout->SetBorderColor(0xFFC6C7D2);
    m_pLayout->SetBorderSize(1);
    // The rows stay the combo's: the layout only shows them.
    m_pLayout->SetAutoDestroy(false);
    m_pLayout->EnableScrollBar();
    if (m_pOwner != nullptr) {
      m_pLayout->ApplyAttributeList(m_pOwner->GetDropBoxAttributeList());
      // From here each row belongs to two containers: the combo still lists it, while the layout
      // shows it.
      for (int i = 0; i < m_pOwner->GetCount(); ++i) m_pLayout->Add(m_pOwner->GetItemAt(i));
      CPaintManagerUI* ownerPm = m_pOwner->GetManager();
      if (ownerPm != nullptr) m_pm.GetShadow()->CopyShadow(ownerPm->GetShadow());
      // Comes after the copy, so the combo's own setting decides whether the shadow is shown.
      m_pm.GetShadow()->ShowShadow(m_pOwner->IsShowShadow());
    }
    m_pm.AttachDialog(m_pLayout);
    m_pm.AddNotifier(this);
    return 0;
  }
  // The rows are returned while the window still exists, and their rectangles are emptied because
  // they refer to the popup. The message then goes on to the manager and the base class.
  if (uMsg == WM_CLOSE && m_pOwner != nullptr) {
    ReturnRows();
    for (int i = 0; i < m_pOwner->GetCount(); ++i) m_pOwner->GetItemAt(i)->SetPos(RECT{0, 0, 0, 0}, true);
    m_pOwner->SetFocus();
  } else if (uMsg == WM_KILLFOCUS) {
    // wParam names the window that receives the focus. The close is posted, so the focus change is
    // finished before the window goes.
    if (m_hWnd != reinterpret_cast<HWND>(wParam)) PostMessage(WM_CLOSE);
  } else if (uMsg == WM_KEYDOWN && m_pOwner != nullptr) {
    if (wParam == VK_RETURN) {
      // Enter keeps the current selection and closes the list by the same route as a lost focus.
      PostMessage(WM_KILLFOCUS);
    } else if (wParam == VK_ESCAPE) {
      // Arrow keys have changed the selection already, so the old row is selected again. If none
      // was selected, the index is -1 and SelectRow merely clears the selection.
      m_pOwner->SelectRow(m_iOldSel, true);
      EnsureVisible(m_iOldSel);
      PostMessage(WM_KILLFOCUS);
    } else {
      // The popup has the keyboard focus while it is open, so other keys are handed to the combo.
      // Returning here keeps them from the popup's own manager.
      UiEvent event;
      event.Type = UIEVENT_KEYDOWN;
      event.pSender = m_pOwner;
      event.chKey = static_cast<wchar_t>(wParam);
      event.dwTimestamp = ::GetTickCount();
      m_pOwner->DoEvent(event);
      EnsureVisible(m_pOwner->GetCurrentRow());
      return 0;
    }
  } else if (uMsg == WM_LBUTTONDOWN) {
    m_bHitItem = IsRowAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  } else if (uMsg == WM_LBUTTONUP) {
    // Press and release must both fall on a row, so dragging off the rows before letting go leaves
    // the list open. The message is posted, so the manager below still delivers this release to
    // the row before the list closes.
    if (m_bHitItem && IsRowAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) PostMessage(WM_KILLFOCUS);
    m_bHitItem = false;
  } else if (uMsg == WM_MOUSEWHEEL) {
    UiEvent event;
    event.Type = UIEVENT_SCROLLWHEEL;
    // The high word is a signed wheel delta: -120, a turn towards the user, becomes SB_LINEDOWN
    // and 120 becomes SB_LINEUP.
    event.wParam = static_cast<short>(HIWORD(wParam)) < 0 ? SB_LINEDOWN : SB_LINEUP;
    event.lParam = lParam;
    event.dwTimestamp = ::GetTickCount();
    // With scroll select the wheel moves the selection and the list follows it; otherwise only the
    // view scrolls.
    if (m_pOwner != nullptr && m_pOwner->IsScrollSelect()) {
      event.pSender = m_pOwner;
      m_pOwner->DoEvent(event);
      EnsureVisible(m_pOwner->GetCurrentRow());
    } else if (m_pLayout != nullptr) {
      event.pSender = m_pLayout;
      m_pLayout->DoEvent(event);
    }
    return 0;
  }
  LRESULT lRes = 0;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CComboWnd::Notify(NotifyMsgUI& msg) {
  if (msg.sType == L"windowinit") {
    // EnsureVisible works from row positions, so it waits for this notice and isn't called in
    // WM_CREATE.
    EnsureVisible(m_iOldSel);
  } else if (msg.sType == L"click" && m_pOwner != nullptr && m_pOwner->GetManager() != nullptr) {
    // Clicks on buttons inside rows reach the combo's window too.
    m_pOwner->GetManager()->SendNotify(msg.pSender, L"click", 0, 0);
  }
}

void CComboWnd::OnFinalMessage(HWND) {
  if (m_pOwner != nullptr) {
    // Destroyed without WM_CLOSE (the owner window went first, say).
    ReturnRows();
    // Clearing the pointer lets the next Activate open a new list. The pushed bit ends here and
    // not at button up, so the combo looks pressed as long as its list is open.
    m_pOwner->m_pWindow = nullptr;
    m_pOwner->m_uButtonState &= ~UISTATE_PUSHED;
    m_pOwner->Invalidate();
  }
  // The window object frees itself here, so nobody may use it after its window is destroyed.
  delete this;
}

void CComboWnd::EnsureVisible(int iIndex) {
  if (m_pOwner == nullptr || m_pLayout == nullptr || m_pOwner->GetCurrentRow() < 0) return;
  CControlUI* row = m_pOwner->GetItemAt(iIndex);
  if (row == nullptr) return;
  RECT rcItem = row->GetPos();
  RECT rcList = m_pLayout->GetPos();
  CScrollBarUI* hbar = m_pLayout->GetHorizontalScrollBar();
  // A visible horizontal scroll bar covers the lower edge, so that strip doesn't count as visible.
  if (hbar != nullptr && hbar->IsVisible()) rcList.bottom -= hbar->GetFixedHeight();
  if (rcItem.top >= rcList.top && rcItem.bottom <= rcList.bottom) return;
  int dy = 0;
  // Only the hidden part is scrolled. In a list from 100 to 250, a row at 260-280 gives dy = 280 -
  // 250 = 30, and one at 80-100 gives 80 - 100 = -20.
  if (rcItem.top < rcList.top) dy = rcItem.top - rcList.top;
  if (rcItem.bottom > rcList.bottom) dy = rcItem.bottom - rcList.bottom;
  Scroll(0, dy);
}

void CComboWnd::Scroll(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  SIZE sz = m_pLayout->GetScrollPos();
  m_pLayout->SetScrollPos(SIZE{sz.cx + dx, sz.cy + dy}, true);
}

// ---- Combo ----------------------------------------------------------------

CComboUI::CComboUI()
    : m_pWindow(nullptr), m_iCurSel(-1), m_dwTextColor(0), m_dwDisabledTextColor(0), m_iFont(-1),
      m_uTextStyle(DT_VCENTER | DT_SINGLELINE), m_bShowHtml(false), m_bShowShadow(false), m_szDropBox(0, 150),
      m_uButtonState(0), m_bScrollSelect(true) {
  m_ListInfo.uTextStyle = DT_VCENTER;
}

CComboUI::~CComboUI() {
  // The open list shows the rows this container is about to delete.
  if (m_pWindow != nullptr) {
    // The order matters. With m_pWindow cleared and the owner detached, the final message no
    // longer reaches this half-destroyed combo, and the emptied layout no longer lists the rows.
    // DestroyWindow leads to the window deleting itself, so the local pointer is dead afterwards.
    CComboWnd* window = m_pWindow;
    m_pWindow = nullptr;
    window->DetachOwner();
    if (window->GetLayout() != nullptr) window->GetLayout()->RemoveAll();
    ::DestroyWindow(window->GetHWND());
  }
}

const wchar_t* CComboUI::GetClass() const { return L"ComboUI"; }

void* CComboUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"Combo") == 0) return static_cast<CComboUI*>(this);
  // The cast is needed because the result passes through void*: the list owner part may lie at
  // another address than the combo itself.
  if (_wcsicmp(pstrName, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

UINT CComboUI::GetControlFlags() const { return UIFLAG_TABSTOP | UIFLAG_SETCURSOR; }

bool CComboUI::Activate() {
  if (!CControlUI::Activate()) return false;
  // Sent before the list is built, so a handler can still change the rows that Init is going to
  // read. It is also sent when the list is already open.
  if (m_pManager != nullptr) m_pManager->SendNotify(this, L"predropdown");
  if (m_pWindow != nullptr) return true;
  m_pWindow = new CComboWnd;
  m_pWindow->Init(this);
  // Without a window there is no final message to free the object, so it is deleted here.
  if (m_pWindow != nullptr && m_pWindow->GetHWND() == nullptr) {
    delete m_pWindow;
    m_pWindow = nullptr;
    return false;
  }
  if (m_pManager != nullptr) m_pManager->SendNotify(this, L"dropdown");
  Invalidate();
  return true;
}

UiString CComboUI::GetText() const {
  // With nothing selected the combo shows its own text, which can serve as a prompt.
  if (m_iCurSel < 0) return CControlUI::GetText();
  CControlUI* row = GetItemAt(m_iCurSel);
  return row ? row->GetText() : UiString();
}

void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) {
  if (::EqualRect(&rc, &m_rcItem)) return;
  // An open list was placed for the old rectangle, so it is closed and not moved along.
  if (m_pWindow != nullptr) m_pWindow->Close(1);
  for (int i = 0; i < m_items.GetSize(); ++i) static_cast<CControlUI*>(m_items.GetAt(i))->SetPos(RECT{0, 0, 0, 0}, true);
  // Calls CControlUI and not the container, which would lay the rows out inside the closed box.
  // Move and DoPaint bypass the container in the same way.
  CControlUI::SetPos(rc, bNeedInvalidate);
}

void CComboUI::Move(SIZE szOffset, bool bNeedInvalidate) { CControlUI::Move(szOffset, bNeedInvalidate); }

void CComboUI::SetEnabled(bool bEnable) {
  CContainerUI::SetEnabled(bEnable);
  // Drops hover, press and capture together, so no such state is left when the combo is enabled
  // again.
  if (!IsEnabled()) m_uButtonState = 0;
}

SIZE CComboUI::EstimateSize(SIZE szAvailable) {
  if (GetFixedHeight() != 0) return CControlUI::EstimateSize(szAvailable);
  int fontHeight = m_pManager ? m_pManager->GetDefaultFontInfo()->tm.tmHeight : 0;
  // Without a fixed height the default font decides, not the combo's own: a font height of 16
  // gives 28.
  return SIZE{GetFixedWidth(), fontHeight + 12};
}

bool CComboUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  return CControlUI::DoPaint(hDC, rcPaint, pStopControl);
}

// ---- Rows -----------------------------------------------------------------

void CComboUI::RenumberRows(int iFirst, int iLast) {
  // Makes each row's stored index match its position again. Both ends are included and cut to the
  // existing rows, so callers may pass an empty or overlong range.
  for (int i = std::max(iFirst, 0); i <= iLast && i < GetCount(); ++i) {
    IListItemUI* row = RowOf(GetItemAt(i));
    if (row != nullptr) row->SetIndex(i);
  }
}

bool CComboUI::Add(CControlUI* pControl) {
  if (IListItemUI* row = RowOf(pControl)) {
    row->SetOwner(this);
    // The count before the append is the position the row is about to take.
    row->SetIndex(GetCount());
  }
  return CContainerUI::Add(pControl);
}

bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CContainerUI::AddAt(pControl, iIndex)) return false;
  if (IListItemUI* row = RowOf(pControl)) {
    row->SetOwner(this);
    row->SetIndex(iIndex);
  }
  RenumberRows(iIndex + 1, GetCount() - 1);
  // An insertion at or before the selected row pushes it one place on: inserting at 2 with row 2
  // selected makes the selection 3.
  if (m_iCurSel >= iIndex) m_iCurSel += 1;
  return true;
}

bool CComboUI::Remove(CControlUI* pControl) {
  int iIndex = GetItemIndex(pControl);
  if (iIndex < 0) return false;
  // Goes through RemoveAt, which keeps the open list, the row numbers and the selection in step.
  return RemoveAt(iIndex);
}

bool CComboUI::RemoveAt(int iIndex) {
  CControlUI* pControl = GetItemAt(iIndex);
  if (pControl == nullptr) return false;
  // Has to come before the container's Remove, after which the row may no longer exist.
  if (m_pWindow != nullptr) m_pWindow->ForgetRow(pControl);
  if (!CContainerUI::Remove(pControl)) return false;
  RenumberRows(iIndex, GetCount() - 1);
  if (iIndex == m_iCurSel) {
    // Reset first, because the selected row is gone and its index now names another one. SelectRow
    // would otherwise take that index as already selected and return early. If the search finds
    // nothing, the selection stays empty.
    m_iCurSel = -1;
    SelectRow(FindSelectable(iIndex, false), false);
  } else if (iIndex < m_iCurSel) {
    m_iCurSel -= 1;
  }
  return true;
}

void CComboUI::RemoveAll() {
  m_iCurSel = -1;
  if (m_pWindow != nullptr) {
    // ForgetRow removes a row from the popup's layout only, so the combo's count doesn't change
    // during this loop.
    for (int i = 0; i < GetCount(); ++i) m_pWindow->ForgetRow(GetItemAt(i));
  }
  CContainerUI::RemoveAll();
}

bool CComboUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  int iOld = GetItemIndex(pControl);
  if (iOld < 0) return false;
  if (iOld == iIndex) return true;
  // The selection is remembered as a control, since its index may change with the move.
  CControlUI* pCurrent = m_iCurSel >= 0 ? GetItemAt(m_iCurSel) : nullptr;
  if (!CContainerUI::SetItemIndex(pControl, iIndex)) return false;
  // Only the rows between the two places shift: moving row 4 to 1 renumbers 1 to 4.
  RenumberRows(std::min(iOld, iIndex), std::max(iOld, iIndex));
  if (pCurrent != nullptr) m_iCurSel = GetItemIndex(pCurrent);
  return true;
}

UINT CComboUI::GetListType() { return 1; }
UiListInfo* CComboUI::GetListInfo() { return &m_ListInfo; }
int CComboUI::GetCurrentRow() const { return m_iCurSel; }
// The combo selects one row at a time, so extending the selection just replaces it, and the
// deselect call below is refused.
bool CComboUI::ExtendSelection(int iIndex, bool) { return SelectRow(iIndex, false); }
bool CComboUI::DeselectRow(int, bool) { return false; }

// Makes a row the selected one and reports the new and old index with "itemselect". A negative
// index clears the selection without a notification and returns false, and one past the end is cut
// to the last row. The old row is deselected before the new one is checked, so a disabled row
// leaves nothing selected; SelectNext avoids that by searching first.
bool CComboUI::SelectRow(int iIndex, bool bTakeFocus) {
  if (iIndex == m_iCurSel) return true;
  const int iOldSel = m_iCurSel;
  if (m_iCurSel >= 0) {
    CControlUI* current = GetItemAt(m_iCurSel);
    if (current == nullptr) return false;
    IListItemUI* row = RowOf(current);
    if (row != nullptr) row->Select(false);
    m_iCurSel = -1;
  }
  if (iIndex < 0 || GetCount() == 0) return false;
  if (iIndex >= GetCount()) iIndex = GetCount() - 1;
  CControlUI* pControl = GetItemAt(iIndex);
  IListItemUI* row = RowOf(pControl);
  if (pControl == nullptr || !pControl->IsEnabled() || row == nullptr) return false;
  m_iCurSel = iIndex;
  if (m_pWindow != nullptr || bTakeFocus) pControl->SetFocus();
  row->Select(true);
  if (m_pManager != nullptr) m_pManager->SendNotify(this, L"itemselect", m_iCurSel, iOldSel);
  Invalidate();
  return true;
}

void CComboUI::SelectNext(int iFrom, bool bForward) {
  int next = FindSelectable(iFrom, bForward);
  // A negative result means no row qualifies, and the current selection then stays.
  if (next >= 0) SelectRow(next, false);
}

// ---- Events ---------------------------------------------------------------

void CComboUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    // A combo closed to the mouse lets its parent handle the mouse event.
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CContainerUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      Invalidate();
      CControlUI::DoEvent(event);
      return;
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        Activate();
        // The captured bit ends with the release of the button, while the pushed bit lasts until
        // the list is gone.
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
      }
      return;
    case UIEVENT_BUTTONUP:
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        m_uButtonState &= ~UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_CONTEXTMENU:
      return;
    case UIEVENT_KEYDOWN:
      if (!IsKeyboardEnabled()) break;
      switch (event.chKey) {
        case VK_PRIOR:
        case VK_UP:
          SelectNext(m_iCurSel - 1, false);
          return;
        case VK_NEXT:
        case VK_DOWN:
          // With nothing selected the search starts at -1 + 1 = 0, the first row.
          SelectNext(m_iCurSel + 1, true);
          return;
        case VK_END:
          // Searched backwards: a last row that cannot be selected must not
          // clear the selection.
          SelectNext(GetCount() - 1, false);
          return;
        case VK_HOME:
          SelectNext(0, false);
          return;
        case VK_F4:
          Activate();
          return;
        default:
          break;
      }
      break;
    case UIEVENT_SCROLLWHEEL:
      if (m_bScrollSelect) {
        // The paint manager keeps the wheel delta in the high word.
        if (LOWORD(event.wParam) == SB_LINEDOWN) SelectNext(m_iCurSel + 1, true);
        else SelectNext(m_iCurSel - 1, false);
        return;
      }
      break;
    case UIEVENT_MOUSEENTER:
      if (::PtInRect(&m_rcItem, event.ptMouse)) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if ((m_uButtonState & UISTATE_HOT) != 0) {
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
    default:
      break;
  }
  // Events not dealt with above go to the plain control and not to the container.
  CControlUI::DoEvent(event);
}

// ---- Appearance -----------------------------------------------------------

void CComboUI::SetTextColor(DWORD dwTextColor) {
  m_dwTextColor = dwTextColor;
  Invalidate();
}
void CComboUI::SetDisabledTextColor(DWORD dwTextColor) {
  m_dwDisabledTextColor = dwTextColor;
  Invalidate();
}
void CComboUI::SetFont(int index) {
  m_iFont = index;
  Invalidate();
}
// Returns the scaled padding while the field keeps the unscaled one, so don't pass this result
// back to SetTextPadding.
RECT CComboUI::GetTextPadding() const { return ScaleRectValue(m_rcTextPadding); }
void CComboUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}
void CComboUI::SetShowHtml(bool bShowHtml) {
  m_bShowHtml = bShowHtml;
  Invalidate();
}
void CComboUI::SetShowShadow(bool bShow) {
  m_bShowShadow = bShow;
  Invalidate();
}

// Generates the image setters, which differ only in the field they store to; each asks for a
// repaint.
#define TESVA_COMBO_IMAGE_SETTER(Setter, field)   \
  void CComboUI::Setter(const wchar_t* pStrImage) { \
    field = pStrImage;                             \
    Invalidate();                                  \
  }
TESVA_COMBO_IMAGE_SETTER(SetNormalImage, m_sNormalImage)
TESVA_COMBO_IMAGE_SETTER(SetHotImage, m_sHotImage)
TESVA_COMBO_IMAGE_SETTER(SetPushedImage, m_sPushedImage)
TESVA_COMBO_IMAGE_SETTER(SetFocusedImage, m_sFocusedImage)
TESVA_COMBO_IMAGE_SETTER(SetDisabledImage, m_sDisabledImage)
#undef TESVA_COMBO_IMAGE_SETTER

void CComboUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  // The searches and parsers below need a valid string, so null is treated as an empty value.
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"align") == 0) {
    if (wcsstr(pstrValue, L"left") != nullptr) m_uTextStyle &= ~(DT_CENTER | DT_RIGHT | DT_SINGLELINE);
    if (wcsstr(pstrValue, L"center") != nullptr) {
      m_uTextStyle &= ~DT_RIGHT;
      m_uTextStyle |= DT_CENTER;
    }
    if (wcsstr(pstrValue, L"right") != nullptr) {
      m_uTextStyle &= ~(DT_CENTER | DT_SINGLELINE);
      m_uTextStyle |= DT_RIGHT;
    }
  } else if (_wcsicmp(pstrName, L"valign") == 0) {
    if (wcsstr(pstrValue, L"top") != nullptr) {
      m_uTextStyle &= ~(DT_BOTTOM | DT_VCENTER);
      m_uTextStyle |= DT_SINGLELINE;
    }
    if (wcsstr(pstrValue, L"vcenter") != nullptr) {
      m_uTextStyle &= ~DT_BOTTOM;
      // DrawText honours DT_VCENTER and DT_BOTTOM only in single-line mode, so that flag is set
      // along with them.
      m_uTextStyle |= DT_VCENTER | DT_SINGLELINE;
    }
    if (wcsstr(pstrValue, L"bottom") != nullptr) {
      m_uTextStyle &= ~DT_VCENTER;
      m_uTextStyle |= DT_BOTTOM | DT_SINGLELINE;
    }
  } else if (_wcsicmp(pstrName, L"endellipsis") == 0) {
    if (ParseBool(pstrValue)) m_uTextStyle |= DT_END_ELLIPSIS;
    else m_uTextStyle &= ~DT_END_ELLIPSIS;
  } else if (_wcsicmp(pstrName, L"wordbreak") == 0) {
    if (ParseBool(pstrValue)) {
      // Word wrapping and single-line mode exclude each other, so each branch removes the other's
      // flags.
      m_uTextStyle &= ~DT_SINGLELINE;
      m_uTextStyle |= DT_WORDBREAK | DT_EDITCONTROL;
    } else {
      m_uTextStyle &= ~(DT_WORDBREAK | DT_EDITCONTROL);
      m_uTextStyle |= DT_SINGLELINE;
    }
  } else if (_wcsicmp(pstrName, L"font") == 0) {
    SetFont(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  } else if (_wcsicmp(pstrName, L"textcolor") == 0) {
    SetTextColor(ParseColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"disabledtextcolor") == 0) {
    SetDisabledTextColor(ParseColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"textpadding") == 0) {
    SetTextPadding(ParseRect(pstrValue));
  } else if (_wcsicmp(pstrName, L"showhtml") == 0) {
    SetShowHtml(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"showshadow") == 0) {
    SetShowShadow(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"normalimage") == 0) {
    SetNormalImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"hotimage") == 0) {
    SetHotImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"pushedimage") == 0) {
    SetPushedImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"focusedimage") == 0) {
    SetFocusedImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"disabledimage") == 0) {
    SetDisabledImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"scrollselect") == 0) {
    SetScrollSelect(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"dropbox") == 0) {
    SetDropBoxAttributeList(pstrValue);
  } else if (_wcsicmp(pstrName, L"dropboxsize") == 0) {
    SetDropBoxSize(ParseSize(pstrValue));
  } else if (_wcsicmp(pstrName, L"dropboxinset") == 0) {
    SetDropBoxInset(ParseRect(pstrValue));
  } else if (IsComboItemAttribute(pstrName)) {
    // These values go into the settings shared by the rows. Only the repaint flag is acted on
    // here; row heights are estimated again whenever the list opens.
    bool relayout = false, repaint = false;
    ApplyListInfoAttribute(m_ListInfo, pstrName, pstrValue, relayout, repaint);
    if (repaint) Invalidate();
  } else {
    CContainerUI::SetAttribute(pstrName, pstrValue);
  }
}

void CComboUI::PaintStatusImage(HDC hDC) {
  // Focus and enabled state are read afresh at every paint, while the hot and pushed bits come
  // from the events.
  if (IsFocused()) m_uButtonState |= UISTATE_FOCUSED;
  else m_uButtonState &= ~UISTATE_FOCUSED;
  if (!IsEnabled()) m_uButtonState |= UISTATE_DISABLED;
  else m_uButtonState &= ~UISTATE_DISABLED;
  const UiString* state = nullptr;
  // The first matching state wins: disabled, pushed, hot, then focused. If that state has no image
  // or it can't be drawn, the normal image is used.
  if ((m_uButtonState & UISTATE_DISABLED) != 0) state = &m_sDisabledImage;
  else if ((m_uButtonState & UISTATE_PUSHED) != 0) state = &m_sPushedImage;
  else if ((m_uButtonState & UISTATE_HOT) != 0) state = &m_sHotImage;
  else if ((m_uButtonState & UISTATE_FOCUSED) != 0) state = &m_sFocusedImage;
  if (state != nullptr && !state->IsEmpty() && DrawImage(hDC, *state)) return;
  if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

void CComboUI::PaintText(HDC hDC) {
  if (m_pManager != nullptr) {
    // A colour of 0 means that none was set. The manager's default is stored at the first paint,
    // so a later change of the default doesn't reach this combo.
    if (m_dwTextColor == 0) m_dwTextColor = m_pManager->GetDefaultFontColor();
    if (m_dwDisabledTextColor == 0) m_dwDisabledTextColor = m_pManager->GetDefaultDisabledColor();
  }
  UiString text = GetText();
  if (text.IsEmpty()) return;
  RECT padding = GetTextPadding();
  RECT rc = m_rcItem;
  DeflateRect(rc, padding);
  DWORD color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  UiRenderEngine::DrawTextOrHtml(hDC, m_pManager, rc, text, color, m_iFont, m_uTextStyle, m_bShowHtml);
}

}  // namespace Tesva
