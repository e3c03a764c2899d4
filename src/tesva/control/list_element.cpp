/*
 * Implements the rows of a list: a plain base row, a row with a single text, a row with a text per
 * column and clickable links, and a row that holds child controls. Input becomes state changes,
 * notifications through the paint manager and calls on the owner, and events a row does not
 * consume go on to the owner. Painting takes colours, images, font and column rectangles from the
 * owner's UiListInfo, through helpers shared by the row kinds. A text row records its link areas
 * while it paints, and mouse handling tests against those, so links respond only after a paint.
 */
#include "tesva/control/list_element.h"

#include "tesva/control/list_header.h"
#include "tesva/control/scroll_bar.h"
#include "tesva/core/paint_manager.h"
#include "tesva/core/resource_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {

constexpr UINT kRowFlags = 4;
constexpr WORD kHandCursor = 32649;

// GetKeyState sets the high bit of its SHORT result while the key is down, which makes it
// negative. The low toggle bit alone leaves it positive.
bool KeyHeld(int vk) { return ::GetKeyState(vk) < 0; }

// The void pointer is taken as IListOwnerUI, so a control answering to this name must return
// exactly that type. A null control gives a null owner.
IListOwnerUI* OwnerOf(CControlUI* pOwner) {
  return pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(L"IListOwner")) : nullptr;
}

// Repaints only the part of the row its parent shows, less the parent's
// inset and scroll bars, and clipped by every further ancestor.
void InvalidateRow(CControlUI* row) {
  if (!row->IsVisible()) return;
  CControlUI* parent = row->GetParent();
  auto* container = parent ? static_cast<CContainerUI*>(parent->GetInterface(L"Container")) : nullptr;
  // Without a container parent there is no inset or scroll bar to subtract, so the whole row is
  // invalidated.
  if (container == nullptr) {
    row->Invalidate();
    return;
  }
  RECT rc = container->GetPos();
  RECT inset = container->GetInset();
  DeflateRect(rc, inset);
  CScrollBarUI* vbar = container->GetVerticalScrollBar();
  if (vbar != nullptr && vbar->IsVisible()) rc.right -= vbar->GetFixedWidth();
  CScrollBarUI* hbar = container->GetHorizontalScrollBar();
  if (hbar != nullptr && hbar->IsVisible()) rc.bottom -= hbar->GetFixedHeight();
  RECT rcRow = row->GetPos();
  // No overlap means the row is scrolled out of its parent's view, and nothing needs repainting.
  if (!::IntersectRect(&rc, &rcRow, &rc)) return;
  for (CControlUI* ancestor = parent->GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent()) {
    RECT rcAncestor = ancestor->GetPos();
    if (!::IntersectRect(&rc, &rc, &rcAncestor)) return;
  }
  if (row->GetManager() != nullptr) row->GetManager()->Invalidate(rc);
}

