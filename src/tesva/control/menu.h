#pragma once
// Skinned pop-up menus: a menu is a popup window whose root is a list of
// menu items; an item holding items of its own opens them as a sub-menu
// beside its menu. Every open menu window registers with one process-wide
// observer, and closing goes by broadcast to all of them, newest first. A
// click on a plain item posts a copy of the item to the window that opened
// the root menu.
#include "tesva/control/list.h"
#include "tesva/control/list_element.h"
#include "tesva/core/paint_manager.h"
#include "tesva/core/window_wnd.h"
#include "tesva/utils/ui_string_ptr_map.h"

namespace Tesva {

class CMenuWnd;

// Posted to the main window for a click on a plain item: wParam is a
// MenuCommandRecord the receiver frees (delete), lParam the item.
constexpr UINT WM_MENUCLICK = WM_USER + 3;

struct MenuBroadcastParam {
  enum : UINT64 { kCloseAll = 1, kCloseChildrenOf = 2 };
  UINT64 nCode;
  HWND hWnd;
};

struct MenuCommandRecord {
  wchar_t szName[256];
  wchar_t szUserData[1024];
  wchar_t szText[1024];
  BOOL bChecked;
};
static_assert(sizeof(MenuCommandRecord) == 4612, "the record's layout is fixed");

// One per checkable item name in the application's check-state map.
struct MenuItemCheckInfo {
  wchar_t szName[256];
  bool bChecked;
};

class MenuMenuReceiverImplBase;

class MenuMenuObserverImplBase {
 public:
  virtual void AddReceiver(MenuMenuReceiverImplBase* receiver) = 0;
  virtual void RemoveReceiver(MenuMenuReceiverImplBase* receiver) = 0;
  virtual BOOL Broadcast(MenuBroadcastParam param) = 0;
  virtual void SetManager(CPaintManagerUI* pManager) = 0;
  virtual CPaintManagerUI* GetManager() const = 0;
  virtual void SetMenuCheckInfo(UiStringPtrMap* pInfo) = 0;
  virtual UiStringPtrMap* GetMenuCheckInfo() const = 0;

 protected:
  ~MenuMenuObserverImplBase() = default;
};

class MenuMenuReceiverImplBase {
 public:
  virtual void AddObserver(MenuMenuObserverImplBase* observer) = 0;
  virtual void RemoveObserver() = 0;
  virtual BOOL Receive(MenuBroadcastParam param) = 0;

 protected:
  ~MenuMenuReceiverImplBase() = default;
};

class MenuObserverImpl : public MenuMenuObserverImplBase {
 public:
  MenuObserverImpl();
  virtual ~MenuObserverImpl();

  void AddReceiver(MenuMenuReceiverImplBase* receiver) override;
  void RemoveReceiver(MenuMenuReceiverImplBase* receiver) override;
  BOOL Broadcast(MenuBroadcastParam param) override;
  void SetManager(CPaintManagerUI* pManager) override;
  CPaintManagerUI* GetManager() const override;
  void SetMenuCheckInfo(UiStringPtrMap* pInfo) override;
  UiStringPtrMap* GetMenuCheckInfo() const override;

  // The registered receivers, in registration order.
  const UiPtrArray& GetReceivers() const { return m_receivers; }

 protected:
  UiPtrArray m_receivers;
  CPaintManagerUI* m_pMainManager;
  UiStringPtrMap* m_pMenuCheckInfo;
};

class MenuReceiverImpl : public MenuMenuReceiverImplBase {
 public:
  MenuReceiverImpl();
  virtual ~MenuReceiverImpl();

  void AddObserver(MenuMenuObserverImplBase* observer) override;
  void RemoveObserver() override;
  BOOL Receive(MenuBroadcastParam param) override;

 protected:
  UiPtrArray m_observers;
};

// The one observer of the process.
MenuObserverImpl& GetMenuObserver();

class CMenuUI : public CListUI {
 public:
  CMenuUI();
  ~CMenuUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  int GetItemIndex(CControlUI* pControl) const override;
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  UINT GetListType() override;

  CMenuWnd* m_pWindow;
};

class CMenuElementUI : public CListContainerElementUI {
  friend class CMenuWnd;

 public:
  CMenuElementUI();
  ~CMenuElementUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
  void DrawRowText(HDC hDC, const RECT& rcItem) override;
  // A sub-item leaving while the sub-menu is open leaves the sub-menu first.
  bool Remove(CControlUI* pControl) override;
  void RemoveAll() override;

