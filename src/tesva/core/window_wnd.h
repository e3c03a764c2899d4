/*
 * Declares the window wrapper and the notification pump, which do not depend on each other. A
 * class derived from CNotifyPump lists its handlers between the BEGIN and END macros, which build
 * a static table linked to its base class's table; GetMessageMap gives base code the table of the
 * actual class. A class derived from CWindowWnd names its window class, overrides HandleMessage,
 * and calls Create.
 */
#pragma once
// Binds one object to one Win32 window, runs the modal loop, and dispatches
// control notifications to member handlers through static message maps.
#include <windows.h>

#include "tesva/core/ui_defs.h"
#include "tesva/utils/ui_string_ptr_map.h"

namespace Tesva {

// The call that hands a window its region (SetWindowRgn). A test puts its
// own in place to see what becomes of the region; null: the system's.
using SetWindowRgnCall = int(WINAPI*)(HWND, HRGN, BOOL);
// The replacement applies to the whole process until null is passed.
void SetWindowRgnCallForTesting(SetWindowRgnCall call);

class CNotifyPump;
typedef void (CNotifyPump::*UiMsgMethod)(NotifyMsgUI&);
typedef void (CNotifyPump::*UiMsgMethodWL)(WPARAM, LPARAM);

// UiSig_end marks the end of a table; the other values match the union members below with the same
// suffix.
enum UiSigType { UiSig_end = 0, UiSig_lwl = 1, UiSig_vn = 2 };

// The members share storage: a handler is stored through pfn and can be read back with the
// signature it really has.
union UiMessageMapFunctions {
  UiMsgMethod pfn;
  UiMsgMethod pfn_Notify_vn;
  UiMsgMethodWL pfn_Notify_lwl;
};

struct MessageMapEntryUI {
  const wchar_t* sMsgType;
  const wchar_t* sCtrlName;
  UINT nSig;
  UiMsgMethod pfn;
};

// Links a class's entries to its base class's map, so a lookup can go on to inherited handlers.
struct MessageMapUI {
  const MessageMapUI* pBaseMap;
  const MessageMapEntryUI* lpEntries;
};

// Leaves the access at protected, so members declared after it need their own access specifier.
#define TESVA_DECLARE_MESSAGE_MAP()                   \
 private:                                            \
  static const ::Tesva::MessageMapEntryUI _messageEntries[]; \
                                                     \
 protected:                                          \
  static const ::Tesva::MessageMapUI messageMap;     \
  const ::Tesva::MessageMapUI* GetMessageMap() const override;

// Opens the entry array, which stays open until TESVA_END_MESSAGE_MAP closes it; just entry macros
// may stand between them.
#define TESVA_BEGIN_MESSAGE_MAP(theClass, baseClass)                                              \
  const ::Tesva::MessageMapUI* theClass::GetMessageMap() const { return &theClass::messageMap; } \
  const ::Tesva::MessageMapUI theClass::messageMap = {&baseClass::messageMap, &theClass::_messageEntries[0]}; \
  const ::Tesva::MessageMapEntryUI theClass::_messageEntries[] = {
// The empty control name ties the entry to no particular control. The cast compiles only for
// handlers of classes derived from CNotifyPump.
#define TESVA_ON_MSGTYPE(msgtype, memberFxn) \
  {msgtype, L"", ::Tesva::UiSig_vn, static_cast<::Tesva::UiMsgMethod>(&memberFxn)},
#define TESVA_ON_MSGTYPE_CTRNAME(msgtype, ctrname, memberFxn) \
  {msgtype, ctrname, ::Tesva::UiSig_vn, static_cast<::Tesva::UiMsgMethod>(&memberFxn)},
#define TESVA_END_MESSAGE_MAP() \
  { L"", L"", ::Tesva::UiSig_end, nullptr } \
  };

class CNotifyPump {
 public:
  virtual ~CNotifyPump() = default;
  bool AddVirtualWnd(const wchar_t* strName, CNotifyPump* pObject);
  bool RemoveVirtualWnd(const wchar_t* strName);
  void NotifyPump(NotifyMsgUI& msg);
  bool LoopDispatch(NotifyMsgUI& msg);

 protected:
  static const MessageMapEntryUI _messageEntries[];
  static const MessageMapUI messageMap;
  virtual const MessageMapUI* GetMessageMap() const;

 private:
  UiStringPtrMap m_VirtualWndMap{83};
};

// The window keeps a raw pointer to this object, so the object must stay alive and in place until
// OnFinalMessage.
class CWindowWnd {
 public:
  CWindowWnd();

  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  bool RegisterWindowClass();
  bool RegisterSuperclass();

  HWND Create(HWND hwndParent, const wchar_t* pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc, HMENU hMenu = nullptr);
  HWND Create(HWND hwndParent, const wchar_t* pstrName, DWORD dwStyle, DWORD dwExStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU hMenu = nullptr);
  void Unsubclass();
  void ShowWindow(bool bShow = true, bool bTakeFocus = true);
  UINT ShowModal();
  void Close(UINT nRet = IDOK);
  void CenterWindow();
  void SetIcon(UINT nRes);

  LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0L);
  LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0L);
  void ResizeClient(int cx = -1, int cy = -1);

  virtual const wchar_t* GetWindowClassName() const = 0;
  // Null means a class of its own; a name makes Create superclass that existing control.
  virtual const wchar_t* GetSuperClassName() const;
  virtual UINT GetClassStyle() const;
  // Overrides should pass on what they do not handle, or the default behaviour is lost.
  virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  // Called after m_hWnd is cleared, so the old handle comes as the argument.
  virtual void OnFinalMessage(HWND hWnd);

 protected:
  // Clips the window, unless it is minimised, to its rect with the corners
  // rounded by szRoundCorner.
  void SetRoundCornerRegion(SIZE szRoundCorner);

  static LRESULT CALLBACK __WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK __ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  HWND m_hWnd;
  WNDPROC m_OldWndProc;
  bool m_bSubclassed;
};

}  // namespace Tesva
