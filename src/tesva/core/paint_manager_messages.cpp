// The input side of the paint manager: binding, control tree, window
// messages, hover and capture, tooltips, focus and tab order, timers,
// notifications and delayed deletion.
#include <windowsx.h>

#include <cwctype>

#include "tesva/control/rich_edit.h"
#include "tesva/core/control.h"
#include "tesva/core/paint_manager.h"

namespace Tesva {
namespace {

// Posted by PostAsyncWork to the manager's own window; its arrival in MessageHandler runs
// ProcessAsyncWork.
constexpr UINT WM_APP_ASYNC_WORK = WM_APP + 1;
// A parent sends a child's notification back to it with 0x2000 added, so the child can tell it
// from a notification of its own children: WM_NOTIFY, 0x004E, becomes 0x204E.
constexpr UINT kReflectedNotify = 0x2000 + WM_NOTIFY;

// A notification's lParam points at its header in the sender's memory, so
// one comes only from a child window of the same thread, sent. Any program
// on the desktop can post a window a notification (Wine carries it across
// processes) with a pointer of its choosing: posted ones, and reflected ones
// too, are dropped wherever this thread's loops take them from the queue.
LRESULT CALLBACK DropPostedNotifications(int code, WPARAM removing, LPARAM lParam) {
  // The hook is also called when a message is only peeked at. Acting on removal is enough, because
  // the message passes here again before a loop can dispatch it.
  if (code == HC_ACTION && removing == PM_REMOVE) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (msg->message == WM_NOTIFY || msg->message == kReflectedNotify) {
      // A hook of this kind cannot withhold a message, but it may change it. WM_NULL does nothing
      // when dispatched, and clearing the parameters leaves no pointer behind.
      msg->message = WM_NULL;
      msg->wParam = 0;
      msg->lParam = 0;
    }
  }
  // The other hooks in the chain still get to see the message, after any change made here.
  return ::CallNextHookEx(nullptr, code, removing, lParam);
}

// Once per thread that binds a window; the hook goes with the thread.
void WatchPostedNotifications() {
  // One handle per thread keeps a second window on the thread from installing a second hook. If
  // installation fails the handle stays null, so the next Init on this thread tries again.
  thread_local HHOOK hook = nullptr;
  if (hook == nullptr)
    hook = ::SetWindowsHookExW(WH_GETMESSAGE, DropPostedNotifications, nullptr, ::GetCurrentThreadId());
}

// State carried through one walk of the tree by __FindControlFromTab. pLast is the latest tab stop
// passed, and bNextIsIt is set once a forward walk has gone past pFocus.
struct TabInfo {
  CControlUI* pFocus;
  CControlUI* pLast;
  bool bForward;
  bool bNextIsIt;
};

// State of one shortcut search. ch is upper case, and bPickNext stays set once the shortcut has
// matched, so that a label can pass the hit on.
struct FindShortcut {
  wchar_t ch;
  bool bPickNext;
};

}  // namespace

// The function-local static is built on the first call, which avoids depending on the order in
// which globals of different files are constructed.
UiPtrArray* CPaintManagerUI::GetPlugins() {
  static UiPtrArray plugins;
  return &plugins;
}

// Init adds a manager here when it binds a new window, and TranslateMessage walks the list to find
// the managers for a message.
UiPtrArray* CPaintManagerUI::GetPaintManagers() {
  static UiPtrArray managers;
  return &managers;
}

// GetKeyState returns a negative value while a key is down. The bits combine, so Ctrl and Shift
// held together give UIKEYSTATE_CONTROL | UIKEYSTATE_SHIFT.
WORD CPaintManagerUI::MapKeyState() {
  WORD state = 0;
  if (::GetKeyState(VK_CONTROL) < 0) state |= UIKEYSTATE_CONTROL;
  if (::GetKeyState(VK_RBUTTON) < 0) state |= UIKEYSTATE_RBUTTON;
  if (::GetKeyState(VK_LBUTTON) < 0) state |= UIKEYSTATE_LBUTTON;
  if (::GetKeyState(VK_SHIFT) < 0) state |= UIKEYSTATE_SHIFT;
  if (::GetKeyState(VK_MENU) < 0) state |= UIKEYSTATE_ALT;
  return state;
}

// Clears the manager's own resources, groups and timers, then binds the window. RemoveAllTimers
// matches entries against m_hWndPaint, so it has to run before the new handle is stored.
void CPaintManagerUI::Init(HWND hWnd, const wchar_t* pstrName) {
  RemoveAllFonts();
  RemoveAllImages();
  RemoveAllDefaultAttributeList();
  RemoveAllStyles();
  RemoveAllOptionGroups();
  RemoveAllTimers();
  m_mNameHash.Resize(83);
  m_mWindowCustomAttrHash.Resize(83);
  m_sName = pstrName;
  WatchPostedNotifications();
  // Calling Init again with the same window must not take a second device context or enter the
  // manager in the list twice.
  if (m_hWndPaint != hWnd) {
    m_hWndPaint = hWnd;
    m_hDcPaint = ::GetDC(hWnd);
    GetPaintManagers()->Add(this);
  }
  // Deletions and notifications queued before there was a window.
  if (!m_aDelayedCleanup.IsEmpty() || !m_aAsyncNotify.IsEmpty()) PostAsyncWork();
}

// Replaces the control tree. A null pControl still takes the old tree away, but the result is then
// false because InitControls has nothing to set up.
bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
  if (m_hWndPaint != nullptr && ::IsWindow(m_hWndPaint)) m_shadow.Create(this);
  // Done while the old tree is still attached, so that the control losing the focus gets its event
  // and notification before it is reaped.
  SetFocus(nullptr);
  m_pEventKey = nullptr;
  m_pEventHover = nullptr;
  m_pEventClick = nullptr;
  if (m_pRoot != nullptr) {
    // The old tree's controls must not be painted after the switch, so the list is emptied at once
    // rather than one control at a time.
    m_aPostPaintControls.Empty();
    ReapControl(m_pRoot);
  }
  m_pRoot = pControl;
  // These flags have the new tree laid out and its focus settled later; until the update has
  // happened, a forward tab step is postponed as well.
  m_bUpdateNeeded = true;
  m_bFirstLayout = true;
  m_bFocusNeeded = true;
  return InitControls(pControl);
}

// The manager is set first and the names are indexed after it. The callback returns null for every
// control, so the search serves as a walk over the whole subtree.
bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
  if (pControl == nullptr) return false;
  pControl->SetManager(this, pParent != nullptr ? pParent : pControl->GetParent(), true);
  pControl->FindControl(__FindControlFromNameHash, this, UIFIND_ALL);
  return true;
}

