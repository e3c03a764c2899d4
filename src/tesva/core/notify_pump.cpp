/*
 * Routes a notification to a handler method chosen from static message maps. NotifyPump first
 * offers the message to the pumps registered under its virtual window name, then falls back to
 * this object's own maps. LoopDispatch does the lookup and the call, and its result tells
 * NotifyPump whether a registered pump took the message.
 */
#include "tesva/core/control.h"
#include "tesva/core/window_wnd.h"

namespace Tesva {

// The null base pointer ends the walk in LoopDispatch, so a chain of maps has to finish in a map
// like this one.
const MessageMapUI CNotifyPump::messageMap = {nullptr, &CNotifyPump::_messageEntries[0]};
const MessageMapEntryUI CNotifyPump::_messageEntries[] = {{L"", L"", UiSig_end, nullptr}};
const MessageMapUI* CNotifyPump::GetMessageMap() const { return &CNotifyPump::messageMap; }

bool CNotifyPump::AddVirtualWnd(const wchar_t* strName, CNotifyPump* pObject) {
  // A name that is already taken keeps its first pump; the caller has to remove it before
  // registering another.
  if (m_VirtualWndMap.Find(strName) != nullptr) return false;
  m_VirtualWndMap.Insert(strName, pObject);
  return true;
}

bool CNotifyPump::RemoveVirtualWnd(const wchar_t* strName) {
  if (m_VirtualWndMap.Find(strName) == nullptr) return false;
  m_VirtualWndMap.Remove(strName);
  return true;
}

bool CNotifyPump::LoopDispatch(NotifyMsgUI& msg) {
  const MessageMapEntryUI* found = nullptr;
  UiString senderName;
  if (msg.pSender) senderName = msg.pSender->GetName();
  // Maps are searched from GetMessageMap() towards the base, and the first map with a match wins,
  // even if a base map names the sender exactly.
  for (const MessageMapUI* map = GetMessageMap(); map != nullptr && found == nullptr; map = map->pBaseMap) {
    const MessageMapEntryUI* anyName = nullptr;
    for (const MessageMapEntryUI* e = map->lpEntries; e->nSig != UiSig_end; ++e) {
      if (msg.sType.Compare(e->sMsgType) != 0) continue;
      if (e->sCtrlName[0] != L'\0' && senderName.Compare(e->sCtrlName) == 0) {
        found = e;
        break;
      }
      // An entry without a control name is only remembered, since a later entry in the same map
      // may name the sender. With several such entries the last one is used.
      if (e->sCtrlName[0] == L'\0') anyName = e;
    }
    if (found == nullptr) found = anyName;
  }
  if (found == nullptr) return false;
  UiMessageMapFunctions mmf;
  mmf.pfn = found->pfn;
  switch (found->nSig) {
    case UiSig_lwl:
      (this->*mmf.pfn_Notify_lwl)(msg.wParam, msg.lParam);
      return true;
    case UiSig_vn:
      (this->*mmf.pfn_Notify_vn)(msg);
      return true;
    // An entry with another signature counts as unhandled, and base maps are not tried after it.
    default:
      return false;
  }
}

void CNotifyPump::NotifyPump(NotifyMsgUI& msg) {
  if (!msg.sVirtualWnd.IsEmpty()) {
    for (int i = 0; i < m_VirtualWndMap.GetSize(); ++i) {
      const wchar_t* key = m_VirtualWndMap.GetKeyAt(i);
      if (key && _wcsicmp(key, msg.sVirtualWnd) == 0) {
        auto* pObject = static_cast<CNotifyPump*>(m_VirtualWndMap.Find(key, false));
        // Calls LoopDispatch rather than NotifyPump, so virtual windows registered with that pump
        // are not searched in turn. If it declines, the loop goes on.
        if (pObject && pObject->LoopDispatch(msg)) return;
      }
    }
  }
  LoopDispatch(msg);
}

}  // namespace Tesva