// The row background shared by every row kind; a container row draws the
// fore images over the selected, hot and background images and always
// reaches its grid lines.
void PaintRowBackground(CControlUI* row, HDC hDC, const RECT& rcItem, IListOwnerUI* owner, int index, UINT state,
                        bool selected, bool containerRow) {
  if (owner == nullptr) return;
  UiListInfo* info = owner->GetListInfo();
  if (info == nullptr) return;
  const bool odd = (index % 2) != 0;
  const bool hot = (state & UISTATE_HOT) != 0;
  // Later assignments win: selected beats hot, and hot beats the normal colour. A colour of 0
  // means none. With bAlternateBk set, odd rows start from 0 and stay unfilled unless the hot or
  // selected colour applies. A disabled row with a disabled colour uses that one instead.
  DWORD backColor = (info->bAlternateBk && odd) ? 0 : info->dwBkColor;
  if (hot && info->dwHotBkColor != 0) backColor = info->dwHotBkColor;
  if (selected && info->dwSelectedBkColor != 0) backColor = info->dwSelectedBkColor;
  if (!row->IsEnabled() && info->dwDisabledBkColor != 0) {
    UiRenderEngine::DrawColor(hDC, rcItem, row->GetAdjustColor(info->dwDisabledBkColor));
  } else if (backColor != 0) {
    UiRenderEngine::DrawColor(hDC, rcItem, row->GetAdjustColor(backColor));
  }
  if (!row->IsEnabled() && row->DrawImage(hDC, info->sDisabledImage)) return;
  if (!containerRow) {
    // A state image that draws ends the painting of a plain row, so the background image and the
    // grid lines are reached only when DrawImage returns false.
    if (selected && row->DrawImage(hDC, info->sSelectedImage)) return;
    if (hot && row->DrawImage(hDC, info->sHotImage)) return;
  } else {
    if (selected && !info->sSelectedImage.IsEmpty()) {
      // The result is kept until the fore image is done, because the fore image is drawn whether
      // or not the selected image was.
      bool drawn = row->DrawImage(hDC, info->sSelectedImage);
      if (!info->sSelectedForeImage.IsEmpty()) row->DrawImage(hDC, info->sSelectedForeImage);
      if (drawn) return;
    }
    if (hot && !info->sHotImage.IsEmpty()) {
      bool drawn = row->DrawImage(hDC, info->sHotImage);
      if (!info->sHotForeImage.IsEmpty()) row->DrawImage(hDC, info->sHotForeImage);
      if (drawn) return;
    }
  }
  const wchar_t* ownImage = row->GetBkImage();
  const bool hasOwnImage = ownImage != nullptr && ownImage[0] != L'\0';
  // The row's own image takes the place of the list's sBkImage. On odd rows with bAlternateBk it
  // is left out, and sBkImage does not step in for it.
  if (hasOwnImage) {
    if (!(info->bAlternateBk && odd)) row->DrawImage(hDC, ownImage);
  } else if (!containerRow) {
    if (row->DrawImage(hDC, info->sBkImage)) return;
  } else {
    row->DrawImage(hDC, info->sBkImage);
  }
  if (containerRow && !info->sForeImage.IsEmpty()) row->DrawImage(hDC, info->sForeImage);
  if (info->dwLineColor == 0) return;
  DWORD lineColor = row->GetAdjustColor(info->dwLineColor);
  if (info->bShowRowLine) {
    // The bottom edge of a RECT is exclusive, so the line goes one pixel above it: a row from 0 to
    // 20 is ruled at 19.
    RECT rc{rcItem.left, rcItem.bottom - 1, rcItem.right, rcItem.bottom - 1};
    UiRenderEngine::DrawLine(hDC, rc, 1, lineColor);
  }
  if (info->bShowColumnLine) {
    for (int i = 0; i < info->nColumns; ++i) {
      // rcColumn is shifted by the list body on horizontal scrolling, so these lines move with the
      // header and need no scroll offset here.
      RECT rc{info->rcColumn[i].right - 1, rcItem.top, info->rcColumn[i].right - 1, rcItem.bottom};
      UiRenderEngine::DrawLine(hDC, rc, 1, lineColor);
    }
  }
}

// States are tested from weakest to strongest, so a row that is hot, selected and disabled at once
// gets the disabled colour. The normal colour is a parameter because a text row can have one per
// cell.
DWORD RowTextColor(const UiListInfo* info, DWORD normal, UINT state, bool selected, bool enabled) {
  DWORD color = (state & UISTATE_HOT) != 0 ? info->dwHotTextColor : normal;
  if (selected) color = info->dwSelectedTextColor;
  if (!enabled) color = info->dwDisabledTextColor;
  return color;
}

void PaintRowText(CControlUI* row, HDC hDC, const RECT& rcItem, IListOwnerUI* owner, UINT state, bool selected) {
  UiString text = row->GetText();
  if (text.IsEmpty() || owner == nullptr) return;
  UiListInfo* info = owner->GetListInfo();
  DWORD color = RowTextColor(info, info->dwTextColor, state, selected, row->IsEnabled());
  CPaintManagerUI* pm = row->GetManager();
  // The padding is scaled for DPI only when a manager is there to supply the scale.
  RECT padding = pm ? static_cast<RECT>(pm->GetDPIObj()->GetScaledRect(info->rcTextPadding)) : info->rcTextPadding;
  RECT rc = rcItem;
  DeflateRect(rc, padding);
  UiRenderEngine::DrawTextOrHtml(hDC, pm, rc, text, color, info->nFont, info->uTextStyle, info->bShowHtml);
}

