/*
 * Ties one window to a tree of controls and turns its messages into control events and
 * notifications. Init binds the window, then AttachDialog hands over the tree. TranslateMessage
 * looks at a message before it is dispatched and MessageHandler when it arrives at the window.
 * Reaped controls and asynchronous notifications are queued and dealt with later, from one posted
 * message. The manager keeps raw pointers to controls in many places, so a control has to be
 * reaped before it is deleted. Resources live either in this object's own set or in the
 * process-wide one.
 */
#pragma once
// The per-window manager of the framework: resources (fonts, images, styles,
// default attribute lists), input routing, focus, timers, notifications and
// painting of one window's control tree.
#include <windows.h>

#include <commctrl.h>

#include <atomic>

#include "tesva/core/ui_defs.h"
#include "tesva/core/window_shadow.h"
#include "tesva/utils/drag_drop.h"
#include "tesva/utils/ui_dpi.h"
#include "tesva/utils/ui_ptr_array.h"
#include "tesva/utils/ui_string_ptr_map.h"

namespace Tesva {

struct UiZipHandle;

// One set of defaults and lookup maps. The same type serves twice: each manager has its own in
// m_ResInfo, and SharedResInfo() hands out the one used by the whole process.
struct UiSharedResources {
  DWORD dwDefaultDisabledColor = 0;
  DWORD dwDefaultFontColor = 0;
  DWORD dwDefaultLinkFontColor = 0;
  DWORD dwDefaultLinkHoverFontColor = 0;
  DWORD dwDefaultSelectedBkColor = 0;
  UiFontInfo DefaultFontInfo;
  UiStringPtrMap m_CustomFonts{83};
  UiStringPtrMap m_ImageHash{83};
  UiStringPtrMap m_AttrHash{83};
  UiStringPtrMap m_StyleHash{83};
  UiStringPtrMap m_DrawInfoHash{83};
};

// Focus, hover, click and key pointers refer to controls of the attached tree without owning them,
// and ReapObjects clears them when a control goes. Event handlers can call back into the manager,
// so its state has to be consistent before an event is sent.
class CPaintManagerUI : public CIDropTarget {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI() override;

  // Binding and tree.
  void Init(HWND hWnd, const wchar_t* pstrName = nullptr);
  // While this is set, SetNextTabControl postpones a forward step instead of searching the tree.
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  void NeedUpdate() { m_bUpdateNeeded = true; }
  void Invalidate();
  void Invalidate(RECT& rcItem);

  const wchar_t* GetName() const { return m_sName; }
  HDC GetPaintDC() const { return m_hDcPaint; }
  HWND GetPaintWindow() const { return m_hWndPaint; }
  HWND GetTooltipWindow() const { return m_hwndTooltip; }
  int GetHoverTime() const { return m_iHoverTime; }
  void SetHoverTime(int iTime) { m_iHoverTime = iTime; }
  POINT GetMousePos() const { return m_ptLastMousePos; }
  SIZE GetClientSize() const;
  SIZE GetInitSize();
  void SetInitSize(int cx, int cy);
  RECT GetSizeBox();
  void SetSizeBox(RECT& rcSizeBox);
  RECT GetCaptionRect();
  void SetCaptionRect(RECT& rcCaption);
  SIZE GetRoundCorner();
  void SetRoundCorner(int cx, int cy);
  SIZE GetMinInfo();
  void SetMinInfo(int cx, int cy);
  SIZE GetMaxInfo();
  void SetMaxInfo(int cx, int cy);
  bool IsShowUpdateRect() const { return m_bShowUpdateRect; }
  void SetShowDirty(bool bShow) { m_bShowUpdateRect = bShow; }
  bool IsNoActivate() const { return m_bNoActivate; }
  void SetNoActivate(bool bNoActivate) { m_bNoActivate = bNoActivate; }
  BYTE GetOpacity() const { return m_nOpacity; }
  void SetOpacity(BYTE nOpacity);
  bool IsLayered() const { return m_bLayered; }
  void SetLayered(bool bLayered);
  // Returns the member itself, not a copy, so a caller can change the inset through it without
  // passing through SetLayeredInset.
  RECT& GetLayeredInset() { return m_rcLayeredInset; }
  void SetLayeredInset(RECT& rcLayeredInset);
  // Reads the same field as GetOpacity; the two getters cannot differ.
  BYTE GetLayeredOpacity() const { return m_nOpacity; }
  void SetLayeredOpacity(BYTE nOpacity);
  // The pointer belongs to m_diLayered, so it should not be kept across a change of the layered
  // image.
  const wchar_t* GetLayeredImage() const { return m_diLayered.sDrawString; }
  void SetLayeredImage(const wchar_t* pstrImage);
  bool IsUseGdiplusText() const { return m_bUseGdiplusText; }
  void SetUseGdiplusText(bool bUse) { m_bUseGdiplusText = bUse; }
  int GetGdiplusTextRenderingHint() const { return m_trh; }
  void SetGdiplusTextRenderingHint(int trh) { m_trh = trh; }
  CShadowUI* GetShadow() { return &m_shadow; }
  bool IsPainting() const { return m_bIsPainting; }
  void SetPainting(bool bIsPainting) { m_bIsPainting = bIsPainting; }

