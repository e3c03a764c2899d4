/*
 * Joins a header and a scrolling body into one list and keeps the selection across both. The
 * container methods sort their argument: headers go to the list's own layout, header items to the
 * header, and rows to the body, whose indexes are the row numbers used here. Selection, current
 * row, range anchor and expanded row are stored as such indexes, so inserting, removing or moving
 * a row has to renumber the rows and shift these values as well. SetPos copies the column
 * rectangles from the header into the shared list info before the body is laid out for the last
 * time.
 */
#include "tesva/control/list.h"

#include <algorithm>

#include "tesva/control/list_body.h"
#include "tesva/control/list_header.h"
#include "tesva/control/scroll_bar.h"
#include "tesva/core/paint_manager.h"

namespace Tesva {
namespace {

// GetKeyState sets the high bit of a short while the key is down, which makes the value negative.
bool KeyHeld(int vk) { return ::GetKeyState(vk) < 0; }

// Null for a control that is not a row, and for null itself, so callers can pass the result of
// GetItemAt without a test of their own.
IListItemUI* RowOf(CControlUI* pControl) {
  return pControl ? static_cast<IListItemUI*>(pControl->GetInterface(L"ListItem")) : nullptr;
}

// The selection array holds pointers, and row indexes are stored in them as plain numbers. Going
// through INT_PTR keeps the widths matched on 64-bit builds; these values must not be
// dereferenced.
int IndexValue(void* p) { return static_cast<int>(reinterpret_cast<INT_PTR>(p)); }
void* IndexSlot(int i) { return reinterpret_cast<void*>(static_cast<INT_PTR>(i)); }

}  // namespace

// Applies one item attribute to the shared info and tells the caller what has to follow. Returns
// false for a name it does not know, in which case nothing was changed and the two flags mean
// nothing. The caller passes a value that is not null.
bool ApplyListInfoAttribute(UiListInfo& info, const wchar_t* pstrName, const wchar_t* pstrValue, bool& relayout,
                            bool& repaint) {
  relayout = false;
  repaint = true;
  if (_wcsicmp(pstrName, L"itemfont") == 0) {
    info.nFont = static_cast<int>(wcstol(pstrValue, nullptr, 10));
    repaint = false;
  } else if (_wcsicmp(pstrName, L"itemalign") == 0) {
    // As DT_LEFT is zero, left means clearing the other two bits. The tests look for substrings
    // and run in order, so with several words in the value the last match wins.
    if (wcsstr(pstrValue, L"left") != nullptr) info.uTextStyle &= ~(DT_CENTER | DT_RIGHT);
    if (wcsstr(pstrValue, L"center") != nullptr) {
      info.uTextStyle &= ~DT_RIGHT;
      info.uTextStyle |= DT_CENTER;
    }
    if (wcsstr(pstrValue, L"right") != nullptr) {
      info.uTextStyle &= ~DT_CENTER;
      info.uTextStyle |= DT_RIGHT;
    }
    repaint = false;
  } else if (_wcsicmp(pstrName, L"itemvalign") == 0) {
    if (wcsstr(pstrValue, L"top") != nullptr) info.uTextStyle &= ~(DT_VCENTER | DT_BOTTOM);
    if (wcsstr(pstrValue, L"vcenter") != nullptr) {
      info.uTextStyle &= ~(DT_BOTTOM | DT_WORDBREAK);
      info.uTextStyle |= DT_VCENTER | DT_SINGLELINE;
    }
    if (wcsstr(pstrValue, L"bottom") != nullptr) {
      info.uTextStyle &= ~DT_VCENTER;
      info.uTextStyle |= DT_BOTTOM;
    }
    repaint = false;
  } else if (_wcsicmp(pstrName, L"itemendellipsis") == 0) {
    if (ParseBool(pstrValue)) info.uTextStyle |= DT_END_ELLIPSIS;
    else info.uTextStyle &= ~DT_END_ELLIPSIS;
    repaint = false;
  } else if (_wcsicmp(pstrName, L"itemtextpadding") == 0) {
    info.rcTextPadding = ParseRect(pstrValue);
    relayout = true;
  } else if (_wcsicmp(pstrName, L"itemtextcolor") == 0) {
    info.dwTextColor = ParseColor(pstrValue);
  } else if (_wcsicmp(pstrName, L"itembkcolor") == 0) {
    info.dwBkColor = ParseColor(pstrValue);
  } else if (_wcsicmp(pstrName, L"itembkimage") == 0) {
    info.sBkImage = pstrValue;
  } else if (_wcsicmp(pstrName, L"itemaltbk") == 0) {
    info.bAlternateBk = ParseBool(pstrValue);
  } else if (_wcsicmp(pstrName, L"itemselectedtextcolor") == 0) {
    info.dwSelectedTextColor = ParseColor(pstrValue);
  } else if (_wcsicmp(pstrName, L"itemselectedbkcolor") == 0) {
    info.dwSelectedBkColor = ParseColor(pstrValue);
  } else if (_wcsicmp(pstrName, L"itemselectedimage") == 0) {
    info.sSelectedImage = pstrValue;
  } else if (_wcsicmp(pstrName, L"itemhottextcolor") == 0) {
    info.dwHotTextColor = ParseColor(pstrValue);
  } else if (_wcsicmp(pstrName, L"itemhotbkcolor") == 0) {
    info.dwHotBkColor = ParseColor(pstrValue);
  } else if (_wcsicmp(pstrName, L"itemhotimage") == 0) {
    info.sHotImage = pstrValue;
  } else if (_wcsicmp(pstrName, L"itemdisabledtextcolor") == 0) {
    info.dwDisabledTextColor = ParseColor(pstrValue);
  } else if (_wcsicmp(pstrName, L"itemdisabledbkcolor") == 0) {
    info.dwDisabledBkColor = ParseColor(pstrValue);
  } else if (_wcsicmp(pstrName, L"itemdisabledimage") == 0) {
    info.sDisabledImage = pstrValue;
  } else if (_wcsicmp(pstrName, L"itemforeimage") == 0) {
    info.sForeImage = pstrValue;
  } else if (_wcsicmp(pstrName, L"itemhotforeimage") == 0) {
    info.sHotForeImage = pstrValue;
  } else if (_wcsicmp(pstrName, L"itemselectedforeimage") == 0) {
    info.sSelectedForeImage = pstrValue;
  } else if (_wcsicmp(pstrName, L"itemlinecolor") == 0) {
    info.dwLineColor = ParseColor(pstrValue);
  } else if (_wcsicmp(pstrName, L"itemshowrowline") == 0) {
    info.bShowRowLine = ParseBool(pstrValue);
  } else if (_wcsicmp(pstrName, L"itemshowcolumnline") == 0) {
    info.bShowColumnLine = ParseBool(pstrValue);
  } else if (_wcsicmp(pstrName, L"itemshowhtml") == 0) {
    bool show = ParseBool(pstrValue);
    repaint = false;
    // Compared before the new value is stored, so setting the same mode again costs no layout.
    relayout = show != info.bShowHtml;
    info.bShowHtml = show;
  } else {
    return false;
  }
  return true;
}

// The body is created first because the list's container methods use m_pList without a test. The
// header goes through the list's own Add, which finds it already in m_pHeader and places it at the
// top; the body is then added below it through the base class.
CListUI::CListUI()
    : m_bScrollSelect(false), m_bMultiSel(false), m_iCurSel(-1), m_iRangeAnchor(-1), m_iExpandedItem(-1),
      m_pCallback(nullptr), m_pList(nullptr), m_pHeader(nullptr) {
  m_pList = new CListBodyUI(this);
  m_pHeader = new CListHeaderUI;
  Add(m_pHeader);
  CVerticalLayoutUI::Add(m_pList);
}

CListUI::~CListUI() = default;

const wchar_t* CListUI::GetClass() const { return L"ListUI"; }

// The interfaces are separate bases, and a cast to one of them can change the address. A caller
// must therefore cast the returned pointer to exactly the type the name stands for.
void* CListUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"List") == 0) return static_cast<CListUI*>(this);
  if (_wcsicmp(pstrName, L"IList") == 0) return static_cast<IListUI*>(this);
  if (_wcsicmp(pstrName, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(pstrName);
}

UINT CListUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

// Looks for the name anywhere in the class name, so a derived header item is recognised as long as
// its class name contains it.
bool CListUI::IsHeaderItem(CControlUI* pControl) const {
  return pControl != nullptr && wcsstr(pControl->GetClass(), L"ListHeaderItemUI") != nullptr;
}

// The cap keeps nColumns within the column array that SetPos fills. Header items beyond
// kMaxColumns stay in the header but give the rows no column.
void CListUI::UpdateColumnCount() {
  if (m_pHeader == nullptr) return;
  m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), UiListInfo::kMaxColumns);
}