void NotifyRow(CControlUI* row, const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0) {
  if (row->GetManager() != nullptr) row->GetManager()->SendNotify(row, type, wParam, lParam);
}

// Selection as every row kind keeps it: the owner hears of a change, unless
// only the flag is set, and the row repaints.
bool RowSelect(CControlUI* row, IListOwnerUI* owner, int index, bool& selected, bool bSelect) {
  if (!row->IsEnabled()) return false;
  // Comes before the comparison, so the owner gets this call even when the row is already in the
  // wanted state. The selected argument refers to the row's own field, so the comparison also sees
  // a change made to it during the call.
  if (owner != nullptr) owner->DeselectRow(index, true);
  if (bSelect == selected) return true;
  // Set before the owner is told, so that if the owner calls back into Select with the same value,
  // the comparison above ends that call.
  selected = bSelect;
  if (owner != nullptr) {
    if (bSelect) owner->SelectRow(index, false);
    else owner->DeselectRow(index, false);
  }
  InvalidateRow(row);
  return true;
}

// Makes the same flag change as RowSelect without calling the owner, so an owner can update rows
// from within its own selection code without being entered again. False means the row is disabled;
// an unchanged flag still gives true.
bool RowSetSelectedFlag(CControlUI* row, bool& selected, bool bSelect) {
  if (!row->IsEnabled()) return false;
  if (bSelect == selected) return true;
  selected = bSelect;
  InvalidateRow(row);
  return true;
}

// A row hidden while selected gives up the selection.
void RowDropHiddenSelection(CControlUI* row, IListOwnerUI* owner, bool& selected) {
  // Callers run the base SetVisible first, so IsVisible tells the new state here. The flag is
  // cleared before the owner is called, so the row already reads as unselected if the owner asks.
  if (!row->IsVisible() && selected) {
    selected = false;
    if (owner != nullptr) owner->SelectRow(-1, false);
  }
}

}  // namespace

// ---- Plain element --------------------------------------------------------

CListElementUI::CListElementUI() : m_iIndex(-1), m_bSelected(false), m_uButtonState(0), m_pOwner(nullptr) {}
CListElementUI::~CListElementUI() = default;

const wchar_t* CListElementUI::GetClass() const { return L"ListElementUI"; }

void* CListElementUI::GetInterface(const wchar_t* pstrName) {
  // The cast to the interface type has to come before the conversion to a void pointer. With
  // several base classes the IListItemUI part can lie at another address than the row, and the
  // caller casts straight back to the interface.
  if (_wcsicmp(pstrName, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
  if (_wcsicmp(pstrName, L"ListElement") == 0) return static_cast<CListElementUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

UINT CListElementUI::GetControlFlags() const { return kRowFlags; }

int CListElementUI::GetIndex() const { return m_iIndex; }
void CListElementUI::SetIndex(int iIndex) { m_iIndex = iIndex; }
IListOwnerUI* CListElementUI::GetOwner() { return m_pOwner; }
void CListElementUI::SetOwner(CControlUI* pOwner) { m_pOwner = OwnerOf(pOwner); }
bool CListElementUI::IsSelected() const { return m_bSelected; }
bool CListElementUI::IsExpanded() const { return false; }
bool CListElementUI::Expand(bool) { return false; }
void CListElementUI::InvalidateInParent() { InvalidateRow(this); }

bool CListElementUI::Activate() {
  // When the base refuses, no notification is sent, so listeners hear only of activations that
  // took place.
  if (!CControlUI::Activate()) return false;
  NotifyRow(this, L"itemactivate");
  return true;
}

bool CListElementUI::Select(bool bSelect) { return RowSelect(this, m_pOwner, m_iIndex, m_bSelected, bSelect); }

bool CListElementUI::SetSelectedFlag(bool bSelect) { return RowSetSelectedFlag(this, m_bSelected, bSelect); }

void CListElementUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  RowDropHiddenSelection(this, m_pOwner, m_bSelected);
}

void CListElementUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Clears the hot state too, so a row disabled under the pointer does not stay highlighted. Once
  // enabled again, it turns hot at the next mouse enter.
  if (!IsEnabled()) m_uButtonState = 0;
}

void CListElementUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
    else CControlUI::DoEvent(event);
    return;
  }
  // Double click and Return both activate an enabled row and stop there. On a disabled row the
  // double click is swallowed, while Return travels on to the owner like other keys.
  if (event.Type == UIEVENT_DBLCLICK || (event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN)) {
    if (IsEnabled()) {
      Activate();
      InvalidateInParent();
      return;
    }
    if (event.Type == UIEVENT_DBLCLICK) return;
  }
  if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
  else CControlUI::DoEvent(event);
}

void CListElementUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"selected") == 0) Select(true);
  else CControlUI::SetAttribute(pstrName, pstrValue);
}

// ---- Label element --------------------------------------------------------

CListLabelElementUI::CListLabelElementUI() = default;
CListLabelElementUI::~CListLabelElementUI() = default;

const wchar_t* CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }

void* CListLabelElementUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"ListLabelElement") == 0) return static_cast<CListLabelElementUI*>(this);
  return CListElementUI::GetInterface(pstrName);
}

void CListLabelElementUI::SelectOnPress() {
  // With Ctrl or Shift held, the owner works out the new selection, since a single row cannot know
  // the range or the other selected rows. Without an owner such a press does nothing.
  if (KeyHeld(VK_CONTROL) || KeyHeld(VK_SHIFT)) {
    if (m_pOwner != nullptr) m_pOwner->ExtendSelection(m_iIndex, false);
  } else {
    Select(true);
  }
}

void CListLabelElementUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
    else CListElementUI::DoEvent(event);
    return;
  }
  // A row without an owner has no list settings to read, so its right button does not select.
  const bool rightSelects = m_pOwner != nullptr && m_pOwner->GetListInfo()->bRSelected;
  if (event.Type == UIEVENT_RBUTTONDOWN && rightSelects && IsEnabled()) {
    SelectOnPress();
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled()) {
    // Sent before the selection changes, so a listener still sees the old selection.
    if (IsRichEvent()) NotifyRow(this, L"buttondown");
    SelectOnPress();
    return;
  }
  // Consumed even when the row is disabled; only the notification depends on being enabled.
  if (event.Type == UIEVENT_BUTTONUP) {
    if (IsEnabled()) NotifyRow(this, L"itemclick");
    return;
  }
  if (event.Type == UIEVENT_MOUSEENTER && IsEnabled()) {
    m_uButtonState |= UISTATE_HOT;
    InvalidateInParent();
    if (IsRichEvent()) NotifyRow(this, L"mouseenter");
    return;
  }
  // Tests the hot flag and not IsEnabled. A row that never turned hot, or lost the flag when it
  // was disabled, has nothing to undo and passes the event on.
  if (event.Type == UIEVENT_MOUSELEAVE && (m_uButtonState & UISTATE_HOT) != 0) {
    m_uButtonState &= ~UISTATE_HOT;
    InvalidateInParent();
    if (IsRichEvent()) NotifyRow(this, L"mouseleave");
    return;
  }
  CListElementUI::DoEvent(event);
}

SIZE CListLabelElementUI::EstimateSize(SIZE szAvailable) {
  // A height of zero makes the list body treat the row as adjustable.
  if (m_pOwner == nullptr) return SIZE{0, 0};
  UiListInfo* info = m_pOwner->GetListInfo();
  SIZE cxy = m_cxyFixed;
  // The default height comes from the list's font. With a text height of 16 and paddings of 2
  // above and below, it is 16 + 8 + 2 + 2 = 28. A fixed height takes precedence.
  if (cxy.cy == 0 && m_pManager != nullptr) {
    cxy.cy = m_pManager->GetFontInfo(info->nFont)->tm.tmHeight + 8 + info->rcTextPadding.top + info->rcTextPadding.bottom;
  }
  if (cxy.cx == 0) cxy.cx = szAvailable.cx;
  return cxy;
}

bool CListLabelElementUI::DoPaint(HDC hDC, const RECT&, CControlUI*) {
  // The background has to come first, or it would cover the text.
  DrawRowBackground(hDC, m_rcItem);
  DrawRowText(hDC, m_rcItem);
  return true;
}