  // Process-wide resource settings.
  static HINSTANCE GetInstance();
  static UiString GetInstancePath();
  static HINSTANCE GetResourceDll();
  static const UiString& GetResourcePath();
  static const UiString& GetResourceZip();
  static const UiString& GetResourceZipPassword();
  static bool IsCachedResourceZip();
  static UiZipHandle* GetResourceZipHandle();
  static void SetInstance(HINSTANCE hInst);
  static void SetResourcePath(const wchar_t* pStrPath);
  static void SetResourceType(int nType);
  static int GetResourceType();
  static void SetResourceZip(const void* pVoid, unsigned int len, const wchar_t* password = nullptr);
  static bool GetHSL(short* H, short* S, short* L);
  // Forgets the zip and settings set from memory; only tests use it.
  static void ResetResourceSettingsForTesting();

  // Default colours and font.
  DWORD GetDefaultDisabledColor() const { return m_ResInfo.dwDefaultDisabledColor; }
  void SetDefaultDisabledColor(DWORD dwColor, bool bShared = false);
  DWORD GetDefaultFontColor() const { return m_ResInfo.dwDefaultFontColor; }
  void SetDefaultFontColor(DWORD dwColor, bool bShared = false);
  DWORD GetDefaultLinkFontColor() const { return m_ResInfo.dwDefaultLinkFontColor; }
  void SetDefaultLinkFontColor(DWORD dwColor, bool bShared = false);
  DWORD GetDefaultLinkHoverFontColor() const { return m_ResInfo.dwDefaultLinkHoverFontColor; }
  void SetDefaultLinkHoverFontColor(DWORD dwColor, bool bShared = false);
  DWORD GetDefaultSelectedBkColor() const { return m_ResInfo.dwDefaultSelectedBkColor; }
  void SetDefaultSelectedBkColor(DWORD dwColor, bool bShared = false);
  UiFontInfo* GetDefaultFontInfo();
  void SetDefaultFont(const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic, bool bShared = false);