// Both ends are inclusive and are cut to the rows that exist, so callers may pass a range that is
// empty or runs past the end.
void CListUI::RenumberRows(int iFirst, int iLast) {
  if (iFirst < 0) iFirst = 0;
  for (int i = iFirst; i <= iLast && i < m_pList->GetCount(); ++i) {
    IListItemUI* row = RowOf(m_pList->GetItemAt(i));
    if (row != nullptr) row->SetIndex(i);
  }
}

// ---- Container view -------------------------------------------------------

CControlUI* CListUI::GetItemAt(int iIndex) const { return m_pList->GetItemAt(iIndex); }

// The answer counts in the container that holds the control: the list's layout for a header, the
// header for a header item, and the body for anything else.
int CListUI::GetItemIndex(CControlUI* pControl) const {
  if (pControl == nullptr) return -1;
  if (pControl->GetInterface(L"ListHeader") != nullptr) return CVerticalLayoutUI::GetItemIndex(pControl);
  if (IsHeaderItem(pControl)) return m_pHeader ? m_pHeader->GetItemIndex(pControl) : -1;
  return m_pList->GetItemIndex(pControl);
}

int CListUI::GetCount() const { return m_pList->GetCount(); }

bool CListUI::Add(CControlUI* pControl) {
  if (pControl == nullptr) return false;
  if (pControl->GetInterface(L"ListHeader") != nullptr) {
    // A header without items, like the one made in the constructor, gives way to the new one. It
    // leaves the layout before the pointer moves on, so it does not stay behind as a second
    // header.
    if (m_pHeader != pControl && m_pHeader != nullptr && m_pHeader->GetCount() == 0) {
      CVerticalLayoutUI::Remove(m_pHeader);
      m_pHeader = static_cast<CListHeaderUI*>(pControl->GetInterface(L"ListHeader"));
    } else if (m_pHeader == nullptr) {
      // The list lost its header: the new one takes its place.
      m_pHeader = static_cast<CListHeaderUI*>(pControl->GetInterface(L"ListHeader"));
    }
    UpdateColumnCount();
    // Position 0 keeps the header above the body.
    return CVerticalLayoutUI::AddAt(pControl, 0);
  }
  if (IsHeaderItem(pControl)) {
    if (m_pHeader == nullptr) return false;
    bool ok = m_pHeader->Add(pControl);
    UpdateColumnCount();
    return ok;
  }
  if (IListItemUI* row = RowOf(pControl)) {
    row->SetOwner(this);
    // The count before the insertion is the index the row gets at the end of the body.
    row->SetIndex(m_pList->GetCount());
    return m_pList->Add(pControl);
  }
  // Other controls join the list's own layout beside header and body, so they are not counted as
  // rows.
  return CVerticalLayoutUI::Add(pControl);
}

bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
  if (pControl == nullptr) return false;
  if (pControl->GetInterface(L"ListHeader") != nullptr) return Add(pControl);
  if (IsHeaderItem(pControl)) {
    if (m_pHeader == nullptr) return false;
    bool ok = m_pHeader->AddAt(pControl, iIndex);
    UpdateColumnCount();
    return ok;
  }
  // The insertion comes first, so that a refused index leaves the row numbers and the selection as
  // they were.
  if (!m_pList->AddAt(pControl, iIndex)) return false;
  if (IListItemUI* row = RowOf(pControl)) {
    row->SetOwner(this);
    row->SetIndex(iIndex);
  }
  // Whatever was inserted, the rows after it moved down one place.
  RenumberRows(iIndex + 1, m_pList->GetCount() - 1);
  // Rows at or after the insertion point move down by one: an insertion at 2 turns current row 3
  // into 4 and leaves row 1 alone. With no current row the value is -1, which lies below any valid
  // index and is not touched.
  if (m_iCurSel >= iIndex) m_iCurSel += 1;
  if (m_iExpandedItem >= iIndex) m_iExpandedItem += 1;
  RemapSelection([iIndex](int i) { return i >= iIndex ? i + 1 : i; });
  return true;
}

bool CListUI::Remove(CControlUI* pControl) {
  if (pControl == nullptr) return false;
  if (pControl->GetInterface(L"ListHeader") != nullptr) {
    if (!CVerticalLayoutUI::Remove(pControl)) return false;
    if (pControl == m_pHeader) {
      // The header has left the layout, so the pointer is dropped; the other methods test for null
      // and work without a header.
      m_pHeader = nullptr;
      m_ListInfo.nColumns = 0;
    }
    return true;
  }
  if (IsHeaderItem(pControl)) return m_pHeader != nullptr && m_pHeader->Remove(pControl);
  int iIndex = m_pList->GetItemIndex(pControl);
  if (iIndex < 0) return false;
  return RemoveAt(iIndex);
}

// Takes the row out of the body first and then repairs what refers to rows by index: selection
// entries, row numbers, current row and expanded row. This order lets SelectRow below work on
// indexes that are already right.
bool CListUI::RemoveAt(int iIndex) {
  if (!m_pList->RemoveAt(iIndex)) return false;
  // The removed row's entry would otherwise stand for the row that moves
  // into its place, which then could not be selected.
  m_aSelItems.RemoveAt(m_aSelItems.Find(IndexSlot(iIndex)));
  RemapSelection([iIndex](int i) { return i > iIndex ? i - 1 : i; });
  RenumberRows(iIndex, m_pList->GetCount() - 1);
  if (iIndex == m_iCurSel) {
    // The current row is cleared before another is chosen. The replacement often has the same
    // index as the removed row, and SelectRow would otherwise see no change and send no
    // notification.
    m_iCurSel = -1;
    SelectRow(FindSelectable(iIndex, false), false);
  } else if (iIndex < m_iCurSel) {
    m_iCurSel -= 1;
  }
  // The expanded row follows its row; a removed one is expanded no more.
  if (iIndex == m_iExpandedItem) m_iExpandedItem = -1;
  else if (iIndex < m_iExpandedItem) m_iExpandedItem -= 1;
  return true;
}

void CListUI::RemoveAll() {
  // The indexes are forgotten before the rows go, so that nothing refers to a row during their
  // removal. The header and its columns stay.
  m_iCurSel = -1;
  m_iExpandedItem = -1;
  m_aSelItems.Empty();
  m_pList->RemoveAll();
}

bool CListUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  if (pControl == nullptr) return false;
  if (pControl->GetInterface(L"ListHeader") != nullptr) return CVerticalLayoutUI::SetItemIndex(pControl, iIndex);
  if (IsHeaderItem(pControl)) return m_pHeader != nullptr && m_pHeader->SetItemIndex(pControl, iIndex);
  int iOld = m_pList->GetItemIndex(pControl);
  if (iOld < 0) return false;
  if (iOld == iIndex) return true;
  // The current and the expanded row are remembered as controls and looked up again after the
  // move, which spares working out their new indexes by hand.
  CControlUI* pCurrent = m_iCurSel >= 0 ? m_pList->GetItemAt(m_iCurSel) : nullptr;
  CControlUI* pExpanded = m_iExpandedItem >= 0 ? m_pList->GetItemAt(m_iExpandedItem) : nullptr;
  if (!m_pList->SetItemIndex(pControl, iIndex)) return false;
  RenumberRows(std::min(iOld, iIndex), std::max(iOld, iIndex));
  if (pCurrent != nullptr) m_iCurSel = m_pList->GetItemIndex(pCurrent);
  if (pExpanded != nullptr) m_iExpandedItem = m_pList->GetItemIndex(pExpanded);
  // The rows between the two places close the gap by one. Moving row 1 to 3 maps 1 to 3, 2 to 1
  // and 3 to 2; moving row 3 to 1 maps 3 to 1, 1 to 2 and 2 to 3. Rows outside that range keep
  // their index.
  RemapSelection([iOld, iIndex](int i) {
    if (i == iOld) return iIndex;
    if (iOld < iIndex && i > iOld && i <= iIndex) return i - 1;
    if (iIndex < iOld && i >= iIndex && i < iOld) return i + 1;
    return i;
  });
  return true;
}

