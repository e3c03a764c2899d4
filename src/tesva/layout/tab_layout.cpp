/*
 * Keeps a single index, m_iCurSel, pointing at the page on show, with -1 for none. Adding and
 * removing children moves that index so that it follows its page through the list. SelectItem
 * changes it, switches visibility and announces the change, while SetPos gives a rectangle to the
 * page at that index and leaves the others as they are.
 */
#include "tesva/layout/tab_layout.h"

#include "tesva/core/paint_manager.h"

namespace Tesva {

CTabLayoutUI::CTabLayoutUI() : m_iCurSel(-1) {}

const wchar_t* CTabLayoutUI::GetClass() const { return L"TabLayoutUI"; }
void* CTabLayoutUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"TabLayout") == 0) return static_cast<CTabLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) {
  bool ret = CContainerUI::Add(pControl);
  if (!ret) return ret;
  // The lookup has to follow the base call, as the child has no index before it is in the list.
  // The first visible child becomes the page; later ones are hidden.
  if (m_iCurSel == -1 && pControl->IsVisible()) m_iCurSel = GetItemIndex(pControl);
  else pControl->SetVisible(false);
  return ret;
}

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
  bool ret = CContainerUI::AddAt(pControl, iIndex);
  if (!ret) return ret;
  if (m_iCurSel == -1 && pControl->IsVisible()) {
    m_iCurSel = GetItemIndex(pControl);
  } else if (m_iCurSel != -1 && iIndex <= m_iCurSel) {
    // An insert at or before the current page pushes that page one place on: with 2 selected, an
    // insert at 1 makes it 3.
    m_iCurSel += 1;
  } else {
    pControl->SetVisible(false);
  }
  return ret;
}

bool CTabLayoutUI::Remove(CControlUI* pControl) {
  if (pControl == nullptr) return false;
  // Read before the base call, which takes the control out of the list and with it the index
  // compared below.
  int index = GetItemIndex(pControl);
  bool ret = CContainerUI::Remove(pControl);
  if (!ret) return false;
  if (m_iCurSel == index) {
    if (GetCount() > 0) {
      // Page 0 takes over and has to be shown, since it may have been hidden while another page
      // was current.
      m_iCurSel = 0;
      GetItemAt(m_iCurSel)->SetVisible(true);
    } else {
      m_iCurSel = -1;
    }
    NeedParentUpdate();
  } else if (m_iCurSel > index) {
    m_iCurSel -= 1;
  }
  return ret;
}

void CTabLayoutUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
  NeedParentUpdate();
}

bool CTabLayoutUI::SelectItem(int iIndex) {
  if (iIndex < 0 || iIndex >= m_items.GetSize()) return false;
  if (iIndex == m_iCurSel) return true;
  int iOldSel = m_iCurSel;
  // Set before the loop because the SetPos call inside it lays out the page at m_iCurSel. That
  // call is needed here since a page gets no new rectangle while it is not current.
  m_iCurSel = iIndex;
  for (int it = 0; it < m_items.GetSize(); ++it) {
    auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it));
    if (it == iIndex) {
      pControl->SetVisible(true);
      pControl->SetFocus();
      SetPos(m_rcItem, true);
    } else {
      pControl->SetVisible(false);
    }
  }
  NeedParentUpdate();
  if (m_pManager != nullptr) {
    m_pManager->SetNextTabControl();
    // Carries the new index, then the old one: going from page 0 to page 2 sends 2 and 0.
    // Selecting the current page again returns earlier and sends nothing.
    m_pManager->SendNotify(this, L"tabselect", m_iCurSel, iOldSel);
  }
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl) {
  int iIndex = GetItemIndex(pControl);
  if (iIndex == -1) return false;
  return SelectItem(iIndex);
}

void CTabLayoutUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  // An index with no child behind it yet is refused, so the pages must be added before this
  // attribute is set.
  if (_wcsicmp(pstrName, L"selectedid") == 0) SelectItem(_wtoi(pstrValue));
  else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  rc = m_rcItem;
  RECT inset = GetInset();
  DeflateRect(rc, inset);
  for (int it = 0; it < m_items.GetSize(); ++it) {
    CControlUI* pControl = FlowItemAt(it);
    if (pControl == nullptr) continue;
    if (it != m_iCurSel) continue;
    RECT rcPadding = pControl->GetPadding();
    RECT rcPage{rc.left + rcPadding.left, rc.top + rcPadding.top, rc.right - rcPadding.right, rc.bottom - rcPadding.bottom};
    SIZE szAvailable{rcPage.right - rcPage.left, rcPage.bottom - rcPage.top};
    SIZE sz = pControl->EstimateSize(szAvailable);
    // An estimate of 0 means fill: a 200 wide area with 10 of padding on both sides gives 180. The
    // maximum is applied last, so it wins over a larger minimum.
    if (sz.cx == 0) sz.cx = szAvailable.cx > 0 ? szAvailable.cx : 0;
    if (sz.cx < pControl->GetMinWidth()) sz.cx = pControl->GetMinWidth();
    if (sz.cx > pControl->GetMaxWidth()) sz.cx = pControl->GetMaxWidth();
    if (sz.cy == 0) sz.cy = szAvailable.cy > 0 ? szAvailable.cy : 0;
    if (sz.cy < pControl->GetMinHeight()) sz.cy = pControl->GetMinHeight();
    if (sz.cy > pControl->GetMaxHeight()) sz.cy = pControl->GetMaxHeight();
    pControl->SetPos(RECT{rcPage.left, rcPage.top, rcPage.left + sz.cx, rcPage.top + sz.cy}, true);
  }
}

}  // namespace Tesva
