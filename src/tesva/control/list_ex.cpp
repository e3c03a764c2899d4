/*
 * Runs in-place cell editing and check boxes for a multi-column list. A mouse button released over
 * a row finds the column under the pointer and hands its cell to the list, which lays a shared
 * edit or combo over it if the header item of that column permits. The editors' results come back
 * as notifications, and Notify writes them into the row and column remembered from the start of
 * the edit. Rows and header items keep their own check state, report clicks through the paint
 * manager and are brought into step by Notify. Rows need their owner set first, because columns,
 * colours and cell positions come from it.
 */
#include "tesva/control/list_ex.h"

#include <cwchar>

#include "tesva/control/combo_box.h"
#include "tesva/control/list_body.h"
#include "tesva/control/list_header.h"
#include "tesva/control/rich_edit.h"
#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {

// Both bits are set by a press on a box and cleared by the release. In between, CAPTURED stays
// while PUSHED follows the pointer in and out of the box.
constexpr UINT kCheckPushedCaptured = UISTATE_PUSHED | UISTATE_CAPTURED;
constexpr WORD kHandCursor = 32649;
// Position given to an editor that is not in use, so that it covers no cell.
const RECT kEmptyRect{0, 0, 0, 0};

// Compares the first 8 characters without regard to case. "checkable" differs at the sixth
// character and so is not taken for a check box attribute.
bool IsCheckBoxName(const wchar_t* name) { return _wcsnicmp(name, L"checkbox", 8) == 0; }

// The header item's own attributes; everything else of a container header
// item goes to the container, never to the horizontal layout.
bool IsHeaderItemAttribute(const wchar_t* name) {
  // A new attribute of the plain header item has to be added here too, or a container header item
  // will pass it to CContainerUI.
  static const wchar_t* const kNames[] = {L"dragable",    L"sepwidth",    L"align",      L"endellipsis", L"font",
                                          L"textcolor",   L"textpadding", L"showhtml",   L"normalimage", L"hotimage",
                                          L"pushedimage", L"focusedimage", L"sepimage"};
  for (const wchar_t* known : kNames)
    if (_wcsicmp(name, known) == 0) return true;
  return false;
}

RECT Offset(RECT rc, LONG dx, LONG dy) {
  ::OffsetRect(&rc, dx, dy);
  return rc;
}

// The cast from void* is valid because the class returns exactly this pointer type under this
// name. Both must change together.
CListTextExtElementUI* AsExtRow(CControlUI* control) {
  return control ? static_cast<CListTextExtElementUI*>(control->GetInterface(L"ListTextExElement")) : nullptr;
}

CListContainerHeaderItemUI* AsContainerHeaderItem(CControlUI* control) {
  return control ? static_cast<CListContainerHeaderItemUI*>(control->GetInterface(L"ListContainerHeaderItem"))
                 : nullptr;
}

}  // namespace

// ---- Check box look -------------------------------------------------------

bool UiCheckBoxLook::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (!IsCheckBoxName(pstrName)) return false;
  // Skips the 8 characters of the prefix, so "checkboxhotimage" is compared as "hotimage".
  const wchar_t* rest = pstrName + 8;
  if (_wcsicmp(rest, L"normalimage") == 0) sNormalImage = pstrValue;
  else if (_wcsicmp(rest, L"hotimage") == 0) sHotImage = pstrValue;
  else if (_wcsicmp(rest, L"pushedimage") == 0) sPushedImage = pstrValue;
  else if (_wcsicmp(rest, L"focusedimage") == 0) sFocusedImage = pstrValue;
  else if (_wcsicmp(rest, L"disabledimage") == 0) sDisabledImage = pstrValue;
  else if (_wcsicmp(rest, L"selectedimage") == 0) sSelectedImage = pstrValue;
  else if (_wcsicmp(rest, L"foreimage") == 0) sForeImage = pstrValue;
  else if (_wcsicmp(rest, L"width") == 0) {
    const int v = _wtoi(pstrValue);
    // A negative size is ignored and the old one kept, yet the attribute still counts as handled.
    // Text that is no number reads as 0 and is stored.
    if (v >= 0) nWidth = v;
  } else if (_wcsicmp(rest, L"height") == 0) {
    const int v = _wtoi(pstrValue);
    if (v >= 0) nHeight = v;
  } else {
    return false;
  }
  return true;
}