// Rewrites the entries in place and so keeps their order, which GetCurrentRow and GetNextSelected
// depend on. The range anchor is an index too and moves along unless it is unset.
void CListUI::RemapSelection(const std::function<int(int)>& newIndex) {
  for (int i = 0; i < m_aSelItems.GetSize(); ++i) m_aSelItems.SetAt(i, IndexSlot(newIndex(IndexValue(m_aSelItems.GetAt(i)))));
  if (m_iRangeAnchor >= 0) m_iRangeAnchor = newIndex(m_iRangeAnchor);
}

// ---- Forwarded container operations --------------------------------------

int CListUI::GetChildPadding() const { return m_pList->GetChildPadding(); }
void CListUI::SetChildPadding(int iPadding) { m_pList->SetChildPadding(iPadding); }
bool CListUI::IsDelayedDestroy() const { return m_pList->IsDelayedDestroy(); }
void CListUI::SetDelayedDestroy(bool bDelayed) { m_pList->SetDelayedDestroy(bDelayed); }
SIZE CListUI::GetScrollPos() const { return m_pList->GetScrollPos(); }
SIZE CListUI::GetScrollRange() const { return m_pList->GetScrollRange(); }
void CListUI::SetScrollPos(SIZE szPos, bool bMsg) { m_pList->SetScrollPos(szPos, bMsg); }
void CListUI::LineUp() { m_pList->LineUp(); }
void CListUI::LineDown() { m_pList->LineDown(); }
void CListUI::PageUp() { m_pList->PageUp(); }
void CListUI::PageDown() { m_pList->PageDown(); }
void CListUI::HomeUp() { m_pList->HomeUp(); }
void CListUI::EndDown() { m_pList->EndDown(); }
void CListUI::LineLeft() { m_pList->LineLeft(); }
void CListUI::LineRight() { m_pList->LineRight(); }
void CListUI::PageLeft() { m_pList->PageLeft(); }
void CListUI::PageRight() { m_pList->PageRight(); }
void CListUI::HomeLeft() { m_pList->HomeLeft(); }
void CListUI::EndRight() { m_pList->EndRight(); }
void CListUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
  m_pList->EnableScrollBar(bEnableVertical, bEnableHorizontal);
}
CScrollBarUI* CListUI::GetVerticalScrollBar() const { return m_pList->GetVerticalScrollBar(); }
CScrollBarUI* CListUI::GetHorizontalScrollBar() const { return m_pList->GetHorizontalScrollBar(); }

// A plain list offers no editing in its cells, so these four answer no and null.
bool CListUI::IsColumnEditable(int) { return false; }
CControlUI* CListUI::GetCellEdit() { return nullptr; }
bool CListUI::IsColumnComboable(int) { return false; }
CControlUI* CListUI::GetCellCombo() { return nullptr; }

// ---- Layout ---------------------------------------------------------------

void CListUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The base class places header and body first, since the column rectangles can be read just
  // after the header has its position.
  CVerticalLayoutUI::SetPos(rc, bNeedInvalidate);
  if (m_pHeader == nullptr) return;
  UpdateColumnCount();
  const bool hidden = !m_pHeader->IsVisible();
  // A hidden header still gives the columns their widths: it is laid out at
  // zero height with its items visible for the moment.
  if (hidden) {
    for (int i = 0; i < m_pHeader->GetCount(); ++i) m_pHeader->GetItemAt(i)->SetInternalVisible(true);
    m_pHeader->SetPos(RECT{m_rcItem.left, 0, m_rcItem.right, 0}, bNeedInvalidate);
  }
  // The rows take their column positions from these copies and not from the header items. Items
  // that are invisible or floating are passed over.
  for (int i = 0; i < m_ListInfo.nColumns; ++i) {
    CControlUI* item = m_pHeader->GetItemAt(i);
    if (!item->IsVisible() || item->IsFloat()) continue;
    m_ListInfo.rcColumn[i] = item->GetPos();
  }
  if (hidden) {
    // Hidden again after the copying above, because that loop skips items that are not visible.
    for (int i = 0; i < m_pHeader->GetCount(); ++i) m_pHeader->GetItemAt(i)->SetInternalVisible(false);
  }
  // The body is laid out a second time in the same place, now that the column rectangles its rows
  // use are up to date.
  m_pList->SetPos(m_pList->GetPos(), bNeedInvalidate);
}

void CListUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  CVerticalLayoutUI::Move(szOffset, bNeedInvalidate);
  if (m_pHeader != nullptr && !m_pHeader->IsVisible()) m_pHeader->Move(szOffset, false);
}

// ---- Events ---------------------------------------------------------------

void CListUI::FocusRow(int iIndex) {
  CControlUI* pControl = m_pList->GetItemAt(iIndex);
  if (pControl != nullptr) pControl->SetFocus();
}