  CMenuWnd* GetMenuWnd() const { return m_pWindow; }
  void CreateMenuWnd();
  bool HasSubItems() const;

  void SetLineType();
  bool IsLineType() const { return m_bDrawLine; }
  void SetLineColor(DWORD color) { m_dwLineColor = color; }
  DWORD GetLineColor() const { return m_dwLineColor; }
  void SetLinePadding(RECT rcPadding) { m_rcLinePadding = rcPadding; }
  RECT GetLinePadding() const;
  void SetIcon(const wchar_t* strIcon) { m_strIcon = strIcon; }
  const wchar_t* GetIcon() const { return m_strIcon; }
  void SetIconSize(LONG cx, LONG cy) { m_szIconSize = UiSize(cx, cy); }
  SIZE GetIconSize() const;
  void SetCheckItem(bool bCheckItem = false) { m_bCheckItem = bCheckItem; }
  bool GetCheckItem() const { return m_bCheckItem; }
  void SetChecked(bool bCheck = true);
  bool GetChecked() const;
  void SetShowExpandIcon(bool bShow) { m_bShowExpandIcon = bShow; }
  bool GetShowExpandIcon() const { return m_bShowExpandIcon; }

 protected:
  // Entering the item (or Right on it): opens its sub-menu, or closes the
  // sub-menus of its siblings.
  void EnterItem();
  void DrawItemIcon(HDC hDC, const RECT& rcItem);
  void DrawItemExpand(HDC hDC, const RECT& rcItem);

  CMenuWnd* m_pWindow;
  bool m_bDrawLine;
  DWORD m_dwLineColor;
  UiRect m_rcLinePadding;
  UiSize m_szIconSize;
  UiString m_strIcon;
  bool m_bCheckItem;
  bool m_bShowExpandIcon;
};

class CMenuWnd : public CWindowWnd, public MenuReceiverImpl, public INotifyUI, public IDialogBuilderCallback {
 public:
  enum : UINT { kAlignLeft = 2, kAlignTop = 4, kAlignRight = 8, kAlignBottom = 16 };

  CMenuWnd();
  ~CMenuWnd();

  // Opens the window. A root menu (no owner) builds its tree from the skin
  // (a file or XML text, or a resource id with its type); a sub-menu shows
  // its owner's items.
  void Init(CMenuElementUI* pOwner, const wchar_t* xml, POINT point, CPaintManagerUI* pMainPaintManager,
            UiStringPtrMap* pMenuCheckInfo = nullptr, DWORD dwAlignment = kAlignLeft | kAlignTop,
            const wchar_t* pSkinType = nullptr);
  void Close(UINT nRet = IDOK);
  bool IsClosing() const { return m_bClosing; }
  CPaintManagerUI& GetPaintManager() { return m_pm; }
  CMenuUI* GetMenuUI() const;
  // The owner item is being deleted with this sub-menu still open: the
  // items go back to it and the window ends itself.
  void DetachOwner();
  // One of the owner's items is about to leave it: the sub-menu's list and
  // manager let go of it, and it belongs to the owner's manager again.
  void ForgetItem(CControlUI* pItem);

  const wchar_t* GetWindowClassName() const override;
  const wchar_t* GetSuperClassName() const override;
  UINT GetClassStyle() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

  BOOL Receive(MenuBroadcastParam param) override;
  void Notify(NotifyMsgUI& msg) override;
  CControlUI* CreateControl(const wchar_t* pstrClassName) override;

 protected:
  LRESULT OnCreate();
  void ResizeMenu();
  void ResizeSubMenu();
  // A sub-menu hands its items back to the owner item's manager; every road
  // that ends the window comes through here.
  void ReturnItems();
  // ReturnItems, then the items leave the sub-menu's list and are hidden.
  void GiveItemsBack();

  bool m_bClosing;
  POINT m_BasedPoint;
  UiString m_sXml;
  const wchar_t* m_pXml;  // the skin as given: text (m_sXml) or a resource id
  UiString m_sSkinType;
  CPaintManagerUI m_pm;
  CMenuElementUI* m_pOwner;
  CMenuUI* m_pLayout;
  DWORD m_dwAlignment;
  bool m_bItemsReturned = false;
  bool m_bOrphanSubMenu = false;  // the owner item is gone: the window deletes itself
};

}  // namespace Tesva