// Tries the selected image first when checked, then the image of the current state, then the
// normal image. Success with one of the last two returns true and skips the fore image. A selected
// image that was drawn, or no image at all, leads on to the fore image and returns false.
bool UiCheckBoxLook::Paint(CControlUI* owner, HDC hDC, const RECT& rc, UINT& uState, bool bChecked) const {
  const RECT& item = owner->GetPos();
  UiString modify;
  // The image destination is relative to the owner's top-left corner. With the owner at (100,40),
  // a box of 106,44,122,60 becomes dest='6,4,22,20'.
  modify.Format(L"dest='%d,%d,%d,%d'", static_cast<int>(rc.left - item.left), static_cast<int>(rc.top - item.top),
                static_cast<int>(rc.right - item.left), static_cast<int>(rc.bottom - item.top));
  auto draw = [&](const UiString& image) { return !image.IsEmpty() && owner->DrawImage(hDC, image, modify); };
  // The pushed look is never shown.
  uState &= ~UISTATE_PUSHED;
  if (!(bChecked && draw(sSelectedImage))) {
    // Focus and enabled state are read from the owner at paint time and written back into the
    // caller's flags.
    if (owner->IsFocused()) uState |= UISTATE_FOCUSED;
    else uState &= ~UISTATE_FOCUSED;
    if (!owner->IsEnabled()) uState |= UISTATE_DISABLED;
    else uState &= ~UISTATE_DISABLED;
    const UiString* state = nullptr;
    // The first matching state wins, so a disabled box under the pointer uses the disabled image.
    // If that image is empty or fails to draw, the normal image follows, not the hot one.
    if (uState & UISTATE_DISABLED) state = &sDisabledImage;
    else if (uState & UISTATE_PUSHED) state = &sPushedImage;
    else if (uState & UISTATE_HOT) state = &sHotImage;
    else if (uState & UISTATE_FOCUSED) state = &sFocusedImage;
    if (state != nullptr && draw(*state)) return true;
    if (draw(sNormalImage)) return true;
  }
  draw(sForeImage);
  return false;
}

// ---- Extended list --------------------------------------------------------

CListExUI::CListExUI() : m_pEditUI(nullptr), m_pComboBoxUI(nullptr), m_nRow(-1), m_nColumn(-1), m_pXCallback(nullptr) {}

// The edit and the combo are children of the list, which deletes them.
CListExUI::~CListExUI() = default;

const wchar_t* CListExUI::GetClass() const { return L"XListUI"; }

void* CListExUI::GetInterface(const wchar_t* pstrName) {
  // The pointer is converted to IListUI before it becomes void*, so a caller must cast the result
  // back to IListUI* and not to CListExUI*.
  if (_wcsicmp(pstrName, L"ListEx") == 0) return static_cast<IListUI*>(this);
  return CListUI::GetInterface(pstrName);
}

void CListExUI::DoEvent(UiEvent& event) {
  // The editors go before the base class handles the event, because scrolling or selecting could
  // otherwise leave one lying over a different cell.
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_SCROLLWHEEL) HideCellEditors();
  CListUI::DoEvent(event);
}

// Asks the header item on each call, so a changed flag counts from the next click without any
// update of the rows.
bool CListExUI::IsColumnEditable(int iColumn) {
  // A plain header item has no such flag: its column is not editable.
  CListContainerHeaderItemUI* item = AsContainerHeaderItem(m_pHeader ? m_pHeader->GetItemAt(iColumn) : nullptr);
  return item != nullptr && item->IsColumnEditable();
}

bool CListExUI::IsColumnComboable(int iColumn) {
  CListContainerHeaderItemUI* item = AsContainerHeaderItem(m_pHeader ? m_pHeader->GetItemAt(iColumn) : nullptr);
  return item != nullptr && item->IsColumnComboable();
}

bool CListExUI::IsColumnCheckable(int iColumn) {
  CListContainerHeaderItemUI* item = AsContainerHeaderItem(m_pHeader ? m_pHeader->GetItemAt(iColumn) : nullptr);
  return item != nullptr && item->IsColumnCheckable();
}

// Creates the edit on first use and then shares it between all cells. Each call also moves the
// combo away, so the two never cover cells together.
CControlUI* CListExUI::GetCellEdit() {
  if (m_pEditUI == nullptr) {
    m_pEditUI = new CRichEditUI();
    m_pEditUI->SetName(L"ListEx_Edit");
    const wchar_t* defaults = m_pManager ? m_pManager->GetDefaultAttributeList(L"RichEdit") : nullptr;
    // Defaults are applied before the settings below, which therefore win where both set the same
    // property.
    if (defaults != nullptr) m_pEditUI->ApplyAttributeList(defaults);
    m_pEditUI->SetBkColor(0xFFFFFFFF);
    m_pEditUI->SetRich(false);
    m_pEditUI->SetMultiLine(false);
    m_pEditUI->SetWantReturn(true);
    // A floating control is placed by its own fixed position rather than by the list's layout,
    // which BeginCellEdit relies on.
    m_pEditUI->SetFloat(true);
    m_pEditUI->SetAttribute(L"autohscroll", L"true");
    Add(m_pEditUI);
  }
  if (m_pComboBoxUI != nullptr) m_pComboBoxUI->SetPos(kEmptyRect);
  return m_pEditUI;
}