// Removes the manager's references to one control: input pointers, timers, name entry, queued
// notifications and post-paint entry. The control itself is untouched, and its children are not
// visited. The focus is dropped silently, without a kill-focus event.
void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
  if (pControl == nullptr) return;
  if (pControl == m_pEventKey) m_pEventKey = nullptr;
  if (pControl == m_pEventHover) m_pEventHover = nullptr;
  if (pControl == m_pEventClick) m_pEventClick = nullptr;
  if (pControl == m_pFocus) m_pFocus = nullptr;
  KillTimer(pControl);
  UiString name = pControl->GetName();
  // Two controls may share a name. If the entry now leads to the other one, it has to stay, or
  // FindControl by name would lose a live control.
  if (!name.IsEmpty() && m_mNameHash.Find(name, false) == pControl) m_mNameHash.Remove(name);
  for (int i = 0; i < m_aAsyncNotify.GetSize(); ++i) {
    auto* msg = static_cast<NotifyMsgUI*>(m_aAsyncNotify.GetAt(i));
    // The queued message stays in the list with no sender, which ProcessAsyncWork takes as the
    // sign to discard it.
    if (msg->pSender == pControl) msg->pSender = nullptr;
  }
  // Find gives a negative index for a control that is not listed, so this relies on RemoveAt
  // turning such an index down.
  m_aPostPaintControls.RemoveAt(m_aPostPaintControls.Find(pControl));
}

namespace {
// Returning null keeps the walk going, so that every control of the subtree is reached.
CControlUI* CALLBACK ReapOne(CControlUI* pThis, LPVOID pData) {
  static_cast<CPaintManagerUI*>(pData)->ReapObjects(pThis);
  return nullptr;
}
}  // namespace

// Detaches a subtree at once but deletes it later. The caller may be running inside an event
// handler of one of these controls, and that handler still has to return through a live object.
void CPaintManagerUI::ReapControl(CControlUI* pControl) {
  if (pControl == nullptr) return;
  // The manager must forget the whole subtree now: once detached, the
  // controls can no longer tell it they are gone when they are deleted.
  pControl->FindControl(ReapOne, this, UIFIND_ALL);
  pControl->SetManager(nullptr, nullptr, false);
  // Only the root of the subtree is queued. The same control must not be reaped twice before the
  // queue is worked off, as each entry is deleted.
  m_aDelayedCleanup.Add(pControl);
  PostAsyncWork();
}

// Makes sure that one work message is on its way. Only the caller that turns the flag from false
// to true posts: three requests in a row give one message, which then serves all three.
void CPaintManagerUI::PostAsyncWork() {
  // Without a window nothing can be posted: the flag stays clear, and the
  // work waits for Init (or the next request once there is a window).
  if (m_hWndPaint == nullptr) return;
  bool expected = false;
  if (m_bAsyncNotifyPosted.compare_exchange_strong(expected, true) &&
      !::PostMessageW(m_hWndPaint, WM_APP_ASYNC_WORK, 0, 0)) {
    // A failed post must clear the flag again; otherwise later requests would wait for a message
    // that is not coming.
    m_bAsyncNotifyPosted.exchange(false);
  }
}

// The sender's own listeners hear first, then the registered notifiers in list order. The size is
// read again on each pass, because a notifier may change the list.
void CPaintManagerUI::DeliverNotify(NotifyMsgUI& msg) {
  if (msg.pSender != nullptr && msg.pSender->OnNotify.HasListeners()) msg.pSender->OnNotify.Fire(&msg);
  for (int i = 0; i < m_aNotifiers.GetSize(); ++i) {
    static_cast<INotifyUI*>(m_aNotifiers.GetAt(i))->Notify(msg);
  }
}

// Deletes the reaped controls first, then delivers the notifications. The size is read anew on
// each pass, so a control queued during a deletion is handled in the same run.
void CPaintManagerUI::ProcessAsyncWork() {
  for (int i = 0; i < m_aDelayedCleanup.GetSize(); ++i) {
    delete static_cast<CControlUI*>(m_aDelayedCleanup.GetAt(i));
  }
  m_aDelayedCleanup.Empty();
  // Cleared before any listener runs, so that a control reaped by a listener gets a new work
  // message. A notification queued by a listener is still picked up by the loop below.
  m_bAsyncNotifyPosted.exchange(false);
  while (m_aAsyncNotify.GetSize() > 0) {
    auto* msg = static_cast<NotifyMsgUI*>(m_aAsyncNotify.GetAt(0));
    // Taken out of the queue before delivery: a listener that runs its own message loop can get
    // back here and must not deliver the same message again.
    m_aAsyncNotify.RemoveAt(0);
    // A sender that was destroyed meanwhile was cleared by ReapObjects; its
    // notification has nobody left to speak for.
    if (msg->pSender != nullptr) DeliverNotify(*msg);
    delete msg;
  }
}

// Packs the arguments into a message on the stack; the other overload adds position and time.
void CPaintManagerUI::SendNotify(CControlUI* pControl, const wchar_t* pstrMessage, WPARAM wParam, LPARAM lParam, bool bAsync) {
  NotifyMsgUI msg;
  msg.pSender = pControl;
  msg.sType = pstrMessage;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, bAsync);
}

// Stamps the position and time of sending, not of delivery. Synchronous messages reach the
// listeners before this returns.
void CPaintManagerUI::SendNotify(NotifyMsgUI& Msg, bool bAsync) {
  Msg.ptMouse = m_ptLastMousePos;
  Msg.dwTimestamp = ::GetTickCount();
  if (m_bUsedVirtualWnd && Msg.pSender != nullptr) Msg.sVirtualWnd = Msg.pSender->GetVirtualWnd();
  if (bAsync) {
    // The caller's message may live on its stack and be gone by delivery time, so the queue gets a
    // heap copy, which ProcessAsyncWork deletes.
    auto* copy = new NotifyMsgUI(Msg);
    m_aAsyncNotify.Add(copy);
    PostAsyncWork();
    return;
  }
  DeliverNotify(Msg);
}

