/*
 * Runs popup menus as a chain of windows joined by one shared observer. A root CMenuWnd builds its
 * controls from a skin; entering an item that has sub-items opens a further CMenuWnd, which shows
 * those items while they still belong to the item. A click toggles the check state, posts a record
 * to the main window and then broadcasts the closing of the chain. Borrowed items must go back to
 * their owner before a sub-menu's window object is deleted, and much of the teardown code keeps
 * that order.
 */
#include "tesva/control/menu.h"

#include <algorithm>
#include <cwchar>
#include <new>

#include "tesva/control/list_header.h"
#include "tesva/control/scroll_bar.h"
#include "tesva/core/dialog_builder.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {

// A separator is this high unless the skin gives another height; the
// items' default height does not count as given.
constexpr int kLineHeight = 6;
// Also the least width an item reports, as EstimateSize raises narrower results to it.
constexpr int kDefaultItemWidth = 150;
constexpr int kDefaultItemHeight = 30;

// Doubles as the type test of this code: null for a null control and for any control that is not a
// menu item.
CMenuElementUI* ItemOf(CControlUI* pControl) {
  return pControl != nullptr ? static_cast<CMenuElementUI*>(pControl->GetInterface(L"MenuElement")) : nullptr;
}

// Copies at most cch - 1 characters and always terminates, which wcsncpy does not do when it cuts.
// A null source gives an empty string; cch counts characters and must be at least 1.
void CopyCut(wchar_t* dest, size_t cch, const wchar_t* src) {
  wcsncpy(dest, src != nullptr ? src : L"", cch - 1);
  dest[cch - 1] = L'\0';
}

// The key of the map equal to the name without regard to case, if any.
bool HasKeyNoCase(const UiStringPtrMap& map, const wchar_t* name) {
  for (int i = 0; i < map.GetSize(); ++i) {
    const wchar_t* key = map.GetKeyAt(i);
    if (key != nullptr && _wcsicmp(key, name) == 0) return true;
  }
  return false;
}

// A visitor rather than a search: it returns null for each control, so that none counts as found
// and the walk covers the whole subtree.
CControlUI* CALLBACK ForgetInManager(CControlUI* pThis, LPVOID pData) {
  static_cast<CPaintManagerUI*>(pData)->ReapObjects(pThis);
  return nullptr;
}

bool IsMenuWindow(HWND hWnd) {
  if (hWnd == nullptr) return false;
  const UiPtrArray& receivers = GetMenuObserver().GetReceivers();
  for (int i = 0; i < receivers.GetSize(); ++i) {
    // The list stores void pointers made from the base type, so they must be cast back to that
    // type first. The dynamic_cast then leaves out receivers that are not menu windows.
    auto* pWnd = dynamic_cast<CMenuWnd*>(static_cast<MenuMenuReceiverImplBase*>(receivers.GetAt(i)));
    if (pWnd != nullptr && pWnd->GetHWND() == hWnd) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Observer and receivers

MenuObserverImpl::MenuObserverImpl() : m_pMainManager(nullptr), m_pMenuCheckInfo(nullptr) {}
MenuObserverImpl::~MenuObserverImpl() = default;

// Links both sides: the receiver remembers the observer, so that its RemoveObserver can undo this
// entry later.
void MenuObserverImpl::AddReceiver(MenuMenuReceiverImplBase* receiver) {
  if (receiver == nullptr) return;
  m_receivers.Add(receiver);
  receiver->AddObserver(this);
}

void MenuObserverImpl::RemoveReceiver(MenuMenuReceiverImplBase* receiver) {
  if (receiver == nullptr) return;
  int i = m_receivers.Find(receiver);
  // An unknown receiver is ignored, so removing one twice neither fails nor clears the shared
  // pointers.
  if (i < 0) return;
  m_receivers.RemoveAt(i);
  // With the last menu gone the application may free its window and its
  // check map: the next root menu brings its own.
  if (m_receivers.IsEmpty()) {
    m_pMainManager = nullptr;
    m_pMenuCheckInfo = nullptr;
  }
}

BOOL MenuObserverImpl::Broadcast(MenuBroadcastParam param) {
  // Newest first: sub-menus close before the menus they came from.
  for (int i = m_receivers.GetSize() - 1; i >= 0; --i) {
    // A receiver may leave the list while it handles the message. If the list shrinks from 3
    // entries to 1 during i = 2, index 1 is skipped here and the loop goes on with 0.
    if (i >= m_receivers.GetSize()) continue;
    auto* receiver = static_cast<MenuMenuReceiverImplBase*>(m_receivers.GetAt(i));
    if (receiver != nullptr) receiver->Receive(param);
  }
  return TRUE;
}

void MenuObserverImpl::SetManager(CPaintManagerUI* pManager) {
  // Null leaves the present manager in place; the pointer is cleared when the last receiver goes.
  if (pManager != nullptr) m_pMainManager = pManager;
}
CPaintManagerUI* MenuObserverImpl::GetManager() const { return m_pMainManager; }
void MenuObserverImpl::SetMenuCheckInfo(UiStringPtrMap* pInfo) {
  if (pInfo != nullptr) m_pMenuCheckInfo = pInfo;
}
UiStringPtrMap* MenuObserverImpl::GetMenuCheckInfo() const { return m_pMenuCheckInfo; }

MenuReceiverImpl::MenuReceiverImpl() = default;
MenuReceiverImpl::~MenuReceiverImpl() = default;

void MenuReceiverImpl::AddObserver(MenuMenuObserverImplBase* observer) {
  if (observer != nullptr) m_observers.Add(observer);
}

// RemoveReceiver does not change m_observers, so the list can be walked while the links are cut.
// Emptying it afterwards makes a second call do nothing, which matters because a window calls this
// from both OnFinalMessage and its destructor.
void MenuReceiverImpl::RemoveObserver() {
  for (int i = 0; i < m_observers.GetSize(); ++i) {
    auto* observer = static_cast<MenuMenuObserverImplBase*>(m_observers.GetAt(i));
    if (observer != nullptr) observer->RemoveReceiver(this);
  }
  m_observers.Empty();
}

BOOL MenuReceiverImpl::Receive(MenuBroadcastParam) { return 0; }

// One observer serves all menus, so they share one main manager and one check map. It is created
// on first use.
MenuObserverImpl& GetMenuObserver() {
  static MenuObserverImpl observer;
  return observer;
}

// ---------------------------------------------------------------------------
// CMenuUI

CMenuUI::CMenuUI() : m_pWindow(nullptr) {
  // A menu is a list without columns, so the header is hidden.
  if (GetHeader() != nullptr) GetHeader()->SetVisible(false);
}

CMenuUI::~CMenuUI() = default;

const wchar_t* CMenuUI::GetClass() const { return L"MenuUI"; }

void* CMenuUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"Menu") == 0) return static_cast<CMenuUI*>(this);
  return CListUI::GetInterface(pstrName);
}