// Counterpart of GetCellEdit: creates the combo once, reuses it for later cells and moves the edit
// away.
CControlUI* CListExUI::GetCellCombo() {
  if (m_pComboBoxUI == nullptr) {
    m_pComboBoxUI = new CComboBoxUI();
    m_pComboBoxUI->SetName(L"ListEx_Combo");
    const wchar_t* defaults = m_pManager ? m_pManager->GetDefaultAttributeList(L"Combo") : nullptr;
    if (defaults != nullptr) m_pComboBoxUI->ApplyAttributeList(defaults);
    // Laid over a cell, like the edit: in the list's own flow it would take
    // a strip below the rows and show there at the next layout.
    m_pComboBoxUI->SetFloat(true);
    Add(m_pComboBoxUI);
  }
  if (m_pEditUI != nullptr) m_pEditUI->SetPos(kEmptyRect);
  return m_pComboBoxUI;
}

IListComboCallbackUI* CListExUI::GetComboFillCallback() const { return m_pXCallback; }
void CListExUI::SetComboFillCallback(IListComboCallbackUI* pCallback) { m_pXCallback = pCallback; }

// Leaves m_nRow and m_nColumn as they are, so a killfocus that arrives afterwards still stores the
// edit's text in its row.
void CListExUI::HideCellEditors() {
  if (m_pEditUI != nullptr) {
    m_pEditUI->SetPos(kEmptyRect);
    m_pEditUI->SetVisible(false);
  }
  if (m_pComboBoxUI != nullptr) m_pComboBoxUI->SetPos(kEmptyRect);
}

// Opens the editor that the column allows. An editable column gets the edit even if it is
// comboable as well. A negative column, or one that allows neither, hides whatever editor is open.
void CListExUI::BeginCellEdit(int iRow, int iColumn, const RECT& rc, const wchar_t* pstrText) {
  if (pstrText == nullptr) pstrText = L"";
  if (iColumn < 0) {
    HideCellEditors();
    return;
  }
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  // The getter is called for its effect as much as for its result: it creates the edit if needed
  // and moves the combo away before m_pEditUI is used.
  if (IsColumnEditable(iColumn) && GetCellEdit() != nullptr) {
    m_nRow = iRow;
    m_nColumn = iColumn;
    m_pEditUI->SetVisible(true);
    m_pEditUI->SetFixedWidth(width);
    m_pEditUI->SetFixedHeight(height);
    // The edit takes the cell's position relative to the list, unlike the combo below.
    m_pEditUI->SetFixedXY(SIZE{rc.left, rc.top});
    int textHeight = 0;
    if (m_pManager != nullptr) {
      HDC dc = ::CreateCompatibleDC(m_pManager->GetPaintDC());
      // The sample text serves to learn the height of one line in the list font. Its width is not
      // used.
      textHeight = UiRenderEngine::GetTextSize(dc, m_pManager, L"TTT", m_ListInfo.nFont, DT_SINGLELINE).cy;
      ::DeleteDC(dc);
    }
    // Centres the line vertically: a cell 22 high with text 14 high gets a top padding of 4.
    m_pEditUI->SetTextPadding(RECT{2, (height - textHeight) / 2, 2, 0});
    m_pEditUI->SetText(pstrText);
    m_pEditUI->SetFocus();
    return;
  }
  if (IsColumnComboable(iColumn) && GetCellCombo() != nullptr) {
    m_pComboBoxUI->RemoveAll();
    m_nRow = iRow;
    m_nColumn = iColumn;
    m_pComboBoxUI->SetText(pstrText);
    // Called after the old items are removed and the cell is recorded, so the callback starts from
    // an empty combo. Without a callback the combo opens with the cell's text and no items.
    if (m_pXCallback != nullptr) m_pXCallback->FillComboItems(m_pComboBoxUI, iRow, iColumn);
    // The cell is relative to the list; positions are the window's.
    m_pComboBoxUI->SetPos(Offset(rc, m_rcItem.left, m_rcItem.top), true);
    m_pComboBoxUI->SetVisible(true);
    return;
  }
  HideCellEditors();
}