void CListUI::DoEvent(UiEvent& event) {
  // With the mouse disabled the list lets mouse events through to its parent. Keyboard and focus
  // events are still handled here.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CVerticalLayoutUI::DoEvent(event);
    return;
  }
  // A return below ends the event here; a break hands it on to the base class.
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      return;
    case UIEVENT_KEYDOWN:
      switch (event.chKey) {
        case VK_RETURN:
          // Enter activates the current row and leaves the selection alone.
          if (m_iCurSel >= 0) {
            CControlUI* pControl = m_pList->GetItemAt(m_iCurSel);
            if (pControl != nullptr) pControl->Activate();
          }
          return;
        case VK_PRIOR:
          PageUp();
          return;
        case VK_NEXT:
          PageDown();
          return;
        case VK_END: {
          // Searched backwards: a last row that cannot be selected must not
          // clear the selection.
          SelectRow(FindSelectable(GetCount() - 1, false), true);
          return;
        }
        case VK_HOME:
          SelectRow(FindSelectable(0, false), true);
          return;
        case VK_UP:
          // Up starts from the lowest selected row and Down from the highest, so a selection of 2
          // and 5 leads to 1 or to 6. The index must be read before DeselectAllRows empties the
          // array. At either end it is held at the first or the last row, and without a selection
          // both keys do nothing.
          if (!m_aSelItems.IsEmpty()) {
            int i = GetLowestSelected() - 1;
            DeselectAllRows();
            SelectRow(std::max(i, 0), true);
          }
          return;
        case VK_DOWN:
          if (!m_aSelItems.IsEmpty()) {
            int i = GetHighestSelected();
            DeselectAllRows();
            if (i + 1 < GetCount()) SelectRow(i + 1, true);
            else SelectRow(GetCount() - 1, true);
          }
          return;
        case L'A':
          // Ctrl+A needs multiple selection; the key is consumed either way. Deselecting first
          // rebuilds the entries in row order.
          if (m_bMultiSel && KeyHeld(VK_CONTROL)) {
            DeselectAllRows();
            SelectAllRows();
          }
          return;
        default:
          break;
      }
      break;
    case UIEVENT_SCROLLWHEEL: {
      // The paint manager keeps the wheel delta in the high word.
      WORD direction = LOWORD(event.wParam);
      if (direction != SB_LINEUP && direction != SB_LINEDOWN) break;
      bool down = direction == SB_LINEDOWN;
      // The wheel scrolls the body, unless scroll selection is on in a list with single selection;
      // then it moves the selection instead.
      if (!m_bScrollSelect || m_bMultiSel) {
        if (down) LineDown();
        else LineUp();
      } else if (down) {
        // Past the last selectable row the selection stays where it is.
        int next = FindSelectable(m_iCurSel + 1, true);
        if (next >= 0) SelectRow(next, true);
      } else {
        SelectRow(FindSelectable(m_iCurSel - 1, false), true);
      }
      return;
    }
    default:
      break;
  }
  CVerticalLayoutUI::DoEvent(event);
}

// ---- Selection ------------------------------------------------------------

UINT CListUI::GetListType() { return 0; }
UiListInfo* CListUI::GetListInfo() { return &m_ListInfo; }

// The first entry of the selection, which is not the same as m_iCurSel: after a range is drawn
// from row 2 to row 5, this gives 2 while m_iCurSel is 5.
int CListUI::GetCurrentRow() const { return m_aSelItems.IsEmpty() ? -1 : IndexValue(m_aSelItems.GetAt(0)); }

bool CListUI::SelectRow(int iIndex, bool bTakeFocus) {
  // A row that cannot be selected leaves the selection as it is; only -1
  // clears it.
  if (iIndex >= 0) {
    CControlUI* pTarget = m_pList->GetItemAt(iIndex);
    if (RowOf(pTarget) == nullptr || !pTarget->IsEnabled()) return false;
  }
  // A plain selection ends the current range; the next ExtendSelection picks a new anchor.
  m_iRangeAnchor = -1;
  // Takes out the other selected rows. For -1 there is no row to spare, so this call does the
  // clearing, and the method then returns false although the selection changed.
  DeselectRow(iIndex, true);
  if (iIndex < 0) return false;
  if (m_aSelItems.Find(IndexSlot(iIndex)) >= 0) return true;
  CControlUI* pControl = m_pList->GetItemAt(iIndex);
  IListItemUI* row = RowOf(pControl);
  if (row == nullptr) return false;
  if (!row->Select(true)) return false;
  int iOldSel = m_iCurSel;
  m_iCurSel = iIndex;
  // Looked up again after Select has run the row's own code, so that a row never gets two entries.
  if (m_aSelItems.Find(IndexSlot(iIndex)) < 0) m_aSelItems.Add(IndexSlot(iIndex));
  // m_iCurSel has to be set by now, because EnsureVisible does nothing while there is no current
  // row.
  EnsureVisible(iIndex);
  if (bTakeFocus) pControl->SetFocus();
  if (m_pManager != nullptr && m_iCurSel != iOldSel) m_pManager->SendNotify(this, L"itemselect", m_iCurSel, 0);
  return true;
}