UINT CMenuUI::GetListType() { return 3; }

void CMenuUI::DoEvent(UiEvent& event) { CListUI::DoEvent(event); }

void CMenuUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) { CListUI::SetAttribute(pstrName, pstrValue); }

int CMenuUI::GetItemIndex(CControlUI* pControl) const {
  // Controls that are not menu items have no index here, even if they sit in the list.
  if (ItemOf(pControl) == nullptr) return -1;
  return CListUI::GetItemIndex(pControl);
}

bool CMenuUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  if (ItemOf(pControl) == nullptr) return false;
  return CListUI::SetItemIndex(pControl, iIndex);
}

// Accepts menu items and nothing else. For a rejected control it returns false and does not take
// the control over.
bool CMenuUI::Add(CControlUI* pControl) {
  CMenuElementUI* pItem = ItemOf(pControl);
  if (pItem == nullptr) return false;
  // Sub-menu items never show inside their parent menu.
  for (int i = 0; i < pItem->GetCount(); ++i) {
    // EnterItem makes these items visible again just before their own window opens.
    if (ItemOf(pItem->GetItemAt(i)) != nullptr) pItem->GetItemAt(i)->SetInternalVisible(false);
  }
  return CListUI::Add(pControl);
}

bool CMenuUI::AddAt(CControlUI* pControl, int iIndex) {
  CMenuElementUI* pItem = ItemOf(pControl);
  if (pItem == nullptr) return false;
  for (int i = 0; i < pItem->GetCount(); ++i) {
    if (ItemOf(pItem->GetItemAt(i)) != nullptr) pItem->GetItemAt(i)->SetInternalVisible(false);
  }
  return CListUI::AddAt(pControl, iIndex);
}

bool CMenuUI::Remove(CControlUI* pControl) {
  if (ItemOf(pControl) == nullptr) return false;
  return CListUI::Remove(pControl);
}

// The menu is as wide as its widest visible row and as high as all visible rows together.
// Measuring has a side effect: it also writes the common width into the rows.
SIZE CMenuUI::EstimateSize(SIZE szAvailable) {
  int cxFixed = 0;
  int cyFixed = 0;
  for (int it = 0; it < GetCount(); ++it) {
    CControlUI* pControl = GetItemAt(it);
    if (!pControl->IsVisible()) continue;
    SIZE sz = pControl->EstimateSize(szAvailable);
    cyFixed += sz.cy;
    cxFixed = std::max(cxFixed, static_cast<int>(sz.cx));
  }
  // Every row gets the menu's width, so the rows line up after scaling.
  int nScale = m_pManager != nullptr ? m_pManager->GetDPIObj()->GetScale() : 100;
  for (int it = 0; it < GetCount(); ++it) {
    CControlUI* pControl = GetItemAt(it);
    if (!pControl->IsVisible()) continue;
    // The fixed width is stored at 100 %, so the measured pixels are scaled back: 300 pixels at
    // 150 % are stored as 200.
    pControl->SetFixedWidth(::MulDiv(cxFixed, 100, nScale));
  }
  return SIZE{cxFixed, cyFixed};
}

// ---------------------------------------------------------------------------
// CMenuElementUI

CMenuElementUI::CMenuElementUI()
    : m_pWindow(nullptr),
      m_bDrawLine(false),
      m_dwLineColor(0xFFBCBFC4),
      m_rcLinePadding(29, 0, 7, 0),
      m_szIconSize(16, 16),
      m_bCheckItem(false),
      m_bShowExpandIcon(false) {
  m_cxyFixed.cx = kDefaultItemWidth;
  m_cxyFixed.cy = kDefaultItemHeight;
  m_bMouseChildEnabled = true;
}

// An item can die while its sub-menu is open, and the window must then let go of the items first.
CMenuElementUI::~CMenuElementUI() {
  // The open sub-menu shows the items this element is about to delete.
  if (m_pWindow != nullptr) {
    CMenuWnd* window = m_pWindow;
    // Cleared before the call, so nothing that runs during the detaching reaches the window
    // through this item again.
    m_pWindow = nullptr;
    window->DetachOwner();
  }
}

const wchar_t* CMenuElementUI::GetClass() const { return L"MenuElementUI"; }

void* CMenuElementUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"MenuElement") == 0) return static_cast<CMenuElementUI*>(this);
  return CListContainerElementUI::GetInterface(pstrName);
}

bool CMenuElementUI::Remove(CControlUI* pControl) {
  // An open sub-menu must drop the item before the base class removes it, or its window would go
  // on using it. The Find check keeps a foreign control from being handed to this item's manager.
  if (m_pWindow != nullptr && m_items.Find(pControl) >= 0 && ItemOf(pControl) != nullptr) m_pWindow->ForgetItem(pControl);
  return CListContainerElementUI::Remove(pControl);
}

void CMenuElementUI::RemoveAll() {
  // Same rule as in Remove, applied to each sub-item before the base class empties the list.
  if (m_pWindow != nullptr) {
    for (int i = 0; i < m_items.GetSize(); ++i) {
      auto* pControl = static_cast<CControlUI*>(m_items.GetAt(i));
      if (ItemOf(pControl) != nullptr) m_pWindow->ForgetItem(pControl);
    }
  }
  CListContainerElementUI::RemoveAll();
}

// Children may also be plain controls that make up the row itself; just the menu items among them
// count as a sub-menu.
bool CMenuElementUI::HasSubItems() const {
  for (int i = 0; i < m_items.GetSize(); ++i) {
    if (ItemOf(static_cast<CControlUI*>(m_items.GetAt(i))) != nullptr) return true;
  }
  return false;
}

RECT CMenuElementUI::GetLinePadding() const { return ScaleRectValue(m_rcLinePadding); }
SIZE CMenuElementUI::GetIconSize() const { return ScaleSizeValue(m_szIconSize); }