// Handles the check box notifications first, then those of the two editors, which are recognised
// by the names given to them at creation and count only while a cell is recorded.
void CListExUI::Notify(NotifyMsgUI& msg) {
  CControlUI* sender = msg.pSender;
  if (sender == nullptr) return;
  if (msg.sType == L"listheaditemchecked") {
    if (m_pHeader != nullptr && m_pHeader->GetItemIndex(sender) >= 0) {
      for (int i = 0; i < m_pList->GetCount(); ++i) {
        // SetCheck on a row sends no notification, so setting all rows does not come back here
        // once per row.
        if (CListTextExtElementUI* row = AsExtRow(m_pList->GetItemAt(i))) row->SetCheck(msg.lParam != 0);
      }
    }
    return;
  }
  if (msg.sType == L"listitemchecked") {
    bool fromRow = false;
    // Accepts the message only from a row of this list, since the sender may belong to another
    // one.
    for (int i = 0; i < m_pList->GetCount() && !fromRow; ++i) {
      CListTextExtElementUI* row = AsExtRow(m_pList->GetItemAt(i));
      fromRow = row != nullptr && static_cast<CControlUI*>(row) == sender;
    }
    if (!fromRow) return;
    const int column = HIWORD(static_cast<DWORD>(msg.wParam));
    CListContainerHeaderItemUI* item = AsContainerHeaderItem(m_pHeader ? m_pHeader->GetItemAt(column) : nullptr);
    if (item == nullptr) return;
    // The header box is checked when all extended rows are. An unchecked sender settles it without
    // a search. With three rows of which the second is still unchecked, checking the third leaves
    // the header unchecked.
    bool all = msg.lParam != 0;
    for (int i = 0; i < m_pList->GetCount() && all; ++i) {
      CListTextExtElementUI* row = AsExtRow(m_pList->GetItemAt(i));
      if (row != nullptr && !row->GetCheck()) all = false;
    }
    item->SetCheck(all);
    return;
  }
  const bool editing = m_nRow != -1 && m_nColumn != -1;
  const UiString name = sender->GetName();
  if (_wcsicmp(name, L"ListEx_Edit") == 0 && m_pEditUI != nullptr && editing) {
    if (msg.sType == L"killfocus") {
      // The row is looked up again by index. If that yields no extended row, the typed text is
      // dropped.
      if (CListTextExtElementUI* row = AsExtRow(m_pList->GetItemAt(m_nRow))) {
        row->SetText(m_nColumn, m_pEditUI->GetText());
      }
      // The cell is forgotten after the text is stored, which needs both numbers, and before the
      // edit is hidden, so a notification raised by the hiding finds no edit in progress.
      m_nRow = -1;
      m_nColumn = -1;
      m_pEditUI->SetPos(kEmptyRect);
      m_pEditUI->SetVisible(false);
    }
    return;
  }
  if (_wcsicmp(name, L"ListEx_Combo") == 0 && m_pComboBoxUI != nullptr && editing) {
    // The combo reports a choice as "itemselect" (the chosen row in wParam);
    // "listitemselect" (a row in lParam) is taken too for senders that use it.
    const bool chosen = (msg.sType == L"itemselect" && static_cast<int>(msg.wParam) >= 0) ||
                        (msg.sType == L"listitemselect" && msg.lParam >= 0);
    // wParam is unsigned, so the test above casts it to int. Without the cast a choice of -1 would
    // pass as a valid row.
    if (chosen) {
      if (CListTextExtElementUI* row = AsExtRow(m_pList->GetItemAt(m_nRow))) {
        row->SetText(m_nColumn, m_pComboBoxUI->GetText());
      }
      m_pComboBoxUI->SetPos(kEmptyRect);
    }
    return;
  }
  if (msg.sType == L"scroll" && (m_pEditUI != nullptr || m_pComboBoxUI != nullptr) && editing) HideCellEditors();
}

// ---- Container header item ------------------------------------------------

CListContainerHeaderItemUI::CListContainerHeaderItemUI()
    : m_bEditable(false), m_bComboable(false), m_bCheckable(false), m_uCheckBoxState(0), m_bChecked(false) {}

CListContainerHeaderItemUI::~CListContainerHeaderItemUI() = default;

const wchar_t* CListContainerHeaderItemUI::GetClass() const { return L"ListContainerHeaderItemUI"; }

void* CListContainerHeaderItemUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"ListContainerHeaderItem") == 0) return static_cast<CListContainerHeaderItemUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

// Disabling keeps the button state, unlike the plain header item.
void CListContainerHeaderItemUI::SetEnabled(bool bEnable) { CContainerUI::SetEnabled(bEnable); }

// Keeps UISTATE_SELECTED equal to m_bChecked. It sends no notification, so Notify can set the
// header from the rows without the change being pushed back to them.
void CListContainerHeaderItemUI::SetCheck(bool bCheck) {
  if (m_bChecked == bCheck) return;
  m_bChecked = bCheck;
  if (m_bChecked) m_uCheckBoxState |= UISTATE_SELECTED;
  else m_uCheckBoxState &= ~UISTATE_SELECTED;
  Invalidate();
}

void CListContainerHeaderItemUI::SetCheckBoxWidth(int nWidth) {
  if (nWidth >= 0) m_look.nWidth = nWidth;
}

void CListContainerHeaderItemUI::SetCheckBoxHeight(int nHeight) {
  if (nHeight >= 0) m_look.nHeight = nHeight;
}

// Places the box 6 pixels from the item's left edge, centred in height. In an item 30 high, a box
// scaled to 16 starts 7 below the top.
RECT CListContainerHeaderItemUI::GetCheckBoxRect() const {
  const int width = ScaleValue(m_look.nWidth);
  const int height = ScaleValue(m_look.nHeight);
  RECT rc;
  rc.left = m_rcItem.left + 6;
  rc.right = rc.left + width;
  rc.top = m_rcItem.top + (m_rcItem.bottom - m_rcItem.top - height) / 2;
  rc.bottom = rc.top + height;
  return rc;
}

// The order decides who gets a name: the column flags, then the check box look, then the header
// item's own list, and the container for the rest. A null value is treated as empty text.
void CListContainerHeaderItemUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"editable") == 0) SetColumnEditable(ParseBool(pstrValue));
  else if (_wcsicmp(pstrName, L"comboable") == 0) SetColumnComboable(ParseBool(pstrValue));
  else if (_wcsicmp(pstrName, L"checkable") == 0) SetColumnCheckable(ParseBool(pstrValue));
  else if (m_look.SetAttribute(pstrName, pstrValue)) return;
  else if (IsHeaderItemAttribute(pstrName)) CListHeaderItemUI::SetAttribute(pstrName, pstrValue);
  else CContainerUI::SetAttribute(pstrName, pstrValue);
}

// Tracks the check box first and then passes the same event on to the header handling, so a click
// on the box is not used up here.
void CListContainerHeaderItemUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CContainerUI::DoEvent(event);
    return;
  }
  if (m_bCheckable) {
    const RECT box = GetCheckBoxRect();
    const bool inside = ::PtInRect(&box, event.ptMouse) != FALSE;
    const UINT before = m_uCheckBoxState;
    if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
      if (inside) m_uCheckBoxState |= kCheckPushedCaptured;
    } else if (event.Type == UIEVENT_MOUSEMOVE) {
      // With the button held after a press on the box, movement changes the pushed bit. Otherwise
      // it changes the hot bit.
      const UINT bit = (m_uCheckBoxState & UISTATE_CAPTURED) ? UISTATE_PUSHED : UISTATE_HOT;
      if (inside) m_uCheckBoxState |= bit;
      else m_uCheckBoxState &= ~bit;
    } else if (event.Type == UIEVENT_BUTTONUP) {
      if (m_uCheckBoxState & UISTATE_CAPTURED) {
        if (inside) {
          // Toggles before notifying, so lParam carries the new state. A press in the box that is
          // released outside it changes nothing.
          SetCheck(!m_bChecked);
          auto* parent = m_pParent ? static_cast<CContainerUI*>(m_pParent->GetInterface(L"Container")) : nullptr;
          if (parent != nullptr && m_pManager != nullptr) {
            m_pManager->SendNotify(this, L"listheaditemchecked", static_cast<WPARAM>(parent->GetItemIndex(this)),
                                   m_bChecked ? 1 : 0);
          }
        }
        m_uCheckBoxState &= ~kCheckPushedCaptured;
      }
    } else if (event.Type == UIEVENT_MOUSEENTER) {
      if (inside) m_uCheckBoxState |= UISTATE_HOT;
    } else if (event.Type == UIEVENT_MOUSELEAVE) {
      m_uCheckBoxState &= ~UISTATE_HOT;
    }
    if (m_uCheckBoxState != before) Invalidate();
  }

  // The header item's own handling, with its own click notification.
  if (DoHeaderEvent(event, L"listheaderclick")) return;
  CContainerUI::DoEvent(event);
}