// Works in two modes. Without bOthers it takes out row iIndex and returns false if that row is not
// selected or is disabled. With bOthers iIndex is the row to keep, and the rest is taken out; -1
// keeps none.
bool CListUI::DeselectRow(int iIndex, bool bOthers) {
  if (!bOthers) {
    if (iIndex < 0) return false;
    CControlUI* pControl = m_pList->GetItemAt(iIndex);
    if (pControl == nullptr || !pControl->IsEnabled()) return false;
    IListItemUI* row = RowOf(pControl);
    // Membership, not the row's flag: a row's Select(false) clears its flag
    // before it asks to be taken out.
    if (row == nullptr || m_aSelItems.Find(IndexSlot(iIndex)) < 0) return false;
    if (!row->SetSelectedFlag(false)) return false;
    if (m_iCurSel == iIndex) m_iCurSel = -1;
    m_aSelItems.RemoveAt(m_aSelItems.Find(IndexSlot(iIndex)));
    return true;
  }
  // Runs from the end because removing an entry moves up those behind it. Disabled rows, and rows
  // that refuse the change, keep their entry.
  for (int i = m_aSelItems.GetSize() - 1; i >= 0; --i) {
    int iSel = IndexValue(m_aSelItems.GetAt(i));
    if (iSel == iIndex) continue;
    CControlUI* pControl = m_pList->GetItemAt(iSel);
    if (pControl == nullptr) {
      // No row there any more: nothing to deselect, only the entry to drop.
      m_aSelItems.RemoveAt(i);
      continue;
    }
    if (!pControl->IsEnabled()) continue;
    IListItemUI* row = RowOf(pControl);
    if (row == nullptr || !row->SetSelectedFlag(false)) continue;
    if (m_iCurSel == iSel) m_iCurSel = -1;
    m_aSelItems.RemoveAt(i);
  }
  // In a multiple selection, -1 in both values reports a change of the selection as a whole and
  // not of one row.
  if (m_bMultiSel && m_pManager != nullptr) m_pManager->SendNotify(this, L"itemselect", static_cast<WPARAM>(-1), -1);
  return true;
}

// Handles a click in a multiple selection: Ctrl toggles the row, Shift selects the range from the
// anchor, and with neither key the row joins those already selected. In single selection it is the
// same as SelectRow.
bool CListUI::ExtendSelection(int iIndex, bool bTakeFocus) {
  if (!m_bMultiSel) return SelectRow(iIndex, bTakeFocus);
  if (iIndex < 0) {
    DeselectAllRows();
    return true;
  }
  // The anchor is set once and then stays, so that ranges can be redrawn from it. With row 2
  // current, Shift on 5 selects 2 to 5, and Shift on 1 after that selects 1 to 2.
  if (m_iRangeAnchor == -1) m_iRangeAnchor = m_iCurSel >= 0 ? m_iCurSel : iIndex;
  CControlUI* pControl = m_pList->GetItemAt(iIndex);
  if (pControl == nullptr || !pControl->IsEnabled()) return false;
  IListItemUI* row = RowOf(pControl);
  if (row == nullptr) return false;
  const bool ctrl = KeyHeld(VK_CONTROL);
  const bool shift = KeyHeld(VK_SHIFT);
  bool flagged = false;
  if (ctrl) {
    if (row->IsSelected()) {
      if (!row->SetSelectedFlag(false)) return false;
      if (m_iCurSel == iIndex) m_iCurSel = -1;
      m_aSelItems.RemoveAt(m_aSelItems.Find(IndexSlot(iIndex)));
      if (m_pManager != nullptr) m_pManager->SendNotify(this, L"itemselect", static_cast<WPARAM>(-1), 0);
      return true;
    }
    if (!row->SetSelectedFlag(true)) return false;
    // Remembers that the flag is already set, so the shared code below does not set it a second
    // time.
    flagged = true;
  } else if (shift) {
    DeselectAllRows();
    // DeselectAllRows has cleared m_iCurSel but not the anchor, so the range can still be built.
    // The two ends are sorted, because the click may lie above the anchor.
    int iFirst = std::min(m_iRangeAnchor, iIndex);
    int iLast = std::max(m_iRangeAnchor, iIndex);
    for (int i = iFirst; i <= iLast; ++i) {
      CControlUI* pRange = m_pList->GetItemAt(i);
      if (pRange == nullptr || !pRange->IsEnabled()) continue;
      IListItemUI* rangeRow = RowOf(pRange);
      if (rangeRow == nullptr || !rangeRow->SetSelectedFlag(true)) continue;
      // The array was just emptied and each index comes up once, so no test for an existing entry
      // is needed.
      m_aSelItems.Add(IndexSlot(i));
    }
    m_iCurSel = iIndex;
    EnsureVisible(iIndex);
    if (bTakeFocus) pControl->SetFocus();
    // For a range the second value carries the anchor; together with the clicked row it gives both
    // ends.
    if (m_pManager != nullptr) m_pManager->SendNotify(this, L"itemselect", iIndex, m_iRangeAnchor);
    return true;
  }
  if (!flagged && !row->SetSelectedFlag(true)) return false;
  m_iCurSel = iIndex;
  if (m_aSelItems.Find(IndexSlot(iIndex)) < 0) m_aSelItems.Add(IndexSlot(iIndex));
  EnsureVisible(iIndex);
  if (bTakeFocus) pControl->SetFocus();
  if (m_pManager != nullptr) m_pManager->SendNotify(this, L"itemselect", iIndex, 0);
  return true;
}