// Turns the item into a separator that takes no input. A height of 30 or 0 counts as not given and
// becomes 6, while a height of 10 stays. A height set after this call replaces the result.
void CMenuElementUI::SetLineType() {
  m_bDrawLine = true;
  if (m_cxyFixed.cy == 0 || m_cxyFixed.cy == kDefaultItemHeight) SetFixedHeight(kLineHeight);
  SetMouseChildEnabled(false);
  SetMouseEnabled(false);
  SetEnabled(false);
}

// The state lives in the check map under the item's name, not in the item, so it outlasts the
// menu. Without a name or a map an item counts as unchecked.
bool CMenuElementUI::GetChecked() const {
  if (m_sName.IsEmpty()) return false;
  UiStringPtrMap* mCheckInfos = GetMenuObserver().GetMenuCheckInfo();
  if (mCheckInfos == nullptr) return false;
  auto* pItemInfo = static_cast<MenuItemCheckInfo*>(mCheckInfos->Find(m_sName));
  return pItemInfo != nullptr && pItemInfo->bChecked;
}

// Creates the record on the first call for a name and updates it afterwards. An item without a
// name cannot keep a state, so the call has no effect.
void CMenuElementUI::SetChecked(bool bCheck) {
  if (m_sName.IsEmpty()) return;
  UiStringPtrMap* mCheckInfos = GetMenuObserver().GetMenuCheckInfo();
  if (mCheckInfos == nullptr) return;
  auto* pItemInfo = static_cast<MenuItemCheckInfo*>(mCheckInfos->Find(m_sName));
  if (pItemInfo == nullptr) {
    // The application owns the map and its records.
    pItemInfo = new (std::nothrow) MenuItemCheckInfo{};
    if (pItemInfo == nullptr) return;
    CopyCut(pItemInfo->szName, 256, m_sName);
    pItemInfo->bChecked = bCheck;
    mCheckInfos->Insert(m_sName, pItemInfo);
  } else {
    pItemInfo->bChecked = bCheck;
  }
}

void CMenuElementUI::CreateMenuWnd() {
  // One sub-menu per item; the pointer is cleared when the window goes.
  if (m_pWindow != nullptr) return;
  m_pWindow = new (std::nothrow) CMenuWnd();
  if (m_pWindow == nullptr) return;
  if (m_pManager != nullptr) {
    // Closes the sub-menus already open below this window. It has to come before Init: the new
    // window has this one as its parent and would otherwise receive the broadcast and close as
    // well.
    GetMenuObserver().Broadcast(MenuBroadcastParam{MenuBroadcastParam::kCloseChildrenOf, m_pManager->GetPaintWindow()});
  }
  // The zero point is not used for placing, since ResizeSubMenu works from the owner item's
  // position. Manager and check map stay null because the root menu has set them.
  m_pWindow->Init(this, L"", POINT{0, 0}, nullptr, nullptr, CMenuWnd::kAlignLeft | CMenuWnd::kAlignTop);
}

// Selects the row and brings the chain of windows in line with it: an item with sub-items opens
// its window, any other item closes the sub-menus still open below this window.
void CMenuElementUI::EnterItem() {
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* pItem = GetItemAt(i);
    if (ItemOf(pItem) == nullptr) continue;
    // CMenuUI::Add and GiveItemsBack hide the sub-items, so they must be shown again before the
    // new window measures them.
    pItem->SetVisible(true);
    pItem->SetInternalVisible(true);
  }
  if (HasSubItems()) {
    if (m_pOwner != nullptr) m_pOwner->SelectRow(GetIndex(), true);
    CreateMenuWnd();
  } else {
    if (m_pManager != nullptr) {
      GetMenuObserver().Broadcast(MenuBroadcastParam{MenuBroadcastParam::kCloseChildrenOf, m_pManager->GetPaintWindow()});
    }
    if (m_pOwner != nullptr) m_pOwner->SelectRow(GetIndex(), true);
  }
}

void CMenuElementUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_MOUSEENTER) {
    CListContainerElementUI::DoEvent(event);
    // The sub-menu is already open, for instance when the pointer comes back from it; opening it
    // again would make it flicker.
    if (m_pWindow != nullptr) return;
    EnterItem();
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    // An item with sub-items stays selected while the pointer moves over into its sub-menu.
    if (!HasSubItems() && m_pOwner != nullptr) m_pOwner->SelectRow(-1, true);
    CListContainerElementUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP) {
    // A release on a disabled item ends here, so the menu stays open.
    if (!IsEnabled()) return;
    CListContainerElementUI::DoEvent(event);
    // A click on an item whose sub-menu is open neither toggles it nor closes the menu.
    if (m_pWindow != nullptr) return;
    for (int i = 0; i < GetCount(); ++i) {
      CControlUI* pItem = GetItemAt(i);
      if (ItemOf(pItem) == nullptr) continue;
      pItem->SetVisible(true);
      pItem->SetInternalVisible(true);
    }
    if (HasSubItems()) {
      CreateMenuWnd();
      return;
    }
    // Toggled before the record is filled, so bChecked below reports the new state.
    SetChecked(!GetChecked());
    if (m_pManager == nullptr) return;
    HWND hPaintWnd = m_pManager->GetPaintWindow();
    CMenuUI* pRootMenu = m_pManager->GetRoot() != nullptr
                             ? static_cast<CMenuUI*>(m_pManager->GetRoot()->GetInterface(L"Menu"))
                             : nullptr;
    CPaintManagerUI* pMain = GetMenuObserver().GetManager();
    // Close posts its message, so a second click can arrive before the window is gone. The
    // IsClosing test keeps that click from posting a second command.
    if (::IsWindow(hPaintWnd) && pRootMenu != nullptr && pRootMenu->m_pWindow != nullptr &&
        !pRootMenu->m_pWindow->IsClosing() && pMain != nullptr) {
      // The texts are copied into the record because the message is handled later, when the menu
      // may already be closed. Longer texts are cut to the buffers.
      auto* pRecord = new (std::nothrow) MenuCommandRecord{};
      if (pRecord != nullptr) {
        CopyCut(pRecord->szName, 256, GetName());
        CopyCut(pRecord->szUserData, 1024, GetUserData());
        CopyCut(pRecord->szText, 1024, GetText());
        pRecord->bChecked = GetChecked() ? TRUE : FALSE;
        // After a successful post the record belongs to the receiver of WM_MENUCLICK, which has to
        // delete it. If the post fails, nobody else knows the record, so it is deleted here.
        if (!::PostMessageW(pMain->GetPaintWindow(), WM_MENUCLICK, reinterpret_cast<WPARAM>(pRecord),
                            reinterpret_cast<LPARAM>(this))) {
          delete pRecord;
        }
      }
    }
    // The windows post WM_CLOSE to themselves, so this item still exists when the broadcast
    // returns.
    GetMenuObserver().Broadcast(MenuBroadcastParam{MenuBroadcastParam::kCloseAll, hPaintWnd});
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RIGHT) {
    // The right arrow acts like entering the item with the mouse, unless the sub-menu is already
    // open.
    if (m_pWindow != nullptr) return;
    EnterItem();
    return;
  }
  CListContainerElementUI::DoEvent(event);
}

void CMenuElementUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"icon") == 0) {
    SetIcon(pstrValue);
  } else if (_wcsicmp(pstrName, L"iconsize") == 0) {
    wchar_t* pstr = nullptr;
    LONG cx = wcstol(pstrValue, &pstr, 10);
    // One separator character of any kind is skipped: "24,16" gives 24 by 16, while "24" alone
    // gives a height of 0.
    LONG cy = (pstr != nullptr && *pstr != L'\0') ? wcstol(pstr + 1, &pstr, 10) : 0;
    SetIconSize(cx, cy);
  } else if (_wcsicmp(pstrName, L"checkitem") == 0) {
    // The exact word "true", in any case, switches this on; every other value switches it off.
    SetCheckItem(_wcsicmp(pstrValue, L"true") == 0);
  } else if (_wcsicmp(pstrName, L"ischeck") == 0) {
    // The state is filed under the item's name, so the name attribute has to be applied before
    // this one.
    UiStringPtrMap* mCheckInfos = GetMenuObserver().GetMenuCheckInfo();
    // A state already recorded survives rebuilding the menu from its skin.
    if (mCheckInfos != nullptr && !HasKeyNoCase(*mCheckInfos, m_sName)) SetChecked(_wcsicmp(pstrValue, L"true") == 0);
  } else if (_wcsicmp(pstrName, L"linetype") == 0) {
    if (_wcsicmp(pstrValue, L"true") == 0) SetLineType();
  } else if (_wcsicmp(pstrName, L"expland") == 0) {
    SetShowExpandIcon(_wcsicmp(pstrValue, L"true") == 0);
  } else if (_wcsicmp(pstrName, L"linecolor") == 0) {
    SetLineColor(ParseColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"linepadding") == 0) {
    SetLinePadding(ParseRect(pstrValue));
  } else if (_wcsicmp(pstrName, L"height") == 0) {
    SetFixedHeight(_wtoi(pstrValue));
  } else {
    CListContainerElementUI::SetAttribute(pstrName, pstrValue);
  }
}

// Stacks the visible children; if they give no height, the row is measured as text instead. A
// fixed height overrides either result, and the stored width is a lower limit. A new item has a
// fixed height of 30, so the measured height counts when the height has been set to 0.
SIZE CMenuElementUI::EstimateSize(SIZE szAvailable) {
  SIZE cXY{0, 0};
  for (int it = 0; it < GetCount(); ++it) {
    CControlUI* pControl = GetItemAt(it);
    if (!pControl->IsVisible()) continue;
    SIZE sz = pControl->EstimateSize(szAvailable);
    cXY.cy += sz.cy;
    cXY.cx = std::max(cXY.cx, sz.cx);
  }
  if (cXY.cy == 0 && m_pOwner != nullptr && m_pManager != nullptr) {
    UiListInfo* pInfo = m_pOwner->GetListInfo();
    UINT iTextStyle = pInfo->uTextStyle;
    // The text is measured as it would wrap, so the single-line flag and the alignment flags that
    // go with it are removed.
    iTextStyle &= ~(DT_SINGLELINE | DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM);
    // 9999 is just more height than a row needs; DT_CALCRECT replaces the bottom edge with the
    // real one.
    RECT rcText{0, 0, std::max(static_cast<int>(szAvailable.cx), static_cast<int>(m_cxyFixed.cx)), 9999};
    UiRect rcTextPadding = m_pManager->GetDPIObj()->GetScaledRect(pInfo->rcTextPadding);
    rcText.left += rcTextPadding.left;
    rcText.right -= rcTextPadding.right;
    UiString sText = GetText();
    UiRenderEngine::DrawTextOrHtml(m_pManager->GetPaintDC(), m_pManager, rcText, sText, pInfo->dwTextColor,
                                   pInfo->nFont, DT_CALCRECT | iTextStyle, pInfo->bShowHtml);
    // The padding was taken off before measuring so that the text wraps at the right width, and is
    // now added back.
    cXY.cx = rcText.right - rcText.left + rcTextPadding.left + rcTextPadding.right;
    cXY.cy = rcText.bottom - rcText.top + rcTextPadding.top + rcTextPadding.bottom;
  }
  if (GetFixedHeight() != 0) cXY.cy = GetFixedHeight();
  if (cXY.cx < m_cxyFixed.cx) cXY.cx = m_cxyFixed.cx;
  return cXY;
}

void CMenuElementUI::DrawRowText(HDC hDC, const RECT& rcItem) {
  UiString sText = GetText();
  if (sText.IsEmpty() || m_pOwner == nullptr || m_pManager == nullptr) return;
  UiListInfo* pInfo = m_pOwner->GetListInfo();
  DWORD iTextColor = pInfo->dwTextColor;
  // Later tests override earlier ones: disabled wins over selected, and selected over hot.
  if ((m_uButtonState & UISTATE_HOT) != 0) iTextColor = pInfo->dwHotTextColor;
  if (IsSelected()) iTextColor = pInfo->dwSelectedTextColor;
  if (!IsEnabled()) iTextColor = pInfo->dwDisabledTextColor;
  RECT rcText = rcItem;
  UiRect rcTextPadding = m_pManager->GetDPIObj()->GetScaledRect(pInfo->rcTextPadding);
  DeflateRect(rcText, rcTextPadding);
  UiRenderEngine::DrawTextOrHtml(hDC, m_pManager, rcText, sText, iTextColor, pInfo->nFont,
                                 DT_SINGLELINE | pInfo->uTextStyle, pInfo->bShowHtml);
}