void CListContainerHeaderItemUI::PaintStatusImage(HDC hDC) {
  CListHeaderItemUI::PaintStatusImage(hDC);
  if (m_bCheckable) m_look.Paint(this, hDC, GetCheckBoxRect(), m_uCheckBoxState, m_bChecked);
}

void CListContainerHeaderItemUI::PaintText(HDC hDC) {
  // The default colour is stored in the member, so once a nonzero one has been fetched, later
  // changes of the manager's default no longer reach this item.
  if (m_dwTextColor == 0 && m_pManager != nullptr) m_dwTextColor = m_pManager->GetDefaultFontColor();
  UiString text = GetText();
  if (text.IsEmpty()) return;
  RECT padding = GetTextPadding();
  RECT rc = m_rcItem;
  DeflateRect(rc, padding);
  // Makes room for the box in addition to the text padding. With the item at 100, a left padding
  // of 10 and a scaled box width of 16, the text starts at 126.
  if (m_bCheckable) rc.left += ScaleValue(m_look.nWidth);
  const UINT style = m_uTextStyle | DT_SINGLELINE;
  UiRenderEngine::DrawTextOrHtml(hDC, m_pManager, rc, text, m_dwTextColor, m_iFont, style, m_bShowHtml);
}

// ---- Text row with check box and cell colours -----------------------------

CListTextExtElementUI::CListTextExtElementUI()
    : m_pOwnerListUI(nullptr), m_pOwnerListEx(nullptr), m_uCheckBoxState(0), m_bChecked(false) {}

// The column texts go with the text row's destructor.
CListTextExtElementUI::~CListTextExtElementUI() = default;

const wchar_t* CListTextExtElementUI::GetClass() const { return L"ListTextExElementUI"; }

void* CListTextExtElementUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"ListTextExElement") == 0) return static_cast<CListTextExtElementUI*>(this);
  return CListLabelElementUI::GetInterface(pstrName);
}

// Keeps two typed views of the same owner. m_pOwnerListEx is derived from m_pOwnerListUI, so when
// the first is set the second is too, and DoEvent depends on this.
void CListTextExtElementUI::SetOwner(CControlUI* pOwner) {
  CListTextElementUI::SetOwner(pOwner);
  m_pOwnerListUI = pOwner ? static_cast<CListUI*>(pOwner->GetInterface(L"List")) : nullptr;
  // Cell editing is the extended list's; in any other list a row only shows.
  m_pOwnerListEx = dynamic_cast<CListExUI*>(m_pOwnerListUI);
}

void CListTextExtElementUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (pstrValue == nullptr) pstrValue = L"";
  if (m_look.SetAttribute(pstrName, pstrValue)) return;
  CListElementUI::SetAttribute(pstrName, pstrValue);
}

// Gives 0 without an owner, so loops over the columns do nothing and column checks fail.
int CListTextExtElementUI::ColumnCount() const { return m_pOwner ? m_pOwner->GetListInfo()->nColumns : 0; }

// Ignores the call without an owner or outside the current columns, so texts can be set only after
// SetOwner and once the columns exist. The array is first filled with null slots up to the column
// count, so that SetAt has a slot to write to.
void CListTextExtElementUI::SetText(int iColumn, const wchar_t* pstrText) {
  if (m_pOwner == nullptr) return;
  const int columns = ColumnCount();
  if (iColumn < 0 || iColumn >= columns) return;
  while (m_aTexts.GetSize() < columns) m_aTexts.Add(nullptr);
  auto* text = static_cast<UiString*>(m_aTexts.GetAt(iColumn));
  if (text != nullptr) {
    // Null empties an existing text but keeps its string. In a column that has no text yet, null
    // leaves the slot null.
    const wchar_t* value = pstrText ? pstrText : L"";
    if (*text == value) return;
    *text = value;
  } else {
    if (pstrText == nullptr) return;
    m_aTexts.SetAt(iColumn, new UiString(pstrText));
  }
  InvalidateInParent();
}

// Changes state and repaints without notifying. The notification is sent by DoEvent, for clicks
// alone.
void CListTextExtElementUI::SetCheck(bool bCheck) {
  if (m_bChecked == bCheck) return;
  m_bChecked = bCheck;
  if (m_bChecked) m_uCheckBoxState |= UISTATE_SELECTED;
  else m_uCheckBoxState &= ~UISTATE_SELECTED;
  InvalidateInParent();
}