void CListLabelElementUI::DrawRowBackground(HDC hDC, const RECT& rcItem) {
  PaintRowBackground(this, hDC, rcItem, m_pOwner, m_iIndex, m_uButtonState, m_bSelected, false);
}

void CListLabelElementUI::DrawRowText(HDC hDC, const RECT& rcItem) {
  PaintRowText(this, hDC, rcItem, m_pOwner, m_uButtonState, m_bSelected);
}

// ---- Text element ---------------------------------------------------------

CListTextElementUI::CListTextElementUI() : m_nLinks(0), m_nHoverLink(-1), m_pOwnerList(nullptr) {}

CListTextElementUI::~CListTextElementUI() {
  // The array stores untyped pointers and frees nothing by type, so the strings created in SetText
  // are deleted here. Slots never given a text are null, which delete accepts.
  for (int i = 0; i < m_aTexts.GetSize(); ++i) delete static_cast<UiString*>(m_aTexts.GetAt(i));
}

const wchar_t* CListTextElementUI::GetClass() const { return L"ListTextElementUI"; }

void* CListTextElementUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"ListTextElement") == 0) return static_cast<CListTextElementUI*>(this);
  return CListLabelElementUI::GetInterface(pstrName);
}

UINT CListTextElementUI::GetControlFlags() const {
  // The cursor flag is added only while the last paint found links, so a row without links, or a
  // disabled one, does not request it.
  return (IsEnabled() && m_nLinks > 0) ? (kRowFlags | UIFLAG_SETCURSOR) : kRowFlags;
}

void CListTextElementUI::SetOwner(CControlUI* pOwner) {
  CListElementUI::SetOwner(pOwner);
  // Keeps a second view of the same owner, because the text callback is reached through IListUI
  // and not through IListOwnerUI. It stays null for an owner that is not a list.
  m_pOwnerList = pOwner ? static_cast<IListUI*>(pOwner->GetInterface(L"IList")) : nullptr;
}

const wchar_t* CListTextElementUI::GetText(int iIndex) const {
  auto* text = static_cast<UiString*>(m_aTexts.GetAt(iIndex));
  // An empty slot gives null, which DrawRowText turns into an empty string. For resource text, the
  // stored string is the key to look up, not the text to show.
  if (text == nullptr) return nullptr;
  if (!IsResourceText()) return text->GetData();
  return UiResourceManager::GetInstance().GetText(*text);
}

void CListTextElementUI::SetText(int iIndex, const wchar_t* pstrText) {
  if (iIndex < 0 || iIndex >= UiListInfo::kMaxColumns) return;
  while (m_aTexts.GetSize() <= iIndex) m_aTexts.Add(nullptr);
  // The array was padded with nulls so that a slot's index equals its column. Setting column 3 on
  // an empty array makes four slots, with 0 to 2 left null. Columns outside 0 to kMaxColumns - 1
  // were turned away above.
  auto* text = static_cast<UiString*>(m_aTexts.GetAt(iIndex));
  if (text == nullptr) {
    m_aTexts.SetAt(iIndex, new UiString(pstrText));
  } else {
    *text = pstrText;
  }
  Invalidate();
}

DWORD CListTextElementUI::GetTextColor(int iIndex) const {
  return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(m_aTextColors.GetAt(iIndex)));
}

void CListTextElementUI::SetTextColor(int iIndex, DWORD dwTextColor) {
  if (iIndex < 0 || iIndex >= UiListInfo::kMaxColumns) return;
  while (m_aTextColors.GetSize() <= iIndex) m_aTextColors.Add(nullptr);
  // The colour is stored in the pointer value itself, so nothing is allocated or freed. The step
  // through UINT_PTR keeps the conversion valid for 32-bit and 64-bit pointers.
  m_aTextColors.SetAt(iIndex, reinterpret_cast<void*>(static_cast<UINT_PTR>(dwTextColor)));
  Invalidate();
}

void CListTextElementUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
    else CListLabelElementUI::DoEvent(event);
    return;
  }
  // Links come first: a button release on a link sends the link notification in place of
  // itemclick.
  if (DoLinkEvent(event)) return;
  CListLabelElementUI::DoEvent(event);
}