void CMenuElementUI::DrawItemIcon(HDC hDC, const RECT&) {
  // On a check item the icon is the check mark, so it is left out while the item is unchecked.
  if (m_strIcon.IsEmpty() || (m_bCheckItem && !GetChecked()) || m_pOwner == nullptr || m_pManager == nullptr) return;
  SIZE szIcon = GetIconSize();
  UiRect rcTextPadding = m_pManager->GetDPIObj()->GetScaledRect(m_pOwner->GetListInfo()->rcTextPadding);
  int h = GetFixedHeight();
  RECT rcDest;
  // The icon is centred in the left text padding. With a padding of 28, a row height of 30 and a
  // 16 by 16 icon, the corner is at 6, 7, relative to the item.
  rcDest.left = (rcTextPadding.left - szIcon.cx) / 2;
  rcDest.top = (h - szIcon.cy) / 2;
  rcDest.right = rcDest.left + szIcon.cx;
  rcDest.bottom = rcDest.top + szIcon.cy;
  wchar_t modify[128];
  // One place is kept back for the terminator, as _snwprintf writes none when it cuts the text.
  _snwprintf(modify, 127, L"dest='%d,%d,%d,%d'", static_cast<int>(rcDest.left), static_cast<int>(rcDest.top),
             static_cast<int>(rcDest.right), static_cast<int>(rcDest.bottom));
  modify[127] = L'\0';
  DrawImage(hDC, m_strIcon, modify);
}

void CMenuElementUI::DrawItemExpand(HDC hDC, const RECT&) {
  if (!m_bShowExpandIcon || m_pManager == nullptr) return;
  const wchar_t* pStrImage = m_pManager->GetDefaultAttributeList(L"ExplandIcon");
  if (pStrImage == nullptr || pStrImage[0] == L'\0') return;
  const ImageDrawInfo* pInfo = m_pManager->GetDrawInfo(pStrImage, nullptr);
  const UiImageInfo* pImage = pInfo != nullptr ? m_pManager->GetImageEx(pInfo->sImageName, pInfo->sResType, pInfo->dwMask,
                                                                        pInfo->bHSL, pInfo->bGdiplus)
                                               : nullptr;
  if (pImage == nullptr) return;
  UiDpi* pDpi = m_pManager->GetDPIObj();
  int w = GetFixedWidth();
  int h = GetFixedHeight();
  int g = pDpi->Scale(20);
  // Right-aligned with a margin of g / 3 and centred vertically. At 100 %, g is 20 and the margin
  // 6: an 8 by 8 image in a row of 150 by 30 goes from 136, 11 to 144, 19.
  RECT rcDest{w - pImage->nX - g / 3, (h - pImage->nY) / 2, w - g / 3, (h - pImage->nY) / 2 + pImage->nY};
  pDpi->ScaleRectBack(&rcDest);
  wchar_t modify[128];
  _snwprintf(modify, 127, L"dest='%d,%d,%d,%d'", static_cast<int>(rcDest.left), static_cast<int>(rcDest.top),
             static_cast<int>(rcDest.right), static_cast<int>(rcDest.bottom));
  modify[127] = L'\0';
  DrawImage(hDC, pStrImage, modify);
}

// Paints the row's own parts first and the plain children over them. False means that pStopControl
// was reached and the caller must stop painting too; a row outside the paint area returns true, so
// its siblings still paint.
bool CMenuElementUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  RECT rcTemp{};
  if (!::IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return true;

  if (m_bDrawLine) {
    // A separator draws nothing but its line at half height: no background, text or children.
    RECT rcLinePadding = GetLinePadding();
    int h = GetFixedHeight();
    RECT rcLine{m_rcItem.left + rcLinePadding.left, m_rcItem.top + h / 2, m_rcItem.right - rcLinePadding.right,
                m_rcItem.top + h / 2};
    UiRenderEngine::DrawLine(hDC, rcLine, 1, m_dwLineColor);
    return true;
  }

  UiRenderClip clip;
  UiRenderClip::GenerateClip(hDC, rcTemp, clip);
  DrawRowBackground(hDC, m_rcItem);
  DrawRowText(hDC, m_rcItem);
  DrawItemIcon(hDC, m_rcItem);
  DrawItemExpand(hDC, m_rcItem);

  // The children that are not sub-menu items paint as a container's would.
  if (m_items.GetSize() > 0) {
    RECT rc = m_rcItem;
    RECT rcInset = GetInset();
    DeflateRect(rc, rcInset);
    if (m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible()) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
    if (m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible()) {
      rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    }
    RECT rcInner{};
    if (::IntersectRect(&rcInner, &rcPaint, &rc)) {
      for (int it = 0; it < m_items.GetSize(); ++it) {
        auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it));
        if (pControl == pStopControl) return false;
        // Sub-menu items are children of this item but appear in the sub-menu's window, so they
        // must not paint here.
        if (!pControl->IsVisible() || ItemOf(pControl) != nullptr) continue;
        if (!::IntersectRect(&rcTemp, &rcPaint, &pControl->GetPos())) continue;
        // A floating child is tested against the whole item, other children against the area
        // inside the inset and scroll bars, to which they are also clipped.
        if (pControl->IsFloat()) {
          if (!::IntersectRect(&rcTemp, &m_rcItem, &pControl->GetPos())) continue;
          if (!pControl->Paint(hDC, rcPaint, pStopControl)) return false;
        } else {
          if (!::IntersectRect(&rcTemp, &rc, &pControl->GetPos())) continue;
          UiRenderClip childClip;
          UiRenderClip::GenerateClip(hDC, rcTemp, childClip);
          if (!pControl->Paint(hDC, rcPaint, pStopControl)) return false;
        }
      }
    }
  }
  return PaintScrollBars(hDC, rcPaint, pStopControl);
}

// ---------------------------------------------------------------------------
// CMenuWnd

CMenuWnd::CMenuWnd()
    : m_bClosing(false),
      m_BasedPoint{0, 0},
      m_pXml(nullptr),
      m_pOwner(nullptr),
      m_pLayout(nullptr),
      m_dwAlignment(kAlignLeft | kAlignTop) {}

CMenuWnd::~CMenuWnd() {
  // A root menu object may go before its window is gone.
  RemoveObserver();
}

// Null when there is no root control or when the skin's root is not a menu.
CMenuUI* CMenuWnd::GetMenuUI() const {
  CControlUI* pRoot = m_pm.GetRoot();
  return pRoot != nullptr ? static_cast<CMenuUI*>(pRoot->GetInterface(L"Menu")) : nullptr;
}