void CListTextExtElementUI::SetCellColor(int iColumn, DWORD dwColor) {
  if (iColumn < 0 || iColumn >= kMaxCellColors) return;
  // The flag, not the colour, marks the cell as filled, so 0 counts as a set colour.
  m_cellColors[iColumn].bInUse = 1;
  m_cellColors[iColumn].dwColor = dwColor;
  InvalidateInParent();
}

// For a column from 50 to 150, a row from 100 to 124 and a list at (10,80), the result is
// 41,21,139,43. Without an owner, or for a column out of range, it is empty.
RECT CListTextExtElementUI::GetCellRect(int iColumn) const {
  if (m_pOwner == nullptr || m_pOwnerListUI == nullptr || iColumn < 0 || iColumn >= ColumnCount()) return kEmptyRect;
  const RECT& column = m_pOwner->GetListInfo()->rcColumn[iColumn];
  const RECT& list = m_pOwnerListUI->GetPos();
  return RECT{column.left + 1 - list.left, m_rcItem.top + 1 - list.top, column.right - 1 - list.left,
              m_rcItem.bottom - 1 - list.top};
}

// Takes a point in window coordinates and tests the cells less their text padding. A point in the
// padding belongs to no column and gives -1, which makes BeginCellEdit close the editors.
int CListTextExtElementUI::HitTestColumn(POINT pt) const {
  if (m_pOwner == nullptr) return -1;
  UiListInfo* info = m_pOwner->GetListInfo();
  for (int i = 0; i < info->nColumns; ++i) {
    RECT rc{info->rcColumn[i].left + info->rcTextPadding.left, m_rcItem.top + info->rcTextPadding.top,
            info->rcColumn[i].right - info->rcTextPadding.right, m_rcItem.bottom - info->rcTextPadding.bottom};
    if (::PtInRect(&rc, pt)) return i;
  }
  return -1;
}

// Measured from the row's left edge, not from a column. A box 16 high in a row 24 high starts 4
// below the top.
RECT CListTextExtElementUI::GetCheckBoxRect() const {
  RECT rc;
  rc.left = m_rcItem.left + 6;
  rc.right = rc.left + m_look.nWidth;
  rc.top = m_rcItem.top + (m_rcItem.bottom - m_rcItem.top - m_look.nHeight) / 2;
  rc.bottom = rc.top + m_look.nHeight;
  return rc;
}

// Handles links first, then cell editing, then the check box, and last the label row's behaviour.
// An event used up by a link reaches none of the others.
void CListTextExtElementUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
    else CListLabelElementUI::DoEvent(event);
    return;
  }
  // Links, as the text row.
  if (DoLinkEvent(event)) return;

  const int column = HitTestColumn(event.ptMouse);
  // Editing starts on release, and only if the list itself has the focus at that moment.
  if (event.Type == UIEVENT_BUTTONUP && m_pOwnerListEx != nullptr && m_pOwnerListUI->IsFocused()) {
    const RECT rc = column >= 0 ? GetCellRect(column) : kEmptyRect;
    m_pOwnerListEx->BeginCellEdit(m_iIndex, column, rc, column >= 0 ? GetText(column) : nullptr);
  }

  if (m_pOwnerListEx != nullptr) {
    const RECT box = GetCheckBoxRect();
    const bool inside = ::PtInRect(&box, event.ptMouse) != FALSE;
    // All checkable columns share one box and one state. With two such columns a release toggles
    // once: the first pass clears the captured bit, so the second finds nothing to do.
    for (int i = 0; i < ColumnCount(); ++i) {
      if (!m_pOwnerListEx->IsColumnCheckable(i)) continue;
      const UINT before = m_uCheckBoxState;
      if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
        if (inside) m_uCheckBoxState |= kCheckPushedCaptured;
      } else if (event.Type == UIEVENT_MOUSEMOVE) {
        if (m_uCheckBoxState & UISTATE_CAPTURED) {
          if (inside) m_uCheckBoxState |= UISTATE_PUSHED;
          else m_uCheckBoxState &= ~UISTATE_PUSHED;
        }
      } else if (event.Type == UIEVENT_BUTTONUP) {
        if (m_uCheckBoxState & UISTATE_CAPTURED) {
          if (inside) {
            // Toggled before the notification, because the list reads GetCheck of the rows while
            // handling it.
            SetCheck(!m_bChecked);
            if (m_pManager != nullptr) {
              m_pManager->SendNotify(this, L"listitemchecked", static_cast<WPARAM>(m_iIndex & 0xFFFF), m_bChecked ? 1 : 0);
            }
          }
          m_uCheckBoxState &= ~kCheckPushedCaptured;
        }
      } else if (event.Type == UIEVENT_MOUSEENTER) {
        if (inside) m_uCheckBoxState |= UISTATE_HOT;
      } else if (event.Type == UIEVENT_MOUSELEAVE) {
        m_uCheckBoxState &= ~UISTATE_HOT;
      }
      if (m_uCheckBoxState != before) InvalidateInParent();
    }
  }
  // Goes to the label row rather than the text row, as links have been dealt with above.
  CListLabelElementUI::DoEvent(event);
}