bool CListTextElementUI::DoLinkEvent(UiEvent& event) {
  // The first link under the pointer wins. When no link is hit, the function goes on and returns
  // false, so the row's usual handling sets the cursor.
  if (event.Type == UIEVENT_SETCURSOR) {
    for (int i = 0; i < m_nLinks; ++i) {
      if (::PtInRect(&m_rcLinks[i], event.ptMouse)) {
        ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(kHandCursor)));
        return true;
      }
    }
  }
  if (event.Type == UIEVENT_BUTTONUP && IsEnabled()) {
    for (int i = 0; i < m_nLinks; ++i) {
      if (::PtInRect(&m_rcLinks[i], event.ptMouse)) {
        // wParam carries the link's index within the row, counted across columns in drawing order.
        NotifyRow(this, L"link", static_cast<WPARAM>(i), 0);
        return true;
      }
    }
  }
  // Hover tracking returns false at the end, so the label row still sees mouse moves and leaves.
  // Without that, its hot state would stick.
  if (m_nLinks > 0 && event.Type == UIEVENT_MOUSEMOVE) {
    int hover = -1;
    for (int i = 0; i < m_nLinks; ++i) {
      if (::PtInRect(&m_rcLinks[i], event.ptMouse)) {
        hover = i;
        break;
      }
    }
    // Repaints only when the hovered link changes, not on each mouse move.
    if (hover != m_nHoverLink) {
      m_nHoverLink = hover;
      InvalidateInParent();
    }
  }
  if (m_nLinks > 0 && event.Type == UIEVENT_MOUSELEAVE && m_nHoverLink != -1) {
    m_nHoverLink = -1;
    InvalidateInParent();
  }
  return false;
}

SIZE CListTextElementUI::EstimateSize(SIZE) {
  // The width is left at the fixed value, possibly 0, since the list body widens the row to the
  // columns or the available width. Only the height gets a default from the font.
  SIZE cxy = m_cxyFixed;
  if (cxy.cy == 0 && m_pOwner != nullptr && m_pManager != nullptr) {
    UiListInfo* info = m_pOwner->GetListInfo();
    cxy.cy = m_pManager->GetFontInfo(info->nFont)->tm.tmHeight + 8 + info->rcTextPadding.top + info->rcTextPadding.bottom;
  }
  return cxy;
}

void CListTextElementUI::DrawRowText(HDC hDC, const RECT& rcItem) {
  if (m_pOwner == nullptr) return;
  UiListInfo* info = m_pOwner->GetListInfo();
  IListCallbackUI* callback = m_pOwnerList ? m_pOwnerList->GetTextCallback() : nullptr;
  // The link arrays are refilled from the start on each paint and shared by the columns, so
  // m_nLinks doubles as the next free slot.
  m_nLinks = 0;
  int freeLinks = kMaxLinks;
  for (int i = 0; i < info->nColumns; ++i) {
    RECT rc{info->rcColumn[i].left + info->rcTextPadding.left, rcItem.top + info->rcTextPadding.top,
            info->rcColumn[i].right - info->rcTextPadding.right, rcItem.bottom - info->rcTextPadding.bottom};
    const wchar_t* text = nullptr;
    DWORD color = 0;
    // A callback supplies both text and colour, so the texts and colours stored in the row are not
    // used while one is set.
    if (callback != nullptr) {
      text = callback->GetCellText(this, m_iIndex, i);
      // State codes for the callback are 0 normal, 1 hot, 2 selected and 3 disabled, with the same
      // order of precedence as in RowTextColor.
      int state = !IsEnabled() ? 3 : (m_bSelected ? 2 : ((m_uButtonState & UISTATE_HOT) != 0 ? 1 : 0));
      color = callback->GetCellTextColor(this, m_iIndex, i, state);
    } else {
      text = GetText(i);
      // The list's colour serves as normal only while the row's colour array is empty; after that,
      // each column reads its own slot.
      DWORD normal = m_aTextColors.IsEmpty() ? info->dwTextColor : GetTextColor(i);
      color = RowTextColor(info, normal, m_uButtonState, m_bSelected, IsEnabled());
    }
    if (text == nullptr) text = L"";
    if (info->bShowHtml) {
      // Passed in as the number of free slots and read back as the number of links found. If
      // column 0 finds two, column 1 writes from slot 2 with kMaxLinks - 2 free. With no room
      // left, null arrays are passed and the count is ignored, so m_nLinks cannot pass kMaxLinks.
      int found = freeLinks;
      bool room = freeLinks > 0;
      UiRenderEngine::DrawHtmlText(hDC, m_pManager, rc, text, color, room ? &m_rcLinks[m_nLinks] : nullptr,
                                   room ? &m_sLinks[m_nLinks] : nullptr, found, info->nFont, info->uTextStyle);
      if (!room) found = 0;
      m_nLinks += found;
      freeLinks = kMaxLinks - m_nLinks;
    } else {
      UiRenderEngine::DrawText(hDC, m_pManager, rc, text, color, info->nFont, info->uTextStyle);
    }
  }
  // Clears the slots this paint did not fill, so no link areas or targets remain from earlier
  // contents.
  for (int i = m_nLinks; i < kMaxLinks; ++i) {
    m_rcLinks[i] = UiRect();
    m_sLinks[i].Empty();
  }
}