// Takes client coordinates, as GetPos does. The flags limit the search to visible controls that
// take part in hit testing, and where controls overlap the topmost is asked first.
CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  if (m_pRoot == nullptr) return nullptr;
  return m_pRoot->FindControl(__FindControlFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// Looks only in the name map, so a control is found once InitControls has indexed it or its name
// was entered in another way.
CControlUI* CPaintManagerUI::FindControl(const wchar_t* pstrName) const {
  if (pstrName == nullptr) return nullptr;
  return static_cast<CControlUI*>(m_mNameHash.Find(pstrName));
}

// Unnamed controls are skipped, as an empty key would find nothing useful. The result is null in
// both cases, which lets the walk go on.
CControlUI* CALLBACK CPaintManagerUI::__FindControlFromNameHash(CControlUI* pThis, LPVOID pData) {
  auto* pManager = static_cast<CPaintManagerUI*>(pData);
  UiString name = pThis->GetName();
  if (name.IsEmpty()) return nullptr;
  pManager->m_mNameHash.Set(name, pThis);
  return nullptr;
}

// PtInRect leaves out the right and bottom edges: a control from 0 to 100 contains x = 99 but not
// x = 100, so neighbours that touch do not both match.
CControlUI* CALLBACK CPaintManagerUI::__FindControlFromPoint(CControlUI* pThis, LPVOID pData) {
  auto* pt = static_cast<POINT*>(pData);
  const RECT& rc = pThis->GetPos();
  return ::PtInRect(&rc, *pt) ? pThis : nullptr;
}

// With tab stops A, B, C and the focus on B, a forward walk passes A, sets bNextIsIt at B and
// returns C. A backward walk notes A in pLast and returns it on reaching B. With no focus, the
// first tab stop is returned. At either end nothing is returned, and SetNextTabControl wraps
// round.
CControlUI* CALLBACK CPaintManagerUI::__FindControlFromTab(CControlUI* pThis, LPVOID pData) {
  auto* info = static_cast<TabInfo*>(pData);
  // Tested before the tab stop flag, so that a focused control which is not itself a tab stop
  // still marks the starting point.
  if (info->pFocus == pThis) {
    if (info->bForward) info->bNextIsIt = true;
    return info->bForward ? nullptr : info->pLast;
  }
  if ((pThis->GetControlFlags() & UIFLAG_TABSTOP) == 0) return nullptr;
  info->pLast = pThis;
  if (info->bNextIsIt) return pThis;
  if (info->pFocus == nullptr) return pThis;
  return nullptr;
}

// A label's shortcut is meant for the control after it. If a label with shortcut N precedes an
// edit, the label sets bPickNext and is passed over, and the edit is returned. A button with its
// own shortcut matches and is returned at once.
CControlUI* CALLBACK CPaintManagerUI::__FindControlFromShortcut(CControlUI* pThis, LPVOID pData) {
  if (!pThis->IsVisible()) return nullptr;
  auto* fs = static_cast<FindShortcut*>(pData);
  if (fs->ch == static_cast<wchar_t>(towupper(pThis->GetShortcut()))) fs->bPickNext = true;
  if (wcsstr(pThis->GetClass(), L"LabelUI") != nullptr) return nullptr;
  return fs->bPickNext ? pThis : nullptr;
}

// Collects its hits in m_aFoundControls as a side effect, besides returning the control to the
// walk.
CControlUI* CALLBACK CPaintManagerUI::__FindControlsFromUpdate(CControlUI* pThis, LPVOID pData) {
  if (pThis->IsUpdateNeeded()) {
    static_cast<CPaintManagerUI*>(pData)->m_aFoundControls.Add(pThis);
    return pThis;
  }
  return nullptr;
}

// Needs a focused control: m_pFocus is used without a test. The control gets its event first, and
// the listeners are notified after it.
void CPaintManagerUI::SendFocusEvent(int type, CControlUI* pSender, const wchar_t* notify) {
  UiEvent event;
  event.Type = type;
  event.pSender = pSender;
  event.dwTimestamp = ::GetTickCount();
  m_pFocus->Event(event);
  SendNotify(m_pFocus, notify);
}

// m_pFocus is cleared only after the event, because SendFocusEvent uses it to find the control
// that is losing the focus.
void CPaintManagerUI::TakeFocusFor(CControlUI* pControl) {
  if (m_pFocus == nullptr) return;
  SendFocusEvent(UIEVENT_KILLFOCUS, pControl, L"killfocus");
  m_pFocus = nullptr;
}

// Moves the focus within the tree and brings the keyboard focus to the window if needed. Asking
// for the control that already has it sends no events.
void CPaintManagerUI::SetFocus(CControlUI* pControl) {
  HWND hFocusWnd = ::GetFocus();
  if (hFocusWnd != m_hWndPaint && pControl != m_pFocus && m_hWndPaint) ::SetFocus(m_hWndPaint);
  if (pControl == m_pFocus) return;
  TakeFocusFor(pControl);
  if (pControl == nullptr) return;
  // The old control has already lost the focus here, so asking for a hidden, disabled or foreign
  // control leaves nobody focused.
  if (pControl->GetManager() != this || !pControl->IsVisible() || !pControl->IsEnabled()) return;
  m_pFocus = pControl;
  SendFocusEvent(UIEVENT_SETFOCUS, pControl, L"setfocus");
}

// Prepares the focus for a later forward step instead of setting it. With tab stops A, B, C and B
// wanted, the backward walk silently puts m_pFocus on A, and the next forward SetNextTabControl
// lands on B. If A is wanted the walk finds nothing, and a step from no focus picks A.
void CPaintManagerUI::SetFocusNeeded(CControlUI* pControl) {
  if (m_hWndPaint) ::SetFocus(m_hWndPaint);
  if (pControl == nullptr) return;
  TakeFocusFor(pControl);
  TabInfo info{pControl, nullptr, false, false};
  if (m_pRoot) m_pFocus = m_pRoot->FindControl(__FindControlFromTab, &info, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
  m_bFocusNeeded = true;
  if (m_pRoot != nullptr) m_pRoot->NeedUpdate();
}

// Moves the focus to the next or previous tab stop, wrapping at the ends. Returns false when there
// is no tree or no usable tab stop.
bool CPaintManagerUI::SetNextTabControl(bool bForward) {
  // Visibility and order may change with the pending update, so a forward step is only noted and a
  // repaint requested. The true result means accepted, not done.
  if (m_bUpdateNeeded && bForward) {
    m_bFocusNeeded = true;
    if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
    return true;
  }
  if (m_pRoot == nullptr) return false;
  TabInfo info1{m_pFocus, nullptr, bForward, false};
  CControlUI* pControl = m_pRoot->FindControl(__FindControlFromTab, &info1, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
  if (pControl == nullptr) {
    if (bForward) {
      // Past the last tab stop, a second walk with no focus returns the first one.
      TabInfo info2{bForward ? nullptr : info1.pLast, nullptr, bForward, false};
      pControl = m_pRoot->FindControl(__FindControlFromTab, &info2, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
    } else {
      // The focus was on the first tab stop, so the walk ran on to the end and pLast now holds the
      // last one.
      pControl = info1.pLast;
    }
    if (pControl == nullptr) {
      // Not a single control can take the focus, so the old one is released as well and the
      // pending request is dropped.
      SetFocus(nullptr);
      m_bFocusNeeded = false;
      return false;
    }
  }
  SetFocus(pControl);
  m_bFocusNeeded = false;
  return true;
}

void CPaintManagerUI::SetCapture() {
  ::SetCapture(m_hWndPaint);
  // While this is set, WM_MOUSEMOVE leaves the hovered control as it is and WM_SETCURSOR is
  // answered without asking a control.
  m_bMouseCapture = true;
}

void CPaintManagerUI::ReleaseCapture() {
  ::ReleaseCapture();
  m_bMouseCapture = false;
}

// A timer is known by its control, window and local ID. A killed one is started again under its
// old window timer ID, with the new interval. One that is still running is left alone, and the
// result is false.
bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
  for (int i = 0; i < m_aTimers.GetSize(); ++i) {
    auto* t = static_cast<TimerInfo*>(m_aTimers.GetAt(i));
    if (t->pSender == pControl && t->hWnd == m_hWndPaint && t->nLocalID == nTimerID) {
      if (t->bKilled) {
        if (::SetTimer(m_hWndPaint, t->uWinTimer, uElapse, nullptr)) {
          t->bKilled = false;
          return true;
        }
        return false;
      }
      return false;
    }
  }
  // Different controls may use the same local ID, so the window timer gets a number of its own;
  // the WM_TIMER handler translates it back.
  m_uTimerID = (m_uTimerID + 1) % 0xF0;
  // The entry is made only after Windows has accepted the timer, so a failure leaves nothing to
  // undo.
  if (!::SetTimer(m_hWndPaint, m_uTimerID, uElapse, nullptr)) return false;
  auto* t = new TimerInfo;
  t->hWnd = m_hWndPaint;
  t->pSender = pControl;
  t->nLocalID = nTimerID;
  t->uWinTimer = m_uTimerID;
  t->bKilled = false;
  return m_aTimers.Add(t);
}

// Marks the entry instead of deleting it. A WM_TIMER already in the queue is not withdrawn by
// KillTimer, and the mark makes the handler ignore it. Returns false if the timer is unknown or
// already stopped.
bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
  for (int i = 0; i < m_aTimers.GetSize(); ++i) {
    auto* t = static_cast<TimerInfo*>(m_aTimers.GetAt(i));
    if (t->pSender == pControl && t->hWnd == m_hWndPaint && t->nLocalID == nTimerID) {
      if (!t->bKilled) {
        if (::IsWindow(m_hWndPaint)) ::KillTimer(t->hWnd, t->uWinTimer);
        t->bKilled = true;
        return true;
      }
    }
  }
  return false;
}

// Deletes the control's timers for good; ReapObjects relies on this, since an entry left behind
// would send events to a deleted control.
void CPaintManagerUI::KillTimer(CControlUI* pControl) {
  int count = m_aTimers.GetSize();
  for (int i = 0, j = 0; i < count; ++i) {
    // j counts the entries removed so far, because each removal shifts the rest down. With timers
    // of A, B, A and A removed: i = 0 removes index 0, i = 1 looks at index 0 (B), and i = 2
    // removes index 1.
    auto* t = static_cast<TimerInfo*>(m_aTimers.GetAt(i - j));
    if (t->pSender == pControl && t->hWnd == m_hWndPaint) {
      if (!t->bKilled && ::IsWindow(m_hWndPaint)) ::KillTimer(t->hWnd, t->uWinTimer);
      delete t;
      m_aTimers.RemoveAt(i - j);
      ++j;
    }
  }
}

// Entries are matched against the current m_hWndPaint, so this belongs before a change of window.
// The array is emptied once the loop is done, which keeps the indexes steady.
void CPaintManagerUI::RemoveAllTimers() {
  for (int i = 0; i < m_aTimers.GetSize(); ++i) {
    auto* t = static_cast<TimerInfo*>(m_aTimers.GetAt(i));
    if (t->hWnd == m_hWndPaint) {
      if (!t->bKilled && ::IsWindow(m_hWndPaint)) ::KillTimer(t->hWnd, t->uWinTimer);
      delete t;
    }
  }
  m_aTimers.Empty();
}

// Generates an Add and a Remove method for each listener list. The lists hold plain pointers and
// own nothing, so a listener has to be removed before it is destroyed. Remove returns false for
// one that is not listed.
#define TESVA_LIST_OPS(Name, list, Type)                                 \
  bool CPaintManagerUI::Add##Name(Type p) { return list.Add(p); }        \
  bool CPaintManagerUI::Remove##Name(Type p) {                           \
    int i = list.Find(p);                                                \
    if (i < 0) return false;                                             \
    return list.RemoveAt(i);                                             \
  }
TESVA_LIST_OPS(Notifier, m_aNotifiers, INotifyUI*)
TESVA_LIST_OPS(PreMessageFilter, m_aPreMessageFilters, IMessageFilterUI*)
TESVA_LIST_OPS(MessageFilter, m_aMessageFilters, IMessageFilterUI*)
TESVA_LIST_OPS(TranslateAccelerator, m_aTranslateAccelerator, ITranslateAccelerator*)
TESVA_LIST_OPS(PostPaint, m_aPostPaintControls, CControlUI*)
#undef TESVA_LIST_OPS

bool CPaintManagerUI::RemoveNativeWindow(HWND hChildWnd) {
  // The index found in one array is used for both, which keeps each window beside its control.
  int i = m_aNativeWindow.Find(hChildWnd);
  if (i < 0) return false;
  m_aNativeWindow.RemoveAt(i);
  m_aNativeWindowControl.RemoveAt(i);
  return true;
}

bool CPaintManagerUI::AddNativeWindowForTesting(CControlUI* pControl, HWND hChildWnd) {
  // A window may be listed once only, as RemoveNativeWindow takes out just the first match.
  if (hChildWnd == nullptr || m_aNativeWindow.Find(hChildWnd) >= 0) return false;
  m_aNativeWindow.Add(hChildWnd);
  m_aNativeWindowControl.Add(pControl);
  return true;
}

RECT CPaintManagerUI::GetChildWindowRect(HWND hChildWnd) {
  // Zeroed first, so that a failed GetWindowRect does not leave random values. The rectangle then
  // goes from screen to client coordinates as two points, its top left and bottom right corners.
  RECT rc{};
  ::GetWindowRect(hChildWnd, &rc);
  ::MapWindowPoints(HWND_DESKTOP, m_hWndPaint, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

// The first control of a group creates the array. Returns false only if the control is already a
// member, so a group holds each control once.
bool CPaintManagerUI::AddOptionGroup(const wchar_t* pStrGroupName, CControlUI* pControl) {
  auto* group = static_cast<UiPtrArray*>(m_mOptionGroup.Find(pStrGroupName));
  if (group) {
    if (group->Find(pControl) >= 0) return false;
    group->Add(pControl);
    return true;
  }
  group = new UiPtrArray(6);
  group->Add(pControl);
  m_mOptionGroup.Insert(pStrGroupName, group);
  return true;
}

// Returns null for an unknown group. The array still belongs to the manager and is deleted when
// its last member is removed, so the pointer should not be kept.
UiPtrArray* CPaintManagerUI::GetOptionGroup(const wchar_t* pStrGroupName) {
  return static_cast<UiPtrArray*>(m_mOptionGroup.Find(pStrGroupName));
}

void CPaintManagerUI::RemoveOptionGroup(const wchar_t* pStrGroupName, CControlUI* pControl) {
  auto* group = static_cast<UiPtrArray*>(m_mOptionGroup.Find(pStrGroupName));
  if (!group) return;
  int i = group->Find(pControl);
  if (i >= 0) group->RemoveAt(i);
  // Empty groups are not kept: the array goes together with its name, and AddOptionGroup makes a
  // new one when needed.
  if (group->IsEmpty()) {
    delete group;
    m_mOptionGroup.Remove(pStrGroupName);
  }
}

void CPaintManagerUI::RemoveAllOptionGroups() {
  for (int i = 0; i < m_mOptionGroup.GetSize(); ++i) {
    const wchar_t* key = m_mOptionGroup.GetKeyAt(i);
    // The map holds bare pointers, so each array is deleted here. Keys are left in place during
    // the loop, since removing them would shift the positions being walked.
    if (key) delete static_cast<UiPtrArray*>(m_mOptionGroup.Find(key, false));
  }
  m_mOptionGroup.RemoveAll();
}

// An accelerator reports that it used the message by returning 0. The first to do so ends the
// search, and the later ones are not asked.
bool CPaintManagerUI::TranslateAccelerator(LPMSG pMsg) {
  for (int i = 0; i < m_aTranslateAccelerator.GetSize(); ++i) {
    LRESULT lResult = static_cast<ITranslateAccelerator*>(m_aTranslateAccelerator.GetAt(i))->TranslateAccelerator(pMsg);
    if (lResult == 0) return true;
  }
  return false;
}

// Meant for the message loop before dispatch; true means that the message is used up and should
// not be dispatched.
bool CPaintManagerUI::TranslateMessage(const LPMSG pMsg) {
  UiPtrArray* managers = GetPaintManagers();
  UINT uStyle = ::GetWindowLongW(pMsg->hwnd, GWL_STYLE);
  LRESULT lRes = 0;
  // A child window's message concerns the managers of the windows above it, so the chain of
  // parents is climbed for each manager. The result of PreMessageHandler is not passed on here, so
  // the child still gets its message unless an accelerator took it.
  if (uStyle & WS_CHILD) {
    HWND hWndParent = ::GetParent(pMsg->hwnd);
    for (int i = 0; i < managers->GetSize(); ++i) {
      auto* pT = static_cast<CPaintManagerUI*>(managers->GetAt(i));
      HWND hTempParent = hWndParent;
      while (hTempParent) {
        if (pMsg->hwnd == pT->GetPaintWindow() || hTempParent == pT->GetPaintWindow()) {
          if (pT->TranslateAccelerator(pMsg)) return true;
          pT->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, lRes);
        }
        hTempParent = ::GetParent(hTempParent);
      }
    }
  } else {
    for (int i = 0; i < managers->GetSize(); ++i) {
      auto* pT = static_cast<CPaintManagerUI*>(managers->GetAt(i));
      if (pMsg->hwnd == pT->GetPaintWindow()) {
        if (pT->TranslateAccelerator(pMsg)) return true;
        // For a window that is not a child only its own manager counts, and that manager's verdict
        // decides whether the message is dispatched.
        return pT->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, lRes);
      }
    }
  }
  return false;
}

// Filters come first and can stop everything else. After them come tab navigation, shortcuts and
// system keys for the focused control. A true result keeps the message from being dispatched.
bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  for (int i = 0; i < m_aPreMessageFilters.GetSize(); ++i) {
    bool bHandled = false;
    LRESULT lResult = static_cast<IMessageFilterUI*>(m_aPreMessageFilters.GetAt(i))->MessageHandler(uMsg, wParam, lParam, bHandled);
    if (bHandled) {
      lRes = lResult;
      return true;
    }
  }
  switch (uMsg) {
    case WM_KEYDOWN: {
      if (wParam == VK_TAB) {
        // A hidden or disabled control that still has the focus has no say over the Tab key.
        if (m_pFocus && m_pFocus->IsVisible() && m_pFocus->IsEnabled()) {
          const wchar_t* cls = m_pFocus->GetClass();
          if (wcsstr(cls, L"RichEditUI") != nullptr) {
            // A rich edit that wants Tab characters keeps the key.
            auto* richEdit = static_cast<CRichEditUI*>(m_pFocus->GetInterface(L"RichEdit"));
            if (richEdit != nullptr && richEdit->IsWantTab()) return false;
          }
          if (wcsstr(cls, L"WkeWebkitUI") != nullptr) return false;
        }
        // GetKeyState is negative while Shift is down, so Tab alone steps forward and Shift+Tab
        // backward. The result stays false, so the key message is still dispatched.
        SetNextTabControl(::GetKeyState(VK_SHIFT) >= 0);
        return false;
      }
      break;
    }
    case WM_SYSCHAR: {
      if (m_pRoot == nullptr) return false;
      // Both sides of the comparison are in upper case, so Alt+n and Alt+N reach the same control.
      FindShortcut fs{static_cast<wchar_t>(towupper(static_cast<wint_t>(wParam))), false};
      // Document order, so that a label's shortcut reaches the control that
      // follows it (searching top-first would hand it to the one before).
      CControlUI* pControl = m_pRoot->FindControl(__FindControlFromShortcut, &fs, UIFIND_ENABLED | UIFIND_ME_FIRST);
      if (pControl != nullptr) {
        // The control is focused first and then activated. Returning true keeps the key from
        // default processing, which would look for a menu with that letter.
        pControl->SetFocus();
        pControl->Activate();
        return true;
      }
      break;
    }
    case WM_SYSKEYDOWN: {
      if (m_pFocus != nullptr) {
        UiEvent event;
        event.Type = UIEVENT_SYSKEY;
        // Carries the virtual key code, not a translated character.
        event.chKey = static_cast<wchar_t>(wParam);
        event.ptMouse = m_ptLastMousePos;
        event.wKeyState = MapKeyState();
        event.dwTimestamp = ::GetTickCount();
        m_pFocus->Event(event);
      }
      break;
    }
    default:
      break;
  }
  return false;
}