// Without pOwner this opens a root menu built from xml; with pOwner it opens the sub-menu of that
// item, and xml is not used. The window is created and shown before the call returns.
void CMenuWnd::Init(CMenuElementUI* pOwner, const wchar_t* xml, POINT point, CPaintManagerUI* pMainPaintManager,
                    UiStringPtrMap* pMenuCheckInfo, DWORD dwAlignment, const wchar_t* pSkinType) {
  m_BasedPoint = point;
  m_pOwner = pOwner;
  m_pLayout = nullptr;
  m_dwAlignment = dwAlignment;
  // The pointer may be a resource number instead of a string; it is then kept as it is and must
  // not be read. A real string is copied, so the caller's buffer need not outlive the call.
  if (xml == nullptr || IS_INTRESOURCE(xml)) {
    m_pXml = xml;
  } else {
    m_sXml = xml;
    m_pXml = m_sXml;
  }
  if (pSkinType != nullptr) m_sSkinType = pSkinType;

  // These shared values belong to the chain, so the root menu sets them. They have to be in place
  // before Create, because OnCreate takes the scale from the manager.
  if (pOwner == nullptr) {
    GetMenuObserver().SetManager(pMainPaintManager);
    if (pMenuCheckInfo != nullptr) GetMenuObserver().SetMenuCheckInfo(pMenuCheckInfo);
  }
  GetMenuObserver().AddReceiver(this);

  // The parent link is more than a matter of stacking: Receive walks it to find out which menus
  // hang below a given window.
  HWND hParent = nullptr;
  if (m_pOwner != nullptr && m_pOwner->GetManager() != nullptr) hParent = m_pOwner->GetManager()->GetPaintWindow();
  else if (pMainPaintManager != nullptr) hParent = pMainPaintManager->GetPaintWindow();
  // Created empty; OnCreate gives the window its size once the items can be measured.
  Create(hParent, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, RECT{0, 0, 0, 0});

  // The main window keeps its active caption while the menu is up.
  HWND hWndParent = m_hWnd;
  while (hWndParent != nullptr && ::GetParent(hWndParent) != nullptr) hWndParent = ::GetParent(hWndParent);
  ::ShowWindow(m_hWnd, SW_SHOW);
  if (hWndParent != nullptr) ::SendMessageW(hWndParent, WM_NCACTIVATE, TRUE, 0L);
}

void CMenuWnd::Close(UINT nRet) {
  if (!::IsWindow(m_hWnd)) return;
  // Posted rather than sent, so an item's event handler can finish before its window goes. Until
  // then m_bClosing tells that the end is near.
  PostMessage(WM_CLOSE, static_cast<WPARAM>(nRet), 0L);
  m_bClosing = true;
}

const wchar_t* CMenuWnd::GetWindowClassName() const { return L"TesvaMenuWnd"; }
const wchar_t* CMenuWnd::GetSuperClassName() const { return nullptr; }
UINT CMenuWnd::GetClassStyle() const { return 0; }

BOOL CMenuWnd::Receive(MenuBroadcastParam param) {
  switch (param.nCode) {
    case MenuBroadcastParam::kCloseAll:
      Close(1);
      break;
    case MenuBroadcastParam::kCloseChildrenOf: {
      // Walks up through all the parents, so deeper sub-menus close as well. The window named in
      // the message stays open, because the walk starts at the parent.
      HWND hParent = ::GetParent(m_hWnd);
      while (hParent != nullptr) {
        if (hParent == param.hWnd) {
          Close(1);
          break;
        }
        hParent = ::GetParent(hParent);
      }
      break;
    }
    default:
      break;
  }
  return TRUE;
}

void CMenuWnd::Notify(NotifyMsgUI& msg) {
  CPaintManagerUI* pMain = GetMenuObserver().GetManager();
  if (pMain == nullptr) return;
  // Clicks and value changes of controls inside the menu are passed to the main window's manager;
  // other notifications stop here.
  if (msg.sType == L"click" || msg.sType == L"valuechanged") pMain->SendNotify(msg, false);
}

// Called by the dialog builder. Null tells it that the class name is not one of the menu's own.
CControlUI* CMenuWnd::CreateControl(const wchar_t* pstrClassName) {
  if (pstrClassName == nullptr) return nullptr;
  if (_wcsicmp(pstrClassName, L"Menu") == 0) return new (std::nothrow) CMenuUI();
  if (_wcsicmp(pstrClassName, L"MenuElement") == 0) return new (std::nothrow) CMenuElementUI();
  return nullptr;
}