// ---- Container element ----------------------------------------------------

CListContainerElementUI::CListContainerElementUI()
    : m_iIndex(-1), m_bSelected(false), m_uButtonState(0), m_pOwner(nullptr) {}
CListContainerElementUI::~CListContainerElementUI() = default;

const wchar_t* CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }

void* CListContainerElementUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
  if (_wcsicmp(pstrName, L"ListContainerElement") == 0) return static_cast<CListContainerElementUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

UINT CListContainerElementUI::GetControlFlags() const { return kRowFlags; }

int CListContainerElementUI::GetIndex() const { return m_iIndex; }
void CListContainerElementUI::SetIndex(int iIndex) { m_iIndex = iIndex; }
IListOwnerUI* CListContainerElementUI::GetOwner() { return m_pOwner; }
void CListContainerElementUI::SetOwner(CControlUI* pOwner) { m_pOwner = OwnerOf(pOwner); }
bool CListContainerElementUI::IsSelected() const { return m_bSelected; }
bool CListContainerElementUI::IsExpanded() const { return false; }
bool CListContainerElementUI::Expand(bool) { return false; }
void CListContainerElementUI::InvalidateInParent() { InvalidateRow(this); }

bool CListContainerElementUI::Activate() {
  if (!CControlUI::Activate()) return false;
  NotifyRow(this, L"itemactivate");
  return true;
}

bool CListContainerElementUI::Select(bool bSelect) { return RowSelect(this, m_pOwner, m_iIndex, m_bSelected, bSelect); }

bool CListContainerElementUI::SetSelectedFlag(bool bSelect) { return RowSetSelectedFlag(this, m_bSelected, bSelect); }

void CListContainerElementUI::SetVisible(bool bVisible) {
  CHorizontalLayoutUI::SetVisible(bVisible);
  // Has to follow the base call, because the helper reads the new visibility.
  RowDropHiddenSelection(this, m_pOwner, m_bSelected);
}

void CListContainerElementUI::SetEnabled(bool bEnable) {
  CHorizontalLayoutUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}

void CListContainerElementUI::SelectOnPress() {
  if (KeyHeld(VK_CONTROL) || KeyHeld(VK_SHIFT)) {
    if (m_pOwner != nullptr) m_pOwner->ExtendSelection(m_iIndex, false);
  } else {
    Select(true);
  }
}

void CListContainerElementUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
    else CControlUI::DoEvent(event);
    return;
  }
  // A return means the event is consumed here; a break lets it reach the owner below, or
  // CControlUI when there is none.
  switch (event.Type) {
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        Activate();
        InvalidateInParent();
      }
      return;
    case UIEVENT_KEYDOWN:
      if (event.chKey == VK_RETURN && IsEnabled()) {
        Activate();
        InvalidateInParent();
        return;
      }
      break;
    case UIEVENT_RBUTTONDOWN:
      if (IsEnabled() && m_pOwner != nullptr && m_pOwner->GetListInfo()->bRSelected) {
        SelectOnPress();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        if (IsRichEvent()) NotifyRow(this, L"buttondown");
        SelectOnPress();
        return;
      }
      break;
    // A release on a disabled row is consumed without a notification, as in the label row.
    case UIEVENT_BUTTONUP:
      if (IsEnabled()) NotifyRow(this, L"itemclick");
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_HOT;
        InvalidateInParent();
        if (IsRichEvent()) NotifyRow(this, L"mouseenter");
        return;
      }
      break;
    case UIEVENT_MOUSELEAVE:
      if ((m_uButtonState & UISTATE_HOT) != 0) {
        m_uButtonState &= ~UISTATE_HOT;
        InvalidateInParent();
        if (IsRichEvent()) NotifyRow(this, L"mouseleave");
        return;
      }
      break;
    // Timers are reported from the row itself, with both parameters passed through unchanged, and
    // do not reach the owner.
    case UIEVENT_TIMER:
      NotifyRow(this, L"timer", event.wParam, event.lParam);
      return;
    case UIEVENT_CONTEXTMENU:
      if (IsContextMenuUsed()) {
        NotifyRow(this, L"menu", event.wParam, event.lParam);
        return;
      }
      break;
    default:
      break;
  }
  if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
  else CControlUI::DoEvent(event);
}

void CListContainerElementUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"selected") == 0) Select(true);
  else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CListContainerElementUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The list type decides how the row is placed, so without an owner neither the row nor its
  // children get a position.
  if (m_pOwner == nullptr) return;
  const UINT type = m_pOwner->GetListType();
  if (type == 0) {
    // A fixed width narrower than the body makes the row a tile: rows
    // stacked at equal heights are folded into n columns.
    int w = GetFixedWidth();
    if (w > 0) {
      int n = (rc.right - rc.left) / w;
      if (n >= 1) {
        int k = m_iIndex;
        int h = rc.bottom - rc.top;
        // The body stacked row k at k * h, and the tile belongs on line k / n, so the difference
        // is taken off the top. With w = 100, h = 20, n = 3 and k = 5, the row moves 200 right,
        // and its top goes from 100 to 100 - (5 - 1) * 20 = 20, the second line. This relies on
        // equal heights, no padding between rows and indexes that match the stacking order.
        rc.left = rc.left + w * (k % n);
        rc.right = rc.left + w;
        rc.top = rc.top - (k - k / n) * h;
        rc.bottom = rc.top + h;
      }
    }
  }
  // The horizontal layout runs first and gives the children their vertical extent; the loop below
  // then replaces only their left and right edges.
  CHorizontalLayoutUI::SetPos(rc, bNeedInvalidate);
  if (type != 0 && type != 2) return;
  auto* list = dynamic_cast<CListUI*>(m_pOwner);
  if (list == nullptr) return;
  CListHeaderUI* header = list->GetHeader();
  // With a hidden header the children keep the places the horizontal layout gave them.
  if (header == nullptr || !header->IsVisible()) return;
  for (int i = 0; i < m_items.GetSize(); ++i) {
    CControlUI* headerItem = header->GetItemAt(i);
    // Child i belongs to header item i. Children beyond the last header item keep their layout
    // position.
    if (headerItem == nullptr) break;
    RECT rcHeader = headerItem->GetPos();
    // A header item with both edges at 0 has no usable column yet, and following it would squeeze
    // the child to zero width.
    if (rcHeader.left == 0 && rcHeader.right == 0) continue;
    auto* child = static_cast<CControlUI*>(m_items.GetAt(i));
    RECT rcChild = child->GetPos();
    rcChild.left = rcHeader.left;
    rcChild.right = rcHeader.right;
    child->SetPos(rcChild, true);
  }
}

bool CListContainerElementUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  // Painted before the base call, which draws the children, so they appear on top of the row
  // background.
  DrawRowBackground(hDC, m_rcItem);
  return CHorizontalLayoutUI::DoPaint(hDC, rcPaint, pStopControl);
}

void CListContainerElementUI::DrawRowBackground(HDC hDC, const RECT& rcItem) {
  // The last argument selects the container branch of the shared painter, the one that also draws
  // the fore images.
  PaintRowBackground(this, hDC, rcItem, m_pOwner, m_iIndex, m_uButtonState, m_bSelected, true);
}

void CListContainerElementUI::DrawRowText(HDC hDC, const RECT& rcItem) {
  PaintRowText(this, hDC, rcItem, m_pOwner, m_uButtonState, m_bSelected);
}

}  // namespace Tesva