// Passes over rows that are hidden or disabled. The current row ends up as the last one selected,
// and nothing is scrolled.
void CListUI::SelectAllRows() {
  for (int i = 0; i < m_pList->GetCount(); ++i) {
    CControlUI* pControl = m_pList->GetItemAt(i);
    if (pControl == nullptr || !pControl->IsVisible() || !pControl->IsEnabled()) continue;
    IListItemUI* row = RowOf(pControl);
    if (row == nullptr || !row->SetSelectedFlag(true)) continue;
    if (m_aSelItems.Find(IndexSlot(i)) < 0) m_aSelItems.Add(IndexSlot(i));
    m_iCurSel = i;
  }
  if (m_bMultiSel && m_pManager != nullptr) m_pManager->SendNotify(this, L"itemselect", static_cast<WPARAM>(-1), -1);
}

// Sends no notification and leaves the range anchor alone; ExtendSelection counts on the anchor
// when it clears the old range. The array is emptied after the loop, which still needs its
// entries.
void CListUI::DeselectAllRows() {
  for (int i = 0; i < m_aSelItems.GetSize(); ++i) {
    CControlUI* pControl = m_pList->GetItemAt(IndexValue(m_aSelItems.GetAt(i)));
    if (pControl == nullptr || !pControl->IsEnabled()) continue;
    IListItemUI* row = RowOf(pControl);
    if (row != nullptr) row->SetSelectedFlag(false);
  }
  m_aSelItems.Empty();
  m_iCurSel = -1;
}

int CListUI::GetSelectedCount() const { return m_aSelItems.GetSize(); }

// Steps through the selection: start with -1 and pass the last result until -1 comes back. The
// rows come in the order of their entries, which need not be the order in the list. An index that
// is not selected also gives -1.
int CListUI::GetNextSelected(int iAfter) const {
  if (m_aSelItems.IsEmpty()) return -1;
  if (iAfter < 0) return IndexValue(m_aSelItems.GetAt(0));
  int pos = m_aSelItems.Find(IndexSlot(iAfter));
  if (pos < 0 || pos + 1 >= m_aSelItems.GetSize()) return -1;
  return IndexValue(m_aSelItems.GetAt(pos + 1));
}

// The entries are not sorted, so all of them are looked at; -1 means that nothing is selected.
int CListUI::GetLowestSelected() const {
  int lowest = -1;
  for (int i = 0; i < m_aSelItems.GetSize(); ++i) {
    int v = IndexValue(m_aSelItems.GetAt(i));
    if (lowest < 0 || v < lowest) lowest = v;
  }
  return lowest;
}

int CListUI::GetHighestSelected() const {
  int highest = -1;
  for (int i = 0; i < m_aSelItems.GetSize(); ++i) highest = std::max(highest, IndexValue(m_aSelItems.GetAt(i)));
  return highest;
}

void CListUI::SetMultiSelect(bool bMultiSel) {
  m_bMultiSel = bMultiSel;
  // Several rows may be selected at this moment, so turning the mode off starts from an empty
  // selection.
  if (!bMultiSel) DeselectAllRows();
}
bool CListUI::IsMultiSelect() const { return m_bMultiSel; }

bool CListUI::SetRowExpanded(int iIndex, bool bExpand) {
  // Unless several rows may be open, the previous one is closed first, whether the call expands or
  // collapses. This happens even if the new row then turns out to be missing or hidden.
  if (m_iExpandedItem >= 0 && !m_ListInfo.bMultiExpandable) {
    IListItemUI* expanded = RowOf(m_pList->GetItemAt(m_iExpandedItem));
    if (expanded != nullptr) expanded->Expand(false);
    m_iExpandedItem = -1;
  }
  if (bExpand) {
    CControlUI* pControl = m_pList->GetItemAt(iIndex);
    if (pControl == nullptr || !pControl->IsVisible()) return false;
    IListItemUI* row = RowOf(pControl);
    if (row == nullptr) return false;
    // Stored before Expand, so that code run by the row can already ask for the expanded row;
    // taken back if the row refuses.
    m_iExpandedItem = iIndex;
    if (!row->Expand(true)) {
      m_iExpandedItem = -1;
      return false;
    }
  }
  NeedUpdate();
  return true;
}

int CListUI::GetExpandedRow() const { return m_iExpandedItem; }

CListHeaderUI* CListUI::GetHeader() const { return m_pHeader; }
CContainerUI* CListUI::GetBody() const { return m_pList; }
IListCallbackUI* CListUI::GetTextCallback() const { return m_pCallback; }
void CListUI::SetTextCallback(IListCallbackUI* pCallback) { m_pCallback = pCallback; }

// ---- Scrolling ------------------------------------------------------------

void CListUI::EnsureVisible(int iIndex) {
  // Without a current row there is nothing to follow, even if iIndex is valid.
  if (m_iCurSel < 0) return;
  CControlUI* pControl = m_pList->GetItemAt(iIndex);
  if (pControl == nullptr) return;
  RECT rcItem = pControl->GetPos();
  RECT rcList = m_pList->GetPos();
  RECT inset = m_pList->GetInset();
  // The visible area is the body less its inset and less a horizontal scroll bar that is showing.
  rcList.top += inset.top;
  rcList.bottom -= inset.bottom;
  CScrollBarUI* hbar = m_pList->GetHorizontalScrollBar();
  if (hbar != nullptr && hbar->IsVisible()) rcList.bottom -= hbar->GetFixedHeight();
  if (rcItem.top >= rcList.top && rcItem.bottom < rcList.bottom) return;
  int dy = 0;
  // A row above the area gives a negative distance and one below a positive one. With an area from
  // 100 to 300, a row at 80 to 110 scrolls by -20 and one at 290 to 320 by 20. A row that sticks
  // out at both ends is aligned at its bottom.
  if (rcItem.top < rcList.top) dy = rcItem.top - rcList.top;
  if (rcItem.bottom > rcList.bottom) dy = rcItem.bottom - rcList.bottom;
  Scroll(0, dy);
}