// Fills the new window: a sub-menu borrows the items of its owner, a root menu builds its controls
// from the skin. In both cases the controls are attached first and the window is sized afterwards,
// since measuring needs the manager and its scale.
LRESULT CMenuWnd::OnCreate() {
  bool bShowShadow = false;
  if (m_pOwner != nullptr) {
    LONG styleValue = ::GetWindowLongW(m_hWnd, GWL_STYLE);
    styleValue &= ~WS_CAPTION;
    ::SetWindowLongW(m_hWnd, GWL_STYLE, styleValue | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    RECT rcClient;
    ::GetClientRect(m_hWnd, &rcClient);
    ::SetWindowPos(m_hWnd, nullptr, rcClient.left, rcClient.top, rcClient.right - rcClient.left,
                   rcClient.bottom - rcClient.top, SWP_FRAMECHANGED);

    CPaintManagerUI* pOwnerManager = m_pOwner->GetManager();
    m_pm.Init(m_hWnd);
    // The sub-menu takes over its parent's DPI, so the same items measure alike in both windows.
    if (pOwnerManager != nullptr) m_pm.GetDPIObj()->SetScale(pOwnerManager->GetDPIObj()->GetDPI());
    m_pm.SetUseSharedResources(true);

    m_pLayout = new CMenuUI();
    m_pLayout->SetManager(&m_pm, nullptr, true);
    const wchar_t* pDefaultAttributes = pOwnerManager != nullptr ? pOwnerManager->GetDefaultAttributeList(L"Menu") : nullptr;
    if (pDefaultAttributes != nullptr) m_pLayout->ApplyAttributeList(pDefaultAttributes);
    // The items still belong to the owner item; the sub-menu only shows them.
    if (m_pLayout->GetBody() != nullptr) m_pLayout->GetBody()->SetAutoDestroy(false);

    for (int i = 0; i < m_pOwner->GetCount(); ++i) {
      CMenuElementUI* pItem = ItemOf(m_pOwner->GetItemAt(i));
      if (pItem == nullptr) continue;
      // The item now takes its list settings and its selection from this window's menu;
      // GiveItemsBack reverses this.
      pItem->SetOwner(m_pLayout);
      m_pLayout->Add(pItem);
    }

    if (pOwnerManager != nullptr) {
      CShadowUI* pShadow = m_pm.GetShadow();
      pShadow->CopyShadow(pOwnerManager->GetShadow());
      bShowShadow = pShadow->IsShowShadow();
      // The shadow is held back until the window has its final size and is created at the end of
      // this function.
      pShadow->ShowShadow(false);
      m_pm.SetLayered(pOwnerManager->IsLayered());
    }
    m_pm.AttachDialog(m_pLayout);
    m_pm.AddNotifier(this);
    ResizeSubMenu();
  } else {
    m_pm.Init(m_hWnd);
    CPaintManagerUI* pMain = GetMenuObserver().GetManager();
    if (pMain != nullptr) m_pm.GetDPIObj()->SetScale(pMain->GetDPIObj()->GetDPI());
    UiDialogBuilder builder;
    CControlUI* pRoot = builder.Create(m_pXml, m_sSkinType.IsEmpty() ? nullptr : static_cast<const wchar_t*>(m_sSkinType),
                                       this, &m_pm);
    bShowShadow = m_pm.GetShadow()->IsShowShadow();
    m_pm.GetShadow()->ShowShadow(false);
    if (pRoot != nullptr) m_pm.AttachDialog(pRoot);
    m_pm.AddNotifier(this);
    ResizeMenu();
  }
  CMenuUI* pMenuRoot = GetMenuUI();
  // The click code goes from the manager's root to its window through this pointer, to see whether
  // the menu is closing.
  if (pMenuRoot != nullptr) pMenuRoot->m_pWindow = this;
  m_pm.GetShadow()->ShowShadow(bShowShadow);
  m_pm.GetShadow()->Create(&m_pm);
  return 0;
}

// Places a root menu at m_BasedPoint, which is the top left corner unless the alignment says
// otherwise. With the point at 500, 300 and a menu of 150 by 200, right and bottom alignment give
// a left edge of 350 and a top edge of 100.
void CMenuWnd::ResizeMenu() {
  CControlUI* pRoot = m_pm.GetRoot();
  if (pRoot == nullptr) return;
  MONITORINFO oMonitor{};
  oMonitor.cbSize = sizeof(oMonitor);
  ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &oMonitor);
  RECT rcWork = oMonitor.rcWork;
  SIZE szAvailable{rcWork.right - rcWork.left, rcWork.bottom - rcWork.top};
  // For a CMenuUI root this also gives all visible rows the same width.
  szAvailable = pRoot->EstimateSize(szAvailable);
  m_pm.SetInitSize(szAvailable.cx, szAvailable.cy);
  SIZE szInit = m_pm.GetInitSize();
  RECT rc;
  POINT point = m_BasedPoint;
  rc.left = point.x;
  rc.top = point.y;
  rc.right = rc.left + szInit.cx;
  rc.bottom = rc.top + szInit.cy;
  int nWidth = rc.right - rc.left;
  int nHeight = rc.bottom - rc.top;
  if ((m_dwAlignment & kAlignRight) != 0) {
    rc.right = point.x;
    rc.left = rc.right - nWidth;
  }
  if ((m_dwAlignment & kAlignBottom) != 0) {
    rc.bottom = point.y;
    rc.top = rc.bottom - nHeight;
  }
  ::SetForegroundWindow(m_hWnd);
  ::MoveWindow(m_hWnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, FALSE);
  // The rows were measured without the menu's inset, so it is added to the height here; the last
  // rows would be cut off otherwise.
  RECT rcInset = static_cast<CContainerUI*>(pRoot->GetInterface(L"Container")) != nullptr
                     ? static_cast<CContainerUI*>(pRoot->GetInterface(L"Container"))->GetInset()
                     : RECT{0, 0, 0, 0};
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left,
                 rc.bottom - rc.top + rcInset.top + rcInset.bottom, SWP_SHOWWINDOW);
}

// Opens the sub-menu beside its parent, level with the owner item, and changes sides where the
// screen ends. The tests run in a fixed order: first the direction of the earlier menus, then the
// bottom and right limits, and last the top and left limits, which undo a change that does not fit
// either.
void CMenuWnd::ResizeSubMenu() {
  if (m_pOwner == nullptr || m_pOwner->GetManager() == nullptr) return;
  MONITORINFO oMonitor{};
  oMonitor.cbSize = sizeof(oMonitor);
  ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &oMonitor);
  RECT rcWork = oMonitor.rcWork;
  SIZE szAvailable{rcWork.right - rcWork.left, rcWork.bottom - rcWork.top};

  int cxFixed = 0;
  int cyFixed = 0;
  for (int it = 0; it < m_pOwner->GetCount(); ++it) {
    CMenuElementUI* pItem = ItemOf(m_pOwner->GetItemAt(it));
    if (pItem == nullptr) continue;
    SIZE sz = pItem->EstimateSize(szAvailable);
    cyFixed += sz.cy;
    cxFixed = std::max(cxFixed, static_cast<int>(sz.cx));
  }

  HWND hParentMenu = m_pOwner->GetManager()->GetPaintWindow();
  RECT rcWindow;
  ::GetWindowRect(hParentMenu, &rcWindow);
  RECT rcOwner = m_pOwner->GetPos();
  // Just a starting value; all four edges are replaced below with screen coordinates.
  RECT rc = rcOwner;
  // The item's top, in screen coordinates.
  POINT ptItemTop{rcOwner.left, rcOwner.top};
  ::ClientToScreen(hParentMenu, &ptItemTop);
  rc.top = ptItemTop.y;
  rc.bottom = rc.top + cyFixed;
  rc.left = rcWindow.right;
  rc.right = rc.left + cxFixed + 2;

  // Where did the menus before this one open relative to their parents?
  // Follow the first one found that opened to the right or below.
  bool bReachBottom = false;
  bool bReachRight = false;
  const UiPtrArray& receivers = GetMenuObserver().GetReceivers();
  for (int i = 0; i < receivers.GetSize(); ++i) {
    auto* pWnd = dynamic_cast<CMenuWnd*>(static_cast<MenuMenuReceiverImplBase*>(receivers.GetAt(i)));
    if (pWnd == nullptr || pWnd == this) continue;
    RECT rcTemp;
    ::GetWindowRect(pWnd->GetHWND(), &rcTemp);
    // A menu lying entirely to the right of the parent shows that the chain has already turned
    // left, so this one continues to the left instead of covering it. The test for below works the
    // same way.
    bReachRight = rcTemp.left >= rcWindow.right;
    bReachBottom = rcTemp.top >= rcWindow.bottom;
    if (pWnd->GetHWND() == hParentMenu || bReachBottom || bReachRight) break;
  }
  if (bReachBottom) {
    rc.bottom = rcWindow.top;
    rc.top = rc.bottom - cyFixed;
  }
  if (bReachRight) {
    rc.right = rcWindow.left;
    rc.left = rc.right - cxFixed;
  }
  // Moves the menu up so that it ends at the item's top. With a top of 900, a height of 300 and a
  // work area down to 1040, it goes from 900-1200 to 600-900.
  if (rc.bottom > rcWork.bottom) {
    rc.bottom = rc.top;
    rc.top = rc.bottom - cyFixed;
  }
  if (rc.right > rcWork.right) {
    rc.right = rcWindow.left;
    rc.left = rc.right - cxFixed;
  }
  // There is no room above either, so the menu goes back to starting at the item's top.
  if (rc.top < rcWork.top) {
    rc.top = ptItemTop.y;
    rc.bottom = rc.top + cyFixed;
  }
  if (rc.left < rcWork.left) {
    rc.left = rcWindow.right;
    rc.right = rc.left + cxFixed;
  }
  RECT rcInset = m_pLayout != nullptr ? m_pLayout->GetInset() : RECT{0, 0, 0, 0};
  ::MoveWindow(m_hWnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top + rcInset.top + rcInset.bottom, FALSE);
}