bool CListTextExtElementUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI*) {
  // A row outside the area to be painted draws nothing, but reports true just as a painted one
  // does.
  if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return true;
  // The background comes first because the check box and the texts are drawn over it.
  DrawRowBackground(hDC, m_rcItem);
  PaintStatusImage(hDC);
  DrawRowText(hDC, m_rcItem);
  return true;
}

void CListTextExtElementUI::PaintStatusImage(HDC hDC) {
  if (m_pOwnerListEx == nullptr) return;
  const RECT box = GetCheckBoxRect();
  for (int i = 0; i < ColumnCount(); ++i) {
    if (!m_pOwnerListEx->IsColumnCheckable(i)) continue;
    // Each checkable column paints the same rectangle, so the loop ends as soon as a state image
    // was drawn.
    if (m_look.Paint(this, hDC, box, m_uCheckBoxState, m_bChecked)) return;
  }
}

// Draws the cells from left to right and rebuilds the link tables on the way. If the owner list
// has a text callback, it supplies the text of all cells and the row's own texts are not shown.
void CListTextExtElementUI::DrawRowText(HDC hDC, const RECT& rcItem) {
  if (m_pOwner == nullptr) return;
  UiListInfo* info = m_pOwner->GetListInfo();
  IListCallbackUI* callback = m_pOwnerList ? m_pOwnerList->GetTextCallback() : nullptr;
  DWORD color = (m_uButtonState & UISTATE_HOT) ? info->dwHotTextColor : info->dwTextColor;
  // Later tests override earlier ones: selected beats hot, and disabled beats both.
  if (m_bSelected) color = info->dwSelectedTextColor;
  if (!IsEnabled()) color = info->dwDisabledTextColor;
  m_nLinks = 0;
  int freeLinks = kMaxLinks;
  for (int i = 0; i < info->nColumns; ++i) {
    RECT cell{info->rcColumn[i].left, rcItem.top, info->rcColumn[i].right, rcItem.bottom};
    // Filled before the padding is taken off, so the colour reaches the cell's edges.
    if (i < kMaxCellColors && m_cellColors[i].bInUse) UiRenderEngine::DrawColor(hDC, cell, m_cellColors[i].dwColor);
    cell.left += info->rcTextPadding.left;
    cell.right -= info->rcTextPadding.right;
    cell.top += info->rcTextPadding.top;
    cell.bottom -= info->rcTextPadding.bottom;
    if (m_pOwnerListEx != nullptr && m_pOwnerListEx->IsColumnCheckable(i)) cell.left += m_look.nWidth;
    const wchar_t* text = callback != nullptr ? callback->GetCellText(this, m_iIndex, i) : GetText(i);
    if (text == nullptr) text = L"";
    const UINT style = info->uTextStyle | DT_SINGLELINE;
    if (info->bShowHtml) {
      // Passes in the free slots and takes back the number of links found. If the first cell finds
      // 3, the next one writes from slot 3 with room for 5.
      int found = freeLinks;
      const bool room = freeLinks > 0;
      UiRenderEngine::DrawHtmlText(hDC, m_pManager, cell, text, color, room ? &m_rcLinks[m_nLinks] : nullptr,
                                   room ? &m_sLinks[m_nLinks] : nullptr, found, info->nFont, style);
      // With all 8 slots taken the cell is drawn without link tables, and the count is forced to 0
      // so that m_nLinks cannot pass the end of the arrays.
      if (!room) found = 0;
      m_nLinks += found;
      freeLinks = kMaxLinks - m_nLinks;
    } else {
      UiRenderEngine::DrawText(hDC, m_pManager, cell, text, color, info->nFont, style);
    }
  }
  // Clears the slots this drawing did not fill, so links from an earlier text do not linger.
  for (int i = m_nLinks; i < kMaxLinks; ++i) {
    m_rcLinks[i] = UiRect();
    m_sLinks[i].Empty();
  }
}

}  // namespace Tesva