// Filters are asked first, then the message is turned into control events. Cases that end in break
// return false, so the window's further processing still takes place.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (m_hWndPaint == nullptr) return false;
  for (int i = 0; i < m_aMessageFilters.GetSize(); ++i) {
    bool bHandled = false;
    LRESULT lResult = static_cast<IMessageFilterUI*>(m_aMessageFilters.GetAt(i))->MessageHandler(uMsg, wParam, lParam, bHandled);
    if (bHandled) {
      lRes = lResult;
      // A filter that uses up a mouse message must not freeze m_ptLastMousePos, because later
      // notifications carry that position. Wheel and context menu messages come in screen
      // coordinates and are converted.
      switch (uMsg) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
          m_ptLastMousePos = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
          break;
        case WM_CONTEXTMENU:
        case WM_MOUSEWHEEL: {
          POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
          ::ScreenToClient(m_hWndPaint, &pt);
          m_ptLastMousePos = pt;
          break;
        }
        default:
          break;
      }
      return true;
    }
  }
  // A layered window draws its whole area itself: answering WM_NCCALCSIZE with 0 leaves no frame,
  // and WM_NCPAINT then has nothing to draw.
  if (m_bLayered) {
    switch (uMsg) {
      case WM_NCCALCSIZE:
      case WM_NCPAINT:
        lRes = 0;
        return true;
      case WM_NCACTIVATE:
        if (::IsIconic(m_hWndPaint)) return false;
        // On deactivation, wParam is 0 and TRUE lets the change go ahead. On activation Windows
        // ignores the result.
        lRes = wParam == 0 ? TRUE : FALSE;
        return true;
      default:
        break;
    }
  }

  // Fills in what the events have in common. The position is the last known one, so handlers that
  // have a newer point store it in the event themselves.
  auto makeEvent = [&](int type) {
    UiEvent e;
    e.Type = type;
    e.ptMouse = m_ptLastMousePos;
    e.wParam = wParam;
    e.lParam = lParam;
    e.dwTimestamp = ::GetTickCount();
    return e;
  };
  // Keys go to one control, the key in chKey.
  auto sendKeyEvent = [&](int type, CControlUI* target) {
    UiEvent event = makeEvent(type);
    event.pSender = target;
    event.chKey = static_cast<wchar_t>(wParam);
    event.wKeyState = MapKeyState();
    target->Event(event);
  };

  switch (uMsg) {
    case WM_APP_ASYNC_WORK:
      ProcessAsyncWork();
      break;
    // Controls get an end to whatever they were in the middle of: a leave for the hovered one, a
    // button-up for the pressed one and a kill-focus for the focused one. The message is then left
    // to go on, so the window can close.
    case WM_CLOSE: {
      UiEvent event = makeEvent(0);
      event.wKeyState = MapKeyState();
      if (m_pEventHover != nullptr) {
        event.Type = UIEVENT_MOUSELEAVE;
        event.pSender = m_pEventHover;
        m_pEventHover->Event(event);
      }
      if (m_pEventClick != nullptr) {
        event.Type = UIEVENT_BUTTONUP;
        event.pSender = m_pEventClick;
        m_pEventClick->Event(event);
      }
      SetFocus(nullptr);
      if (::GetActiveWindow() == m_hWndPaint) {
        HWND hwndParent = ::GetWindow(m_hWndPaint, GW_OWNER);
        // The owner gets the keyboard focus while this window still exists, but only if this
        // window is the active one.
        if (hwndParent != nullptr) ::SetFocus(hwndParent);
      }
      if (m_hwndTooltip != nullptr) {
        ::DestroyWindow(m_hwndTooltip);
        m_hwndTooltip = nullptr;
      }
      break;
    }
    case WM_ERASEBKGND:
      // Says that the background is done, so Windows does not fill it before WM_PAINT, which would
      // show as flicker.
      lRes = 1;
      return true;
    case WM_PAINT:
      PaintPass();
      return true;
    case WM_PRINTCLIENT:
      PrintClientPass(reinterpret_cast<HDC>(wParam), lParam);
      break;
    case WM_GETMINMAXINFO: {
      auto* lpMMI = reinterpret_cast<LPMINMAXINFO>(lParam);
      SIZE mn = GetMinInfo(), mx = GetMaxInfo();
      // Each dimension is set only if it has a limit: a minimum of 300 by 0 changes the width and
      // keeps the system's height.
      if (mn.cx > 0) lpMMI->ptMinTrackSize.x = mn.cx;
      if (mn.cy > 0) lpMMI->ptMinTrackSize.y = mn.cy;
      if (mx.cx > 0) lpMMI->ptMaxTrackSize.x = lpMMI->ptMaxSize.x = mx.cx;
      if (mx.cy > 0) lpMMI->ptMaxTrackSize.y = lpMMI->ptMaxSize.y = mx.cy;
      break;
    }
    case WM_SIZE: {
      if (m_pFocus != nullptr) {
        UiEvent event = makeEvent(UIEVENT_WINDOWSIZE);
        event.pSender = m_pFocus;
        m_pFocus->Event(event);
      }
      // Marks the root for a new layout; the resize itself moves no controls here.
      if (m_pRoot != nullptr) m_pRoot->NeedUpdate();
      return true;
    }
    case WM_TIMER: {
      for (int i = 0; i < m_aTimers.GetSize(); ++i) {
        auto* t = static_cast<TimerInfo*>(m_aTimers.GetAt(i));
        // Killed entries are passed over, as a message may have been queued before the timer was
        // stopped.
        if (t->hWnd == m_hWndPaint && t->uWinTimer == LOWORD(wParam) && !t->bKilled) {
          UiEvent event = makeEvent(UIEVENT_TIMER);
          event.pSender = t->pSender;
          // The control knows its timer by the local ID it gave to SetTimer, not by the window's
          // number.
          event.wParam = t->nLocalID;
          t->pSender->Event(event);
          // The handler may have added or deleted timers, so t and the index are not used again
          // after the event.
          break;
        }
      }
      break;
    }
    case WM_MOUSEHOVER: {
      // Windows reports a hover once per request; clearing the flag makes the next mouse move ask
      // again.
      m_bMouseTracking = false;
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      CControlUI* pHover = FindControl(pt);
      if (pHover == nullptr) break;
      if (m_pEventHover != nullptr) {
        UiEvent event = makeEvent(UIEVENT_MOUSEHOVER);
        event.pSender = m_pEventHover;
        event.ptMouse = pt;
        event.wKeyState = MapKeyState();
        m_pEventHover->Event(event);
      }
      UiString sToolTip = pHover->GetToolTip();
      if (sToolTip.IsEmpty()) return true;
      ::ZeroMemory(&m_ToolTip, sizeof(TOOLINFOW));
      m_ToolTip.cbSize = sizeof(TOOLINFOW);
      m_ToolTip.uFlags = TTF_IDISHWND;
      m_ToolTip.hwnd = m_hWndPaint;
      m_ToolTip.uId = reinterpret_cast<UINT_PTR>(m_hWndPaint);
      m_ToolTip.hinst = m_hInstance;
      // m_ToolTip keeps a pointer to the text and is passed again later to hide the tip, so the
      // text has to outlive this handler.
      static UiString tipText;
      tipText = sToolTip;
      m_ToolTip.lpszText = const_cast<wchar_t*>(tipText.GetData());
      m_ToolTip.rect = pHover->GetPos();
      // Created on the first hover over a control with a tip, then used again until WM_CLOSE
      // destroys it.
      if (m_hwndTooltip == nullptr) {
        m_hwndTooltip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWndPaint, nullptr, m_hInstance, nullptr);
        ::SendMessageW(m_hwndTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&m_ToolTip));
        ::SendMessageW(m_hwndTooltip, TTM_SETMAXTIPWIDTH, 0, pHover->GetToolTipWidth());
      }
      if (!::IsWindowVisible(m_hwndTooltip)) {
        ::SendMessageW(m_hwndTooltip, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&m_ToolTip));
        ::SendMessageW(m_hwndTooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&m_ToolTip));
      }
      return true;
    }
    case WM_MOUSELEAVE: {
      if (m_hwndTooltip != nullptr) ::SendMessageW(m_hwndTooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&m_ToolTip));
      // A leave can arrive while the pointer is still over the window. The position is therefore
      // checked: over the client area the move is replayed there, otherwise a move to (-1, -1)
      // makes the hovered control get its leave event. The tracking flag is still set during that
      // move, so it makes no new request.
      if (m_bMouseTracking) {
        POINT pt{};
        RECT rcWnd{};
        ::GetCursorPos(&pt);
        ::GetWindowRect(m_hWndPaint, &rcWnd);
        if (!::IsIconic(m_hWndPaint) && ::GetActiveWindow() == m_hWndPaint && ::PtInRect(&rcWnd, pt)) {
          if (::SendMessageW(m_hWndPaint, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)) == HTCLIENT) {
            ::ScreenToClient(m_hWndPaint, &pt);
            ::SendMessageW(m_hWndPaint, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
          } else {
            ::SendMessageW(m_hWndPaint, WM_MOUSEMOVE, 0, MAKELPARAM(-1, -1));
          }
        } else {
          ::SendMessageW(m_hWndPaint, WM_MOUSEMOVE, 0, MAKELPARAM(-1, -1));
        }
      }
      m_bMouseTracking = false;
      break;
    }
    case WM_MOUSEMOVE: {
      if (!m_bMouseTracking) {
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_HOVER | TME_LEAVE;
        tme.hwndTrack = m_hWndPaint;
        // Before there is a tooltip window its delay cannot be asked for, so m_iHoverTime is used.
        tme.dwHoverTime = m_hwndTooltip == nullptr
                              ? static_cast<DWORD>(m_iHoverTime)
                              : static_cast<DWORD>(::SendMessageW(m_hwndTooltip, TTM_GETDELAYTIME, TTDT_INITIAL, 0L));
        _TrackMouseEvent(&tme);
        m_bMouseTracking = true;
      }
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      m_ptLastMousePos = pt;
      CControlUI* pNewHover = FindControl(pt);
      if (pNewHover != nullptr && pNewHover->GetManager() != this) break;
      UiEvent event = makeEvent(0);
      event.ptMouse = pt;
      event.wKeyState = MapKeyState();
      // During a capture the hovered control stays the same, so a drag across other controls sends
      // them no enter or leave events.
      if (!IsCaptured()) {
        pNewHover = FindControl(pt);
        if (pNewHover != nullptr && pNewHover->GetManager() != this) break;
        if (pNewHover != m_pEventHover && m_pEventHover != nullptr) {
          event.Type = UIEVENT_MOUSELEAVE;
          event.pSender = m_pEventHover;
          CControlUI* old = m_pEventHover;
          // Cleared before the event, so that a handler which comes back here does not send a
          // second leave. Going from A to B therefore gives a leave to A, no hover for a moment,
          // then an enter to B.
          m_pEventHover = nullptr;
          old->Event(event);
          if (m_hwndTooltip != nullptr) ::SendMessageW(m_hwndTooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&m_ToolTip));
        }
        if (pNewHover != m_pEventHover && pNewHover != nullptr) {
          event.Type = UIEVENT_MOUSEENTER;
          event.pSender = pNewHover;
          // Set before the event, so that the manager can clear it if the handler reaps the
          // control.
          m_pEventHover = pNewHover;
          pNewHover->Event(event);
        }
      }
      // The pressed control gets the moves in place of the one under the pointer, which lets it
      // follow a drag beyond its own bounds.
      if (m_pEventClick != nullptr) {
        event.Type = UIEVENT_MOUSEMOVE;
        event.pSender = m_pEventClick;
        m_pEventClick->Event(event);
      } else if (pNewHover != nullptr) {
        event.Type = UIEVENT_MOUSEMOVE;
        event.pSender = pNewHover;
        pNewHover->Event(event);
      }
      break;
    }
    case WM_LBUTTONDOWN: {
      if (!m_bNoActivate) ::SetFocus(m_hWndPaint);
      if (m_pRoot == nullptr) break;
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      m_ptLastMousePos = pt;
      CControlUI* pControl = FindControl(pt);
      if (pControl == nullptr || pControl->GetManager() != this) break;
      // Recorded before the focus changes, so that ReapObjects can clear it; the test before the
      // event depends on that.
      m_pEventClick = pControl;
      SetCapture();
      pControl->SetFocus();
      UiEvent event = makeEvent(UIEVENT_BUTTONDOWN);
      event.pSender = pControl;
      event.ptMouse = pt;
      event.wKeyState = static_cast<WORD>(wParam);
      // The focus change may have reaped the control.
      if (m_pEventClick == pControl) pControl->Event(event);
      break;
    }
    case WM_LBUTTONDBLCLK: {
      if (!m_bNoActivate) ::SetFocus(m_hWndPaint);
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      m_ptLastMousePos = pt;
      CControlUI* pControl = FindControl(pt);
      if (pControl == nullptr || pControl->GetManager() != this) break;
      UiEvent event = makeEvent(UIEVENT_DBLCLICK);
      event.pSender = pControl;
      event.ptMouse = pt;
      event.wKeyState = static_cast<WORD>(wParam);
      pControl->Event(event);
      // The sequence is down, up, double click, up. Recording the control here gives the second up
      // its target.
      m_pEventClick = pControl;
      break;
    }
    // The release goes to the control that was pressed, wherever the pointer is now; the control
    // can compare ptMouse with its bounds to tell a click from a drag away.
    case WM_LBUTTONUP: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      m_ptLastMousePos = pt;
      if (m_pEventClick == nullptr) break;
      ReleaseCapture();
      CControlUI* pClick = m_pEventClick;
      // Cleared before the event, because the handler may open a dialog or reap the control, and
      // the press is over by then.
      m_pEventClick = nullptr;
      UiEvent event = makeEvent(UIEVENT_BUTTONUP);
      event.pSender = pClick;
      event.ptMouse = pt;
      event.wKeyState = static_cast<WORD>(wParam);
      pClick->Event(event);
      break;
    }
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      if (!m_bNoActivate) ::SetFocus(m_hWndPaint);
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      m_ptLastMousePos = pt;
      CControlUI* pControl = FindControl(pt);
      if (pControl == nullptr || pControl->GetManager() != this) break;
      pControl->SetFocus();
      SetCapture();
      UiEvent event = makeEvent(uMsg == WM_RBUTTONDOWN ? UIEVENT_RBUTTONDOWN : UIEVENT_MBUTTONDOWN);
      event.pSender = pControl;
      event.ptMouse = pt;
      event.wKeyState = static_cast<WORD>(wParam);
      pControl->Event(event);
      m_pEventClick = pControl;
      break;
    }
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      if (m_bMouseCapture) ReleaseCapture();
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      m_ptLastMousePos = pt;
      // The control under the pointer at release replaces the pressed one and stays recorded.
      // Default processing of the right button's release produces WM_CONTEXTMENU, whose handler
      // sends its event to this control.
      m_pEventClick = FindControl(pt);
      if (m_pEventClick == nullptr) break;
      UiEvent event = makeEvent(uMsg == WM_RBUTTONUP ? UIEVENT_RBUTTONUP : UIEVENT_MBUTTONUP);
      event.pSender = m_pEventClick;
      event.ptMouse = pt;
      event.wKeyState = static_cast<WORD>(wParam);
      m_pEventClick->Event(event);
      break;
    }
    case WM_CONTEXTMENU: {
      if (m_pRoot == nullptr) break;
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ::ScreenToClient(m_hWndPaint, &pt);
      m_ptLastMousePos = pt;
      // A context menu request goes to the control left by the mouse handlers; without one, no
      // control is told.
      if (m_pEventClick == nullptr) break;
      ReleaseCapture();
      UiEvent event = makeEvent(UIEVENT_CONTEXTMENU);
      event.pSender = m_pEventClick;
      event.ptMouse = pt;
      event.wKeyState = static_cast<WORD>(LOWORD(wParam));
      event.lParam = reinterpret_cast<LPARAM>(m_pEventClick);
      CControlUI* pClick = m_pEventClick;
      m_pEventClick = nullptr;
      pClick->Event(event);
      break;
    }
    case WM_MOUSEWHEEL: {
      if (m_pRoot == nullptr) break;
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ::ScreenToClient(m_hWndPaint, &pt);
      m_ptLastMousePos = pt;
      CControlUI* pControl = FindControl(pt);
      if (pControl == nullptr || pControl->GetManager() != this) break;
      // The cast restores the sign: a high word of 0xFF88 is -120, not 65416, and gives
      // SB_LINEDOWN. The event carries the direction in the low word of wParam and the distance in
      // the high word.
      int zDelta = static_cast<short>(HIWORD(wParam));
      UiEvent event = makeEvent(UIEVENT_SCROLLWHEEL);
      event.pSender = pControl;
      event.wParam = MAKELONG(zDelta < 0 ? SB_LINEDOWN : SB_LINEUP, zDelta);
      event.lParam = lParam;
      event.ptMouse = pt;
      event.wKeyState = MapKeyState();
      // Scrolling can bring another control under a pointer that has not moved, so a mouse move to
      // the same place follows to bring the hover up to date.
      pControl->Event(event);
      ::SendMessageW(m_hWndPaint, WM_MOUSEMOVE, 0, MAKELPARAM(m_ptLastMousePos.x, m_ptLastMousePos.y));
      break;
    }
    case WM_CHAR: {
      if (m_pRoot == nullptr || m_pFocus == nullptr) break;
      sendKeyEvent(UIEVENT_CHAR, m_pFocus);
      break;
    }
    case WM_KEYDOWN: {
      if (m_pRoot == nullptr || m_pFocus == nullptr) break;
      sendKeyEvent(UIEVENT_KEYDOWN, m_pFocus);
      // Takes the focus as it stands after the key event, so if the handler moved the focus, the
      // key-up goes to the new control.
      m_pEventKey = m_pFocus;
      break;
    }
    case WM_KEYUP: {
      // A key pressed while another window had the focus has no record here, and its release is
      // ignored.
      if (m_pRoot == nullptr || m_pEventKey == nullptr) break;
      sendKeyEvent(UIEVENT_KEYUP, m_pEventKey);
      m_pEventKey = nullptr;
      break;
    }
    case WM_SETCURSOR: {
      if (m_pRoot == nullptr) break;
      if (LOWORD(lParam) != HTCLIENT) break;
      // Keeps the current cursor during a drag, whatever control the pointer passes over.
      if (m_bMouseCapture) return true;
      POINT pt{};
      ::GetCursorPos(&pt);
      ::ScreenToClient(m_hWndPaint, &pt);
      CControlUI* pControl = FindControl(pt);
      if (pControl == nullptr) break;
      // Controls without this flag leave the cursor to default processing, which sets the class
      // cursor.
      if ((pControl->GetControlFlags() & UIFLAG_SETCURSOR) == 0) break;
      UiEvent event = makeEvent(UIEVENT_SETCURSOR);
      event.pSender = pControl;
      event.ptMouse = pt;
      event.wKeyState = MapKeyState();
      pControl->Event(event);
      return true;
    }
    case WM_SETFOCUS: {
      // The window has regained the keyboard focus. The control that had it is told again, but the
      // listeners get no notification, since the focus within the tree did not change.
      if (m_pFocus != nullptr) {
        UiEvent event = makeEvent(UIEVENT_SETFOCUS);
        event.pSender = m_pFocus;
        m_pFocus->Event(event);
      }
      break;
    }
    case WM_KILLFOCUS: {
      // A button-up may not arrive once another window has the focus, so the capture is not kept.
      // m_pFocus stays for the return.
      if (IsCaptured()) ReleaseCapture();
      break;
    }
    case WM_NOTIFY: {
      // Sent from another thread or program, the header pointer means
      // nothing here (posted ones never arrive, see above).
      if (::InSendMessageEx(nullptr) != ISMEX_NOSEND) {
        lRes = 0;
        return true;
      }
      auto* lpNMHDR = reinterpret_cast<LPNMHDR>(lParam);
      // Sent back to the control it came from, so that a wrapper around a native control can
      // handle its own notifications; its answer becomes the result.
      if (lpNMHDR != nullptr) lRes = ::SendMessageW(lpNMHDR->hwndFrom, kReflectedNotify, wParam, lParam);
      return true;
    }
    case WM_COMMAND: {
      // Menu and accelerator commands have no control window in lParam, so there is nobody to send
      // them back to.
      if (lParam == 0) break;
      HWND hWndChild = reinterpret_cast<HWND>(lParam);
      // WM_COMMAND, 0x0111, arrives at the child as 0x2111. A zero answer counts as not handled
      // and leaves the command to further processing.
      lRes = ::SendMessageW(hWndChild, 0x2000 + uMsg, wParam, lParam);
      if (lRes != 0) return true;
      break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      if (lParam == 0) break;
      HWND hWndChild = reinterpret_cast<HWND>(lParam);
      // The child answers with the brush for its background. Zero means that it has none to offer,
      // and default processing supplies the system's colours.
      lRes = ::SendMessageW(hWndChild, 0x2000 + uMsg, wParam, lParam);
      if (lRes != 0) return true;
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace Tesva