// Handles what concerns the menu chain and then offers most messages to the paint manager and the
// window base class. The cases that return directly keep their message from both.
LRESULT CMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  switch (uMsg) {
    case WM_CREATE:
      return OnCreate();
    case WM_SIZE:
      SetRoundCornerRegion(m_pm.GetRoundCorner());
      break;
    case WM_KILLFOCUS: {
      // Focus moving to another menu keeps every menu open; anywhere else
      // closes them all.
      HWND hFocusWnd = reinterpret_cast<HWND>(wParam);
      // Windows passes the window that gets the focus in wParam. It is null when no window of this
      // thread gets it, and that closes the menus too.
      if (!IsMenuWindow(hFocusWnd)) GetMenuObserver().Broadcast(MenuBroadcastParam{MenuBroadcastParam::kCloseAll, m_hWnd});
      break;
    }
    case WM_CLOSE:
      // The items go back while the window still exists. The owner is then laid out again and gets
      // the focus, so the keyboard continues in the parent menu.
      if (m_pOwner != nullptr) {
        ReturnItems();
        m_pOwner->SetPos(m_pOwner->GetPos());
        m_pOwner->SetFocus();
      }
      break;
    // Right clicks are swallowed, so they neither choose an item nor open a context menu.
    case WM_CONTEXTMENU:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      return 0L;
    case WM_KEYDOWN:
      // Closes just this window; the menus it came from stay open.
      if (wParam == VK_ESCAPE || wParam == VK_LEFT) Close(1);
      break;
    default:
      break;
  }
  if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// Runs once per window, since both WM_CLOSE and the final message lead here. Passing the owner its
// own manager again serves to put the sub-items back under it.
void CMenuWnd::ReturnItems() {
  if (m_pOwner == nullptr || m_bItemsReturned) return;
  m_bItemsReturned = true;
  m_pOwner->SetManager(m_pOwner->GetManager(), m_pOwner->GetParent(), false);
}

// The complete return: manager first, then the list owner, then hidden again so that the owner's
// row does not show them. It needs m_pOwner, so it must run before that pointer is cleared.
void CMenuWnd::GiveItemsBack() {
  if (m_pOwner == nullptr) return;
  ReturnItems();
  for (int i = 0; i < m_pOwner->GetCount(); ++i) {
    CMenuElementUI* pItem = ItemOf(m_pOwner->GetItemAt(i));
    if (pItem == nullptr) continue;
    pItem->SetOwner(m_pOwner->GetParent());
    pItem->SetVisible(false);
    pItem->SetInternalVisible(false);
  }
}

// Takes one item out of an open sub-menu without deleting it, as the layout's body was told not to
// destroy its items. The caller still owns the item and may delete it afterwards.
void CMenuWnd::ForgetItem(CControlUI* pItem) {
  if (pItem == nullptr) return;
  if (m_pLayout != nullptr) m_pLayout->Remove(pItem);
  // Focus, hover, timers and names of this window must not keep the item.
  pItem->FindControl(ForgetInManager, &m_pm, UIFIND_ALL);
  // With the owner gone there is nobody to hand the item to, so it is just forgotten.
  if (m_pOwner == nullptr) return;
  pItem->SetManager(m_pOwner->GetManager(), m_pOwner, false);
  if (CMenuElementUI* pMenuItem = ItemOf(pItem)) pMenuItem->SetOwner(m_pOwner->GetParent());
}

// Called while the owner item is being destroyed. The items are returned while m_pOwner is still
// valid, and the layout is emptied so that it holds no pointers to items about to be deleted. This
// object is gone afterwards, so the caller must not touch it again.
void CMenuWnd::DetachOwner() {
  GiveItemsBack();
  m_pOwner = nullptr;
  // Tells OnFinalMessage to delete the object without going through an owner.
  m_bOrphanSubMenu = true;
  if (m_pLayout != nullptr && m_pLayout->GetBody() != nullptr) m_pLayout->GetBody()->RemoveAll();
  // With a window, OnFinalMessage does the deleting; without one that message never comes, so the
  // object deletes itself.
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  else delete this;
}

void CMenuWnd::OnFinalMessage(HWND) {
  // Comes first, so that no broadcast can reach the object during the rest of the teardown.
  RemoveObserver();
  if (m_bOrphanSubMenu) {
    delete this;
    return;
  }
  // A root menu is not deleted here; it remains with whoever created it.
  if (m_pOwner == nullptr) return;
  // Also when destroyed without WM_CLOSE (its parent menu went first, say).
  GiveItemsBack();
  // Lets the item open a sub-menu again and keeps its destructor from using the deleted window.
  m_pOwner->m_pWindow = nullptr;
  m_pOwner->m_uButtonState &= ~UISTATE_PUSHED;
  m_pOwner->Invalidate();
  delete this;
}

}  // namespace Tesva
