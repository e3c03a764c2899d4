/*
 * Fixes the values and record layouts that windows, controls and the paint manager exchange: event
 * codes grouped by marker values so that a range test can classify them, bit flags to be combined,
 * and plain records. The callback interfaces have one pure virtual method each and no virtual
 * destructor, so an implementing object must not be deleted through such a pointer.
 */
#pragma once
// Records and interfaces shared by the paint manager, the controls and the
// windows: events, notifications, listeners, find flags, font, image and
// image-description records.
#include <windows.h>

#include "tesva/utils/ui_rect.h"
#include "tesva/utils/ui_string.h"

namespace Tesva {

class CControlUI;
class CPaintManagerUI;

// Names with a double underscore are markers that count on from the entry before: UIEVENT__KEYEND
// is 7, UIEVENT__MOUSEBEGIN 8 and UIEVENT__MOUSEEND 22. The codes 9 to 21 are all taken, so a
// further mouse event means moving the end marker and the values after it.
enum UiEventType {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN,
  UIEVENT_KEYDOWN = 3,
  UIEVENT_KEYUP = 4,
  UIEVENT_CHAR = 5,
  UIEVENT_SYSKEY = 6,
  UIEVENT__KEYEND,
  UIEVENT__MOUSEBEGIN,
  UIEVENT_MOUSEMOVE = 9,
  UIEVENT_MOUSELEAVE = 10,
  UIEVENT_MOUSEENTER = 11,
  UIEVENT_MOUSEHOVER = 12,
  UIEVENT_BUTTONDOWN = 13,
  UIEVENT_BUTTONUP = 14,
  UIEVENT_RBUTTONDOWN = 15,
  UIEVENT_RBUTTONUP = 16,
  UIEVENT_MBUTTONDOWN = 17,
  UIEVENT_MBUTTONUP = 18,
  UIEVENT_DBLCLICK = 19,
  UIEVENT_CONTEXTMENU = 20,
  UIEVENT_SCROLLWHEEL = 21,
  UIEVENT__MOUSEEND,
  UIEVENT_KILLFOCUS = 23,
  UIEVENT_SETFOCUS = 24,
  UIEVENT_WINDOWSIZE = 25,
  UIEVENT_SETCURSOR = 26,
  UIEVENT_TIMER = 27,
  UIEVENT__LAST,
};

// Both bounds are exclusive, so exactly 9 to 21 pass, from UIEVENT_MOUSEMOVE to
// UIEVENT_SCROLLWHEEL.
inline bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

// The first four bits equal the MK_ mouse key bits of Windows.
enum UiKeyState {
  UIKEYSTATE_LBUTTON = 0x01,
  UIKEYSTATE_RBUTTON = 0x02,
  UIKEYSTATE_SHIFT = 0x04,
  UIKEYSTATE_CONTROL = 0x08,
  UIKEYSTATE_ALT = 0x20,
};

// UIFIND_ALL is 0 and cannot be tested with &; it stands for no filter bit set. UIFIND_ME_FIRST
// uses bit 31, which is why the base type is unsigned.
enum UiFindFlags : UINT {
  UIFIND_ALL = 0x00000000,
  UIFIND_VISIBLE = 0x00000001,
  UIFIND_ENABLED = 0x00000002,
  UIFIND_HITTEST = 0x00000004,
  UIFIND_UPDATETEST = 0x00000008,
  UIFIND_TOP_FIRST = 0x00000010,
  UIFIND_ME_FIRST = 0x80000000,
};

enum UiControlFlags { UIFLAG_TABSTOP = 0x01, UIFLAG_SETCURSOR = 0x02 };

// State bits shared by the buttons, options, edits, scroll bars and sliders.
enum UiState { UISTATE_FOCUSED = 0x01, UISTATE_SELECTED = 0x02, UISTATE_DISABLED = 0x04, UISTATE_HOT = 0x08,
               UISTATE_PUSHED = 0x10, UISTATE_READONLY = 0x20, UISTATE_CAPTURED = 0x40 };

struct UiEvent {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  wchar_t chKey = 0;
  WORD wKeyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// sType carries the event name, such as L"click", that message maps select on.
struct NotifyMsgUI {
  UiString sType;
  UiString sVirtualWnd;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class INotifyUI {
 public:
  virtual void Notify(NotifyMsgUI& msg) = 0;
};

class IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

class ITranslateAccelerator {
 public:
  virtual LRESULT TranslateAccelerator(MSG* pMsg) = 0;
};

class IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(const wchar_t* pstrClass) = 0;
};

class IQueryControlText {
 public:
  // Null means there is no text for the id; UiResourceManager then shows the id itself.
  virtual const wchar_t* QueryControlText(const wchar_t* lpstrId, const wchar_t* lpstrType) = 0;
};

typedef CControlUI*(CALLBACK* FINDCONTROLPROC)(CControlUI*, LPVOID);
typedef CControlUI* (*LPCREATECONTROL)(const wchar_t* pstrType);

struct UiFontInfo {
  HFONT hFont = nullptr;
  UiString sFontName;
  int iSize = 0;
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
  TEXTMETRICW tm{};
};

struct UiImageInfo {
  void* pImage = nullptr;  // Gdiplus::Image*, kept opaque outside the render engine
  HBITMAP hBitmap = nullptr;
  LPBYTE pBits = nullptr;
  LPBYTE pSrcBits = nullptr;
  int nX = 0;
  int nY = 0;
  bool bAlpha = false;
  bool bUseHSL = false;
  UiString sResType;
  DWORD dwMask = 0;
};

// Members such as dwMask and bHole have no initialiser, so the constructor relies on Clear() for
// their first values; a new plain field has to be set there too.
struct ImageDrawInfo {
  ImageDrawInfo() { Clear(); }
  void Parse(const wchar_t* pStrImage, const wchar_t* pStrModify, CPaintManagerUI* pManager);
  void Clear();

  UiString sDrawString;
  UiString sDrawModify;
  UiString sImageName;
  UiString sResType;
  UiRect rcDest;
  UiRect rcSource;
  UiRect rcCorner;
  DWORD dwMask;
  BYTE uFade;
  int uRotate;
  bool bHole;
  bool bTiledX;
  bool bTiledY;
  bool bHSL;
  bool bGdiplus;
  UiSize szImage;
  UiRect rcPadding;
  UiString sAlign;
};

// Nothing here has a default, so whoever makes a record must fill in each field.
struct TimerInfo {
  CControlUI* pSender;
  UINT nLocalID;
  HWND hWnd;
  UINT uWinTimer;
  bool bKilled;
};

// Attribute value helpers: every control reads skin values the same way.
bool ParseBool(const wchar_t* value);
DWORD ParseColor(const wchar_t* value);
// Reads up to four comma-separated integers; stops at the end of the text.
UiRect ParseRect(const wchar_t* value);
// Reads at most two integers, in the same way as ParseRect.
UiSize ParseSize(const wchar_t* value);

}  // namespace Tesva