  // Fonts.
  HFONT AddFont(int id, const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic, bool bShared = false);
  HFONT GetFont(int id);
  HFONT GetFont(const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  UiFontInfo* GetFontInfo(int id);
  UiFontInfo* GetFontInfo(HFONT hFont);
  void RemoveAllFonts(bool bShared = false);

  // Images.
  const UiImageInfo* GetImage(const wchar_t* bitmap);
  const UiImageInfo* GetImageEx(const wchar_t* bitmap, const wchar_t* type = nullptr, DWORD mask = 0, bool bUseHSL = false,
                                bool bGdiplus = false, HINSTANCE instance = nullptr);
  const UiImageInfo* AddImage(const wchar_t* bitmap, const wchar_t* type = nullptr, DWORD mask = 0, bool bUseHSL = false,
                              bool bGdiplus = false, bool bShared = false, HINSTANCE instance = nullptr);
  void RemoveAllImages(bool bShared = false);

  // Draw-info cache.
  const ImageDrawInfo* GetDrawInfo(const wchar_t* pStrImage, const wchar_t* pStrModify);
  void RemoveDrawInfo(const wchar_t* pStrImage, const wchar_t* pStrModify);
  void RemoveAllDrawInfos();

  // Default attribute lists and styles.
  void AddDefaultAttributeList(const wchar_t* pStrControlName, const wchar_t* pStrControlAttrList, bool bShared = false);
  const wchar_t* GetDefaultAttributeList(const wchar_t* pStrControlName) const;
  void RemoveAllDefaultAttributeList(bool bShared = false);
  void AddStyle(const wchar_t* pName, const wchar_t* pStyle, bool bShared = false);
  const wchar_t* GetStyle(const wchar_t* pName) const;
  void RemoveAllStyles(bool bShared = false);
  bool AddFontFile(const wchar_t* pstrFile);
  // Once this is on, StoresShared answers true whatever bShared a caller passes, so the switch has
  // to be set before the resources it is meant to affect are added.
  void SetUseSharedResources(bool bShared) { m_bForceUseSharedRes = bShared; }
  bool IsUseSharedResources() const { return m_bForceUseSharedRes; }
  UiDpi* GetDPIObj();

  // Option groups.
  bool AddOptionGroup(const wchar_t* pStrGroupName, CControlUI* pControl);
  UiPtrArray* GetOptionGroup(const wchar_t* pStrGroupName);
  void RemoveOptionGroup(const wchar_t* pStrGroupName, CControlUI* pControl);
  void RemoveAllOptionGroups();

  // Tree.
  bool AttachDialog(CControlUI* pControl);
  // Gives the subtree this manager and enters its named controls in the name map. A null pParent
  // keeps the parent that the control already has.
  bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
  // Forgets a single control without deleting it; ReapControl does the same for a whole subtree
  // and also queues the deletion.
  void ReapObjects(CControlUI* pControl);
  void ReapControl(CControlUI* pControl);
  CControlUI* GetRoot() const { return m_pRoot; }
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindControl(const wchar_t* pstrName) const;
  // Counts the subtree roots handed to ReapControl that ProcessAsyncWork has not deleted yet, not
  // the controls inside them.
  int GetPendingDeletionCount() const { return m_aDelayedCleanup.GetSize(); }
  int GetQueuedNotifyCount() const { return m_aAsyncNotify.GetSize(); }

  // Focus, capture.
  CControlUI* GetFocus() const { return m_pFocus; }
  void SetFocus(CControlUI* pControl);
  void SetFocusNeeded(CControlUI* pControl);
  bool SetNextTabControl(bool bForward = true);
  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured() const { return m_bMouseCapture; }
  CControlUI* GetHover() const { return m_pEventHover; }
  CControlUI* GetClick() const { return m_pEventClick; }
  void SetUsedVirtualWnd(bool bUsed) { m_bUsedVirtualWnd = bUsed; }

  // Timers.
  bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
  // Stops one timer but keeps its entry marked as killed, so that SetTimer can start it again. The
  // overload without an ID deletes the control's entries.
  bool KillTimer(CControlUI* pControl, UINT nTimerID);
  void KillTimer(CControlUI* pControl);
  void RemoveAllTimers();
  const UiPtrArray& GetTimers() const { return m_aTimers; }

  // Notifications.
  void SendNotify(NotifyMsgUI& Msg, bool bAsync = false);
  // With bAsync the message is copied and delivered later, so a pointer passed in wParam or lParam
  // must stay valid until then.
  void SendNotify(CControlUI* pControl, const wchar_t* pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0, bool bAsync = false);

  // Listener lists.
  bool AddNotifier(INotifyUI* pControl);
  bool RemoveNotifier(INotifyUI* pControl);
  bool AddPreMessageFilter(IMessageFilterUI* pFilter);
  bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
  bool AddMessageFilter(IMessageFilterUI* pFilter);
  bool RemoveMessageFilter(IMessageFilterUI* pFilter);
  bool AddTranslateAccelerator(ITranslateAccelerator* pTranslateAccelerator);
  bool RemoveTranslateAccelerator(ITranslateAccelerator* pTranslateAccelerator);
  bool TranslateAccelerator(LPMSG pMsg);
  int GetPostPaintCount() const { return m_aPostPaintControls.GetSize(); }
  bool AddPostPaint(CControlUI* pControl);
  bool RemovePostPaint(CControlUI* pControl);
  bool RemoveNativeWindow(HWND hChildWnd);
  // Nothing in the framework lists native windows; tests put one in to see
  // it taken out again.
  bool AddNativeWindowForTesting(CControlUI* pControl, HWND hChildWnd);
  RECT GetChildWindowRect(HWND hChildWnd);
  static UiPtrArray* GetPlugins();
  static UiPtrArray* GetPaintManagers();

  // Messages.
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  // Static, because a message loop serves several windows: it finds the managers concerned through
  // GetPaintManagers().
  static bool TranslateMessage(const LPMSG pMsg);
  static WORD MapKeyState();

  // Drop target.
  bool OnDrop(FORMATETC* pFmtEtc, STGMEDIUM& medium, DWORD* pdwEffect) override;

 private:
  friend struct ImageDrawInfo;
  // Takes the focus from the control that has it, telling it (and the
  // listeners) that pControl is the one to get it.
  void TakeFocusFor(CControlUI* pControl);
  // A focus event of type, from pSender, to the focused control, and the
  // listeners' notification of it.
  void SendFocusEvent(int type, CControlUI* pSender, const wchar_t* notify);
  bool PaintPass();
  void PrintClientPass(HDC hdc, LPARAM lParam);
  void PostAsyncWork();
  void ProcessAsyncWork();
  void DeliverNotify(NotifyMsgUI& msg);
  void SetTimerForManager();
  UiFontInfo* MeasureFont(UiFontInfo* info);
  // Decides where a resource is stored: the caller's flag or the manager-wide switch is enough to
  // choose the shared set.
  bool StoresShared(bool bShared) const { return bShared || m_bForceUseSharedRes; }
  void ReleaseOffscreen();
  void ReleaseBackground();

  static CControlUI* CALLBACK __FindControlFromNameHash(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromPoint(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromTab(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromShortcut(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlsFromUpdate(CControlUI* pThis, LPVOID pData);

  UiString m_sName;
  HWND m_hWndPaint = nullptr;
  HDC m_hDcPaint = nullptr;
  HDC m_hDcOffscreen = nullptr;
  HDC m_hDcBackground = nullptr;
  HBITMAP m_hbmpOffscreen = nullptr;
  BYTE* m_pOffscreenBits = nullptr;
  HBITMAP m_hbmpBackground = nullptr;
  COLORREF* m_pBackgroundBits = nullptr;

  HWND m_hwndTooltip = nullptr;
  // Kept as a member because the mouse move and mouse leave handlers pass the same description
  // again to hide the tip that the hover handler showed.
  TOOLINFOW m_ToolTip{};
  // In milliseconds; used for hover tracking until the tooltip window exists, after which that
  // window's own initial delay is used.
  int m_iHoverTime = 400;
  bool m_bNoActivate = false;
  bool m_bShowUpdateRect = false;

  CControlUI* m_pRoot = nullptr;
  // May be null. It survives the window losing the keyboard focus, so that the same control is
  // told when the focus comes back.
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
  // The control that a mouse button was pressed on. Mouse moves go to it first, even when the
  // pointer has left its bounds.
  CControlUI* m_pEventClick = nullptr;
  // The control that the next key-up goes to, which may no longer be the focused one.
  CControlUI* m_pEventKey = nullptr;
  // In client coordinates. It is stamped on every notification sent and is the default position of
  // the events that MessageHandler builds.
  POINT m_ptLastMousePos{0, 0};
  // Zero in either dimension means no limit in that dimension; the same holds for m_szMaxWindow.
  SIZE m_szMinWindow{0, 0};
  SIZE m_szMaxWindow{0, 0};
  SIZE m_szInitWindowSize{0, 0};
  RECT m_rcSizeBox{0, 0, 0, 0};
  SIZE m_szRoundCorner{0, 0};
  RECT m_rcCaption{0, 0, 0, 0};
  // SetTimer advances this before using it, modulo 0xF0: the first step gives 0x1001 % 0xF0 = 17,
  // and later values stay between 0 and 239.
  UINT m_uTimerID = 0x1000;
  bool m_bFirstLayout = true;
  bool m_bUpdateNeeded = false;
  // Remembers that a control still has to receive the focus; a SetNextTabControl call that runs
  // its search clears it.
  bool m_bFocusNeeded = false;
  bool m_bOffscreenPaint = true;
  BYTE m_nOpacity = 0xFF;
  bool m_bLayered = false;
  RECT m_rcLayeredInset{0, 0, 0, 0};
  bool m_bLayeredChanged = false;
  RECT m_rcLayeredUpdate{0, 0, 0, 0};
  ImageDrawInfo m_diLayered;
  // Set while a hover and leave request is pending with Windows. Hover and leave both clear it,
  // since either ends the request, and the next mouse move asks again.
  bool m_bMouseTracking = false;
  // The manager's own record of the capture. While it is set, enter and leave events are held back
  // and the cursor is left as it is.
  bool m_bMouseCapture = false;
  bool m_bIsPainting = false;
  bool m_bUsedVirtualWnd = false;
  bool m_bUseGdiplusText = false;
  int m_trh = 0;
  ULONG_PTR m_gdiplusToken = 0;
  bool m_bForceUseSharedRes = false;

  UiPtrArray m_aNotifiers;
  UiPtrArray m_aTimers;
  UiPtrArray m_aTranslateAccelerator;
  UiPtrArray m_aPreMessageFilters;
  UiPtrArray m_aMessageFilters;
  UiPtrArray m_aPostPaintControls;
  // Runs parallel to m_aNativeWindowControl: an index means the same window in both, so entries
  // must be added and removed in pairs.
  UiPtrArray m_aNativeWindow;
  UiPtrArray m_aNativeWindowControl;
  UiPtrArray m_aDelayedCleanup;
  // Holds heap copies that the manager owns. ReapObjects may null a copy's sender, which makes
  // ProcessAsyncWork drop it undelivered.
  UiPtrArray m_aAsyncNotify;
  UiPtrArray m_aFoundControls;
  UiPtrArray m_aFonts;
  // Maps names to controls it does not own. An entry is removed on reaping only if it still points
  // to the control being reaped.
  UiStringPtrMap m_mNameHash{83};
  UiStringPtrMap m_mWindowCustomAttrHash{83};
  // Maps group names to arrays that the manager allocates and must delete; the controls in the
  // arrays are not owned.
  UiStringPtrMap m_mOptionGroup{83};
  // True from the posting of the work message until it is processed, so a burst of requests costs
  // one message.
  std::atomic<bool> m_bAsyncNotifyPosted{false};

  UiSharedResources m_ResInfo;
  UiDpi* m_pDPI = nullptr;
  CShadowUI m_shadow;

  static HINSTANCE m_hInstance;
  static UiString m_pStrResourcePath;
  static UiString m_pStrResourceZip;
  static UiString m_pStrResourceZipPwd;
  static int m_nResType;
  static BYTE* m_pResourceZipBuffer;
  static unsigned m_nResourceZipLength;
  static bool m_bCachedResourceZip;
  static UiZipHandle* m_hResourceZip;
  static bool m_bUseHSL;
  static short m_H, m_S, m_L;

 public:
  static UiSharedResources& SharedResInfo();
};

}  // namespace Tesva