void CListUI::Scroll(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  SIZE sz = m_pList->GetScrollPos();
  m_pList->SetScrollPos(SIZE{sz.cx + dx, sz.cy + dy}, true);
}

// ---- Attributes -----------------------------------------------------------

void CListUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"header") == 0) {
    // Any value other than hidden shows the header.
    if (m_pHeader != nullptr) m_pHeader->SetVisible(_wcsicmp(pstrValue, L"hidden") != 0);
  } else if (_wcsicmp(pstrName, L"headerbkimage") == 0) {
    if (m_pHeader != nullptr) m_pHeader->SetBkImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"scrollselect") == 0) {
    SetScrollSelect(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"multiexpanding") == 0) {
    SetMultiExpanding(ParseBool(pstrValue));
  } else if (wcscmp(pstrName, L"multiselect") == 0) {
    SetMultiSelect(wcscmp(pstrValue, L"true") == 0);
  } else if (wcscmp(pstrName, L"itemrselected") == 0) {
    SetItemRSelected(wcscmp(pstrValue, L"true") == 0);
  } else {
    bool relayout = false, repaint = false;
    // Names that neither this list nor the shared item attributes know go on to the base class.
    if (!ApplyListInfoAttribute(m_ListInfo, pstrName, pstrValue, relayout, repaint)) {
      CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
      return;
    }
    // A new layout takes precedence; a mere repaint is asked for when the sizes stay as they are.
    if (relayout) NeedUpdate();
    else if (repaint) Invalidate();
  }
}

// Font and style are just stored, without a repaint, as with their attributes; the padding changes
// sizes and asks for a layout.
void CListUI::SetItemFont(int index) { m_ListInfo.nFont = index; }
void CListUI::SetItemTextStyle(UINT uStyle) { m_ListInfo.uTextStyle = uStyle; }
void CListUI::SetItemTextPadding(RECT rc) {
  m_ListInfo.rcTextPadding = rc;
  NeedUpdate();
}

// Generates setters for fields that change how rows look but not how large they are, so a repaint
// is enough. A field that affects sizes needs a setter with NeedUpdate, like SetItemShowHtml
// below.
#define TESVA_LIST_INFO_SETTER(Setter, Type, field) \
  void CListUI::Setter(Type value) {               \
    m_ListInfo.field = value;                      \
    Invalidate();                                  \
  }
TESVA_LIST_INFO_SETTER(SetItemTextColor, DWORD, dwTextColor)
TESVA_LIST_INFO_SETTER(SetItemBkColor, DWORD, dwBkColor)
TESVA_LIST_INFO_SETTER(SetItemBkImage, const wchar_t*, sBkImage)
TESVA_LIST_INFO_SETTER(SetAlternateBk, bool, bAlternateBk)
TESVA_LIST_INFO_SETTER(SetSelectedItemTextColor, DWORD, dwSelectedTextColor)
TESVA_LIST_INFO_SETTER(SetSelectedItemBkColor, DWORD, dwSelectedBkColor)
TESVA_LIST_INFO_SETTER(SetSelectedItemImage, const wchar_t*, sSelectedImage)
TESVA_LIST_INFO_SETTER(SetHotItemTextColor, DWORD, dwHotTextColor)
TESVA_LIST_INFO_SETTER(SetHotItemBkColor, DWORD, dwHotBkColor)
TESVA_LIST_INFO_SETTER(SetHotItemImage, const wchar_t*, sHotImage)
TESVA_LIST_INFO_SETTER(SetDisabledItemTextColor, DWORD, dwDisabledTextColor)
TESVA_LIST_INFO_SETTER(SetDisabledItemBkColor, DWORD, dwDisabledBkColor)
TESVA_LIST_INFO_SETTER(SetDisabledItemImage, const wchar_t*, sDisabledImage)
TESVA_LIST_INFO_SETTER(SetItemForeImage, const wchar_t*, sForeImage)
TESVA_LIST_INFO_SETTER(SetHotItemForeImage, const wchar_t*, sHotForeImage)
TESVA_LIST_INFO_SETTER(SetSelectedItemForeImage, const wchar_t*, sSelectedForeImage)
TESVA_LIST_INFO_SETTER(SetItemLineColor, DWORD, dwLineColor)
TESVA_LIST_INFO_SETTER(SetItemShowRowLine, bool, bShowRowLine)
TESVA_LIST_INFO_SETTER(SetItemShowColumnLine, bool, bShowColumnLine)
TESVA_LIST_INFO_SETTER(SetMultiExpanding, bool, bMultiExpandable)
#undef TESVA_LIST_INFO_SETTER

void CListUI::SetItemShowHtml(bool bShowHtml) {
  // Markup can change the height of the rows, so a real change asks for a layout, and an unchanged
  // value returns before it.
  if (m_ListInfo.bShowHtml == bShowHtml) return;
  m_ListInfo.bShowHtml = bShowHtml;
  NeedUpdate();
}

void CListUI::SetItemRSelected(bool bSelected) {
  if (m_ListInfo.bRSelected == bSelected) return;
  m_ListInfo.bRSelected = bSelected;
  NeedUpdate();
}

}  // namespace Tesva
