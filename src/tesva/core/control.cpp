// The control base: fields, setters and getters, and the attribute reader.
#include "tesva/core/control.h"

#include <cstdlib>
#include <cwchar>

#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

// A new control belongs to no manager and no parent, so until SetManager runs the size getters
// return unscaled values, and timers, focus requests and virtual window names are ignored. It
// starts visible, enabled and open to mouse and keyboard, with a size limit of 9999 by 9999 before
// scaling. The map size 83 is repeated in RemoveAllCustomAttribute.
CControlUI::CControlUI()
    : m_pManager(nullptr), m_pParent(nullptr), m_bUpdateNeeded(true), m_bMenuUsed(false), m_cxyMax(9999, 9999),
      m_bVisible(true), m_bInternVisible(true), m_bEnabled(true), m_bMouseEnabled(true), m_bKeyboardEnabled(true),
      m_bFocused(false), m_bFloat(false), m_uFloatAlign(0), m_bSetPos(false), m_bRichEvent(false), m_bDragEnabled(false),
      m_bDropEnabled(false), m_bResourceText(false), m_chShortcut(0), m_pTag(0), m_dwBackColor(0), m_dwBackColor2(0),
      m_dwBackColor3(0), m_dwForeColor(0), m_dwBorderColor(0), m_dwFocusBorderColor(0), m_bColorHSL(false),
      m_nBorderSize(0), m_nBorderStyle(PS_SOLID), m_nTooltipWidth(300), m_wCursor(0), m_mCustomAttrHash(83) {}

// Listeners run first, while the custom attributes and the manager pointer still exist. By then
// the parts added by derived classes are already destroyed, so a listener that calls a virtual
// method on the control reaches this class's version. ReapObjects comes last so that the manager
// gets the pointer while the object's fields are still alive.
CControlUI::~CControlUI() {
  if (OnDestroy.HasListeners()) OnDestroy.Fire(this);
  RemoveAllCustomAttribute();
  if (m_pManager != nullptr) m_pManager->ReapObjects(this);
}

// Sizes are stored unscaled and converted on each read through the manager's DPI object. Without a
// manager the stored value is returned as it is. Code inside the class that reads a field such as
// m_cxyFixed directly gets the unscaled number, and passing a getter's result back to its setter
// would scale it twice.
int CControlUI::ScaleValue(int v) const { return m_pManager ? m_pManager->GetDPIObj()->Scale(v) : v; }
UiRect CControlUI::ScaleRectValue(const RECT& rc) const {
  return m_pManager ? m_pManager->GetDPIObj()->GetScaledRect(rc) : UiRect(rc);
}
UiSize CControlUI::ScaleSizeValue(const SIZE& sz) const {
  return m_pManager ? m_pManager->GetDPIObj()->GetScaledSize(sz) : UiSize(sz);
}

UiString CControlUI::GetName() const { return m_sName; }
void CControlUI::SetName(const wchar_t* pstrName) { m_sName = pstrName; }
const wchar_t* CControlUI::GetClass() const { return L"ControlUI"; }
// The name is compared without regard to case. The result is this control's address as a
// CControlUI, so the caller must cast the void pointer back to exactly that type; in a class with
// several bases the other bases can lie at different addresses.
void* CControlUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"Control") == 0) return this;
  return nullptr;
}
UINT CControlUI::GetControlFlags() const { return 0; }
// Changes nothing itself: it only reports whether the control may be activated, which needs it to
// be both visible and enabled.
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }
CPaintManagerUI* CControlUI::GetManager() const { return m_pManager; }
// Both pointers are stored before Init, so DoInit and the OnInit listeners can already use them.
// With a null parent Init is not called here, whatever bInit says.
void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  m_pManager = pManager;
  m_pParent = pParent;
  if (bInit && m_pParent) Init();
}
CControlUI* CControlUI::GetParent() const { return m_pParent; }

namespace {
// Declared here because GetText needs it before its definition at the end of the file, which
// follows the include of resource_manager.h. Blocks of the unnamed namespace in one source file
// are the same namespace, so the declarations all refer to one function.
const wchar_t* ResourceText(const UiString& key);
}

// With the resource flag set, m_sText holds a key and not the text to show, and the key is looked
// up again on every call. Without the flag the stored text is returned directly.
UiString CControlUI::GetText() const {
  if (!m_bResourceText) return m_sText;
  return UiString(ResourceText(m_sText));
}

void CControlUI::SetText(const wchar_t* pstrText) {
  if (m_sText == pstrText) return;
  m_sText = pstrText;
  // The literal is the four characters brace, backslash, n, brace, which let an attribute value
  // carry a line break: one{\n}two is stored as two lines.
  m_sText.Replace(L"{\\n}", L"\n");
  Invalidate();
}

bool CControlUI::IsResourceText() const { return m_bResourceText; }
// The stored strings stay untouched; only their reading changes, from plain text to lookup key or
// back. The same flag governs the tooltip.
void CControlUI::SetResourceText(bool bResource) {
  if (m_bResourceText == bResource) return;
  m_bResourceText = bResource;
  Invalidate();
}
bool CControlUI::IsDragEnabled() const { return m_bDragEnabled; }
void CControlUI::SetDragEnabled(bool bDrag) { m_bDragEnabled = bDrag; }
bool CControlUI::IsDropEnabled() const { return m_bDropEnabled; }
void CControlUI::SetDropEnabled(bool bDrop) { m_bDropEnabled = bDrop; }
bool CControlUI::IsRichEvent() const { return m_bRichEvent; }
void CControlUI::SetRichEvent(bool bEnable) { m_bRichEvent = bEnable; }

// The position with the parent's top left corner as origin. A control at 120,80,220,110 in a
// parent at 100,50 gives 20,30,120,60. Without a parent the result is an empty rectangle, not the
// control's own position.
RECT CControlUI::GetRelativePos() const {
  if (m_pParent == nullptr) return RECT{0, 0, 0, 0};
  UiRect rc = m_rcItem;
  const RECT& rcParent = m_pParent->GetPos();
  rc.Offset(-rcParent.left, -rcParent.top);
  return rc;
}
// The base control has no inset or scroll bars, so its client area is its whole rectangle; a
// container overrides this.
RECT CControlUI::GetClientPos() const { return m_rcItem; }
const RECT& CControlUI::GetPos() const { return m_rcItem; }
int CControlUI::GetWidth() const { return m_rcItem.right - m_rcItem.left; }
int CControlUI::GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
int CControlUI::GetX() const { return m_rcItem.left; }
int CControlUI::GetY() const { return m_rcItem.top; }

RECT CControlUI::GetPadding() const { return ScaleRectValue(m_rcPadding); }
void CControlUI::SetPadding(RECT rcPadding) {
  m_rcPadding = rcPadding;
  NeedParentUpdate();
}
SIZE CControlUI::GetFixedXY() const { return ScaleSizeValue(m_cXY); }
void CControlUI::SetFixedXY(SIZE szXY) {
  m_cXY.cx = szXY.cx;
  m_cXY.cy = szXY.cy;
  NeedParentUpdate();
}
SIZE CControlUI::GetFixedSize() const { return ScaleSizeValue(m_cxyFixed); }
int CControlUI::GetFixedWidth() const { return ScaleValue(m_cxyFixed.cx); }
// A negative width is ignored and the old one stays, while zero is accepted. Unlike the minimum
// and maximum setters, this one asks the parent for a new layout even when the value is unchanged.
void CControlUI::SetFixedWidth(int cx) {
  if (cx < 0) return;
  m_cxyFixed.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const { return ScaleValue(m_cxyFixed.cy); }
void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = cy;
  NeedParentUpdate();
}
int CControlUI::GetMinWidth() const { return ScaleValue(m_cxyMin.cx); }
// The limit is stored without comparing it to the maximum, so code that applies both limits
// decides which one wins when they cross.
void CControlUI::SetMinWidth(int cx) {
  if (m_cxyMin.cx == cx || cx < 0) return;
  m_cxyMin.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMaxWidth() const { return ScaleValue(m_cxyMax.cx); }
void CControlUI::SetMaxWidth(int cx) {
  if (m_cxyMax.cx == cx || cx < 0) return;
  m_cxyMax.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMinHeight() const { return ScaleValue(m_cxyMin.cy); }
void CControlUI::SetMinHeight(int cy) {
  if (m_cxyMin.cy == cy || cy < 0) return;
  m_cxyMin.cy = cy;
  NeedParentUpdate();
}
int CControlUI::GetMaxHeight() const { return ScaleValue(m_cxyMax.cy); }
void CControlUI::SetMaxHeight(int cy) {
  if (m_cxyMax.cy == cy || cy < 0) return;
  m_cxyMax.cy = cy;
  NeedParentUpdate();
}
UiFloatPercent CControlUI::GetFloatPercent() const { return m_piFloatPercent; }
void CControlUI::SetFloatPercent(UiFloatPercent percent) {
  m_piFloatPercent = percent;
  NeedParentUpdate();
}
void CControlUI::SetFloatAlign(UINT uAlign) {
  m_uFloatAlign = uAlign;
  NeedParentUpdate();
}
UINT CControlUI::GetFloatAlign() const { return m_uFloatAlign; }

UiString CControlUI::GetToolTip() const {
  if (!m_bResourceText) return m_sToolTip;
  return UiString(ResourceText(m_sToolTip));
}
// Each <n> marker becomes a carriage return and line feed. Nothing is repainted, since the tooltip
// is not part of the control's own picture.
void CControlUI::SetToolTip(const wchar_t* pstrText) {
  UiString s(pstrText);
  s.Replace(L"<n>", L"\r\n");
  m_sToolTip = s;
}
void CControlUI::SetToolTipWidth(int nWidth) { m_nTooltipWidth = nWidth; }
int CControlUI::GetToolTipWidth() const { return ScaleValue(m_nTooltipWidth); }
WORD CControlUI::GetCursor() const { return m_wCursor; }
void CControlUI::SetCursor(WORD wCursor) {
  m_wCursor = wCursor;
  Invalidate();
}
wchar_t CControlUI::GetShortcut() const { return m_chShortcut; }
void CControlUI::SetShortcut(wchar_t ch) { m_chShortcut = ch; }
bool CControlUI::IsContextMenuUsed() const { return m_bMenuUsed; }
void CControlUI::SetContextMenuUsed(bool bMenuUsed) { m_bMenuUsed = bMenuUsed; }
const UiString& CControlUI::GetUserData() const { return m_sUserData; }
void CControlUI::SetUserData(const wchar_t* pstrText) { m_sUserData = pstrText; }
UINT_PTR CControlUI::GetTag() const { return m_pTag; }
void CControlUI::SetTag(UINT_PTR pTag) { m_pTag = pTag; }
// Two independent flags must both be true, so a control hidden through one of them stays hidden
// however the other is set.
bool CControlUI::IsVisible() const { return m_bVisible && m_bInternVisible; }
bool CControlUI::IsEnabled() const { return m_bEnabled; }
void CControlUI::SetEnabled(bool bEnabled) {
  if (m_bEnabled == bEnabled) return;
  m_bEnabled = bEnabled;
  Invalidate();
}
bool CControlUI::IsMouseEnabled() const { return m_bMouseEnabled; }
void CControlUI::SetMouseEnabled(bool bEnabled) { m_bMouseEnabled = bEnabled; }
bool CControlUI::IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
void CControlUI::SetKeyboardEnabled(bool bEnabled) { m_bKeyboardEnabled = bEnabled; }
bool CControlUI::IsFocused() const { return m_bFocused; }
// Only passes the request to the manager; m_bFocused is not changed here, and without a manager
// the call does nothing.
void CControlUI::SetFocus() {
  if (m_pManager != nullptr) m_pManager->SetFocus(this);
}
bool CControlUI::IsFloat() const { return m_bFloat; }
void CControlUI::SetFloat(bool bFloat) {
  if (m_bFloat == bFloat) return;
  m_bFloat = bFloat;
  NeedParentUpdate();
}

// DoInit runs before the event, so listeners see a control whose derived class has finished its
// own setup.
void CControlUI::Init() {
  DoInit();
  if (OnInit.HasListeners()) OnInit.Fire(this);
}
void CControlUI::DoInit() {}

// The offered space is ignored: the base control asks for its fixed size, scaled. A class that
// sizes itself by its content has to override this.
SIZE CControlUI::EstimateSize(SIZE) { return GetFixedSize(); }

void CControlUI::SetGradient(const wchar_t* pStrImage) {
  if (m_sGradient == pStrImage) return;
  m_sGradient = pStrImage;
  Invalidate();
}
// Generates the colour setters. Each returns early when the value is the same, so reapplying a
// style does not cause needless repaints.
#define TESVA_SET_IF_CHANGED(Setter, field)  \
  void CControlUI::Setter(DWORD value) {     \
    if (field == value) return;              \
    field = value;                           \
    Invalidate();                            \
  }
TESVA_SET_IF_CHANGED(SetBkColor, m_dwBackColor)
TESVA_SET_IF_CHANGED(SetBkColor2, m_dwBackColor2)
TESVA_SET_IF_CHANGED(SetBkColor3, m_dwBackColor3)
TESVA_SET_IF_CHANGED(SetForeColor, m_dwForeColor)
TESVA_SET_IF_CHANGED(SetBorderColor, m_dwBorderColor)
TESVA_SET_IF_CHANGED(SetFocusBorderColor, m_dwFocusBorderColor)
#undef TESVA_SET_IF_CHANGED

void CControlUI::SetBkImage(const wchar_t* pStrImage) {
  if (m_sBkImage == pStrImage) return;
  m_sBkImage = pStrImage;
  Invalidate();
}
void CControlUI::SetForeImage(const wchar_t* pStrImage) {
  if (m_sForeImage == pStrImage) return;
  m_sForeImage = pStrImage;
  Invalidate();
}
void CControlUI::SetColorHSL(bool bColorHSL) {
  if (m_bColorHSL == bColorHSL) return;
  m_bColorHSL = bColorHSL;
  Invalidate();
}
SIZE CControlUI::GetBorderRound() const { return ScaleSizeValue(m_cxyBorderRound); }
void CControlUI::SetBorderRound(SIZE cxyRound) {
  m_cxyBorderRound = cxyRound;
  Invalidate();
}
int CControlUI::GetBorderSize() const { return ScaleValue(m_nBorderSize); }
void CControlUI::SetBorderSize(int nSize) {
  if (m_nBorderSize == nSize) return;
  m_nBorderSize = nSize;
  Invalidate();
}
void CControlUI::SetBorderRect(RECT rc) {
  m_rcBorderSize = rc;
  Invalidate();
}
RECT CControlUI::GetBorderRect() const { return ScaleRectValue(m_rcBorderSize); }
int CControlUI::GetLeftBorderSize() const { return ScaleValue(m_rcBorderSize.left); }
void CControlUI::SetLeftBorderSize(int nSize) {
  m_rcBorderSize.left = nSize;
  Invalidate();
}
int CControlUI::GetTopBorderSize() const { return ScaleValue(m_rcBorderSize.top); }
void CControlUI::SetTopBorderSize(int nSize) {
  m_rcBorderSize.top = nSize;
  Invalidate();
}
int CControlUI::GetRightBorderSize() const { return ScaleValue(m_rcBorderSize.right); }
void CControlUI::SetRightBorderSize(int nSize) {
  m_rcBorderSize.right = nSize;
  Invalidate();
}
int CControlUI::GetBottomBorderSize() const { return ScaleValue(m_rcBorderSize.bottom); }
void CControlUI::SetBottomBorderSize(int nSize) {
  m_rcBorderSize.bottom = nSize;
  Invalidate();
}
void CControlUI::SetBorderStyle(int nStyle) {
  m_nBorderStyle = nStyle;
  Invalidate();
}

// Needs the manager, so the name is dropped if it is set before SetManager. The manager is also
// told that virtual window names are in use.
void CControlUI::SetVirtualWnd(const wchar_t* pstrValue) {
  if (m_pManager == nullptr) return;
  m_sVirtualWnd = pstrValue;
  m_pManager->SetUsedVirtualWnd(true);
}
// The nearest name wins: the control's own if it has one, otherwise the search climbs the parents,
// and it yields an empty string when no ancestor has a name. Naming a container therefore covers
// all its descendants that have no name of their own.
UiString CControlUI::GetVirtualWnd() const {
  if (!m_sVirtualWnd.IsEmpty()) return m_sVirtualWnd;
  if (m_pParent != nullptr) return m_pParent->GetVirtualWnd();
  return UiString();
}

// The first value given for a name stays; a later one for the same name is ignored, as are null or
// empty names and values. The map keeps a raw pointer to a heap string owned by this control, so
// the string is deleted at once if Insert refuses it.
void CControlUI::AddCustomAttribute(const wchar_t* pstrName, const wchar_t* pstrAttr) {
  if (pstrName == nullptr || pstrName[0] == 0 || pstrAttr == nullptr || pstrAttr[0] == 0) return;
  if (m_mCustomAttrHash.Find(pstrName) != nullptr) return;
  auto* value = new UiString(pstrAttr);
  if (!m_mCustomAttrHash.Insert(pstrName, value)) delete value;
}
// Returns null for an unknown name. The pointer leads into the stored string, so it must not be
// used after RemoveAllCustomAttribute or after the control is destroyed.
const wchar_t* CControlUI::GetCustomAttribute(const wchar_t* pstrName) const {
  auto* value = static_cast<UiString*>(m_mCustomAttrHash.Find(pstrName));
  return value ? value->GetData() : nullptr;
}
// The map knows nothing of the type behind its pointers, so the strings have to be deleted here
// before Resize resets the table; the other order would lose the only pointers to them.
void CControlUI::RemoveAllCustomAttribute() {
  for (int i = 0; i < m_mCustomAttrHash.GetSize(); ++i) {
    const wchar_t* key = m_mCustomAttrHash.GetKeyAt(i);
    if (key) delete static_cast<UiString*>(m_mCustomAttrHash.Find(key, false));
  }
  m_mCustomAttrHash.Resize(83);
}

bool CControlUI::DrawImage(HDC hDC, const wchar_t* pStrImage, const wchar_t* pStrModify) {
  return UiRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, pStrImage, pStrModify, nullptr);
}

// The shift in hue, saturation and lightness comes from a static function of the manager, so it is
// shared by all controls; m_bColorHSL only decides whether this control follows it.
DWORD CControlUI::GetAdjustColor(DWORD dwColor) {
  if (!m_bColorHSL) return dwColor;
  short H, S, L;
  CPaintManagerUI::GetHSL(&H, &S, &L);
  return UiRenderEngine::AdjustColor(dwColor, H, S, L);
}

// Returns false without a manager. The control itself is passed along with the id, and KillTimer
// must be given the same id to stop the timer.
bool CControlUI::SetTimer(UINT nTimerID, UINT nElapse) {
  if (m_pManager == nullptr) return false;
  return m_pManager->SetTimer(this, nTimerID, nElapse);
}
void CControlUI::KillTimer(UINT nTimerID) {
  if (m_pManager == nullptr) return;
  m_pManager->KillTimer(this, nTimerID);
}

namespace {

const wchar_t* ResourceText(const UiString& key);

struct CursorName {
  const wchar_t* name;
  WORD id;
};
// The cursor attribute's names, matched without regard to case, with the ids of the standard
// Windows cursors.
const CursorName kCursors[] = {{L"arrow", 32512}, {L"ibeam", 32513},    {L"wait", 32514},     {L"cross", 32515},
                               {L"uparrow", 32516}, {L"size", 32640},   {L"icon", 32641},     {L"sizenwse", 32642},
                               {L"sizenesw", 32643}, {L"sizewe", 32644}, {L"sizens", 32645},  {L"sizeall", 32646},
                               {L"no", 32648},     {L"hand", 32649}};

// Colours of the background attributes may carry leading blanks.
DWORD ParseBkColor(const wchar_t* value) {
  while (*value > L'\0' && *value <= L' ') ++value;
  return ParseColor(value);
}

// Styles may name styles (and a style may name itself, or two each other):
// like includes, they nest this deep at most; deeper lists are ignored.
constexpr int kMaxStyleDepth = 16;
// Counts the nested ApplyAttributeList calls on this thread, across all controls, so nesting is
// limited even when it passes from one control to another.
thread_local int g_styleDepth = 0;

// Restores the depth on every way out of ApplyAttributeList, which has many early returns. Copying
// is forbidden because a copy would lower the counter a second time.
struct StyleDepthGuard {
  StyleDepthGuard() { ++g_styleDepth; }
  ~StyleDepthGuard() { --g_styleDepth; }
  StyleDepthGuard(const StyleDepthGuard&) = delete;
  StyleDepthGuard& operator=(const StyleDepthGuard&) = delete;
};

}  // namespace

// Turns one name and value from markup or a style into a setter call. Names ignore case and a null
// value counts as empty, so the branches may read the value without checking. Most branches use
// the same setters as code does, with their checks and repaints. The style branches and
// ApplyAttributeList call each other, and kMaxStyleDepth bounds that recursion.
void CControlUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (pstrValue == nullptr) pstrValue = L"";
  // If there is no manager or it has no such style, the test fails and the chain runs on to its
  // last branch, which keeps the value as a custom attribute named style.
  if (_wcsicmp(pstrName, L"style") == 0 && m_pManager && m_pManager->GetStyle(pstrValue)) {
    ApplyAttributeList(m_pManager->GetStyle(pstrValue));
  } else if (_wcsicmp(pstrName, L"innerstyle") == 0) {
    ApplyAttributeList(pstrValue);
  } else if (_wcsicmp(pstrName, L"pos") == 0) {
    UiRect rc = ParseRect(pstrValue);
    // A negative left or top edge makes the offset come from the opposite edge. Left 10 and right
    // 110 give offset 10 and width 100; left -110 and right -10 give offset -10 and width 100. The
    // absolute difference keeps the size positive whichever edge is larger, so SetFixedWidth does
    // not reject it.
    SIZE szXY{rc.left >= 0 ? rc.left : rc.right, rc.top >= 0 ? rc.top : rc.bottom};
    SetFixedXY(szXY);
    SetFixedWidth(abs(rc.right - rc.left));
    SetFixedHeight(abs(rc.bottom - rc.top));
  } else if (_wcsicmp(pstrName, L"float") == 0) {
    // Without a comma the value is a plain yes or no. With one it is up to four numbers for the
    // float percentage, and floating is switched on as well.
    if (wcschr(pstrValue, L',') == nullptr) {
      SetFloat(ParseBool(pstrValue));
    } else {
      double v[4] = {0, 0, 0, 0};
      const wchar_t* p = pstrValue;
      for (int i = 0; i < 4 && *p; ++i) {
        wchar_t* end = nullptr;
        v[i] = wcstod(p, &end);
        // Stops at the end of the text and leaves the remaining numbers at zero: "0.5,1" gives
        // 0.5, 1, 0, 0. Otherwise exactly one separator character is skipped, whatever it is.
        if (end == nullptr || *end == L'\0') break;
        p = end + 1;
      }
      SetFloatPercent(UiFloatPercent{v[0], v[1], v[2], v[3]});
      SetFloat(true);
    }
  } else if (_wcsicmp(pstrName, L"floatalign") == 0) {
    // Words adjust the current alignment and do not replace it, so an axis that is not mentioned
    // keeps its setting. Bits 1 and 2 mean centre and right, bits 4 and 8 vertical centre and
    // bottom; with neither bit set the axis is left or top. Starting from 0, "right,vcenter" gives
    // 2 and then 6. The word null clears both axes, and unknown words are ignored.
    UINT align = GetFloatAlign();
    UiString value(pstrValue);
    int start = 0;
    int len = value.GetLength();
    while (start <= len) {
      int end = start;
      while (end < len && value[end] != L',' && value[end] != L' ') ++end;
      UiString word = value.Mid(start, end - start);
      if (word.CompareNoCase(L"null") == 0) align = 0;
      else if (word.CompareNoCase(L"left") == 0) align &= ~(1u | 2u);
      else if (word.CompareNoCase(L"center") == 0) align = (align & ~2u) | 1u;
      else if (word.CompareNoCase(L"right") == 0) align = (align & ~1u) | 2u;
      else if (word.CompareNoCase(L"top") == 0) align &= ~(4u | 8u);
      else if (word.CompareNoCase(L"vcenter") == 0) align = (align & ~8u) | 4u;
      else if (word.CompareNoCase(L"bottom") == 0) align = (align & ~4u) | 8u;
      start = end + 1;
    }
    SetFloatAlign(align);
  } else if (_wcsicmp(pstrName, L"padding") == 0) {
    SetPadding(ParseRect(pstrValue));
  } else if (_wcsicmp(pstrName, L"gradient") == 0) {
    SetGradient(pstrValue);
  } else if (_wcsicmp(pstrName, L"bkcolor") == 0 || _wcsicmp(pstrName, L"bkcolor1") == 0) {
    SetBkColor(ParseBkColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"bkcolor2") == 0) {
    SetBkColor2(ParseBkColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"bkcolor3") == 0) {
    SetBkColor3(ParseBkColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"forecolor") == 0) {
    SetForeColor(ParseBkColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"bordercolor") == 0) {
    SetBorderColor(ParseColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"focusbordercolor") == 0) {
    SetFocusBorderColor(ParseColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"colorhsl") == 0) {
    SetColorHSL(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"bordersize") == 0) {
    // A single number sets the uniform border and clears the four side widths, so earlier side
    // values do not linger. A list sets only the side widths and leaves the uniform size as it
    // was.
    if (wcschr(pstrValue, L',') == nullptr) {
      SetBorderSize(_wtoi(pstrValue));
      SetBorderRect(RECT{0, 0, 0, 0});
    } else {
      SetBorderRect(ParseRect(pstrValue));
    }
  } else if (_wcsicmp(pstrName, L"leftbordersize") == 0) {
    SetLeftBorderSize(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"topbordersize") == 0) {
    SetTopBorderSize(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"rightbordersize") == 0) {
    SetRightBorderSize(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"bottombordersize") == 0) {
    SetBottomBorderSize(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"borderstyle") == 0) {
    SetBorderStyle(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"borderround") == 0) {
    SetBorderRound(ParseSize(pstrValue));
  } else if (_wcsicmp(pstrName, L"bkimage") == 0) {
    SetBkImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"foreimage") == 0) {
    SetForeImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"width") == 0) {
    SetFixedWidth(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"height") == 0) {
    SetFixedHeight(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"minwidth") == 0) {
    SetMinWidth(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"minheight") == 0) {
    SetMinHeight(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"maxwidth") == 0) {
    SetMaxWidth(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"maxheight") == 0) {
    SetMaxHeight(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"name") == 0) {
    SetName(pstrValue);
  } else if (_wcsicmp(pstrName, L"drag") == 0) {
    SetDragEnabled(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"drop") == 0) {
    SetDropEnabled(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"resourcetext") == 0) {
    SetResourceText(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"richevent") == 0) {
    SetRichEvent(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"text") == 0) {
    SetText(pstrValue);
  } else if (_wcsicmp(pstrName, L"tooltip") == 0) {
    SetToolTip(pstrValue);
  } else if (_wcsicmp(pstrName, L"userdata") == 0) {
    SetUserData(pstrValue);
  } else if (_wcsicmp(pstrName, L"enabled") == 0) {
    SetEnabled(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"mouse") == 0) {
    SetMouseEnabled(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"keyboard") == 0) {
    SetKeyboardEnabled(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"visible") == 0) {
    SetVisible(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"shortcut") == 0) {
    // Only the first character counts; an empty value yields the terminator, which clears the
    // shortcut.
    SetShortcut(pstrValue[0]);
  } else if (_wcsicmp(pstrName, L"menu") == 0) {
    SetContextMenuUsed(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"cursor") == 0) {
    // A name that is not in the table leaves the current cursor unchanged.
    for (const CursorName& c : kCursors) {
      if (_wcsicmp(pstrValue, c.name) == 0) {
        SetCursor(c.id);
        break;
      }
    }
  } else if (_wcsicmp(pstrName, L"virtualwnd") == 0) {
    SetVirtualWnd(pstrValue);
  } else {
    // Any name not handled above is kept for GetCustomAttribute, so a derived class must handle
    // its own names before passing the rest on to this method.
    AddCustomAttribute(pstrName, pstrValue);
  }
}

// Applies a style name or a list such as width="10" height="20", pair by pair in order, so a later
// pair overrides an earlier one for ordinary properties. A malformed list ends the scan quietly,
// and the pairs before the error stay applied. The control itself is returned in every case.
CControlUI* CControlUI::ApplyAttributeList(const wchar_t* pstrValue) {
  if (pstrValue == nullptr || g_styleDepth >= kMaxStyleDepth) return this;
  StyleDepthGuard depth;
  if (m_pManager != nullptr) {
    // The text is first tried as a style name. What the style holds is applied by a nested call,
    // which tries it as a name again and uses up one more level of depth.
    const wchar_t* style = m_pManager->GetStyle(pstrValue);
    if (style != nullptr) return ApplyAttributeList(style);
  }
  // The scan runs over this call's own copy, so nested lists applied through SetAttribute cannot
  // move the text under p. Line breaks and tabs become blanks because the loop below skips only
  // blanks before a name. Entities are turned into quotes before the scan, so they act as
  // delimiters and not as part of a value.
  UiString sXmlData(pstrValue);
  sXmlData.Replace(L"&quot;", L"\"");
  sXmlData.Replace(L"\r", L" ");
  sXmlData.Replace(L"\n", L" ");
  sXmlData.Replace(L"\t", L" ");
  sXmlData.Trim();
  const wchar_t* p = sXmlData.GetData();
  UiString sName, sValue;
  while (*p != L'\0') {
    while (*p == L' ') ++p;
    sName.Empty();
    sValue.Empty();
    const wchar_t* nameStart = p;
    while (*p != L'\0' && *p != L'=') p = CharNextW(p);
    // The name is everything from the first non-blank up to the equals sign, so a blank before the
    // sign would become part of the name.
    sName.Assign(nameStart, static_cast<int>(p - nameStart));
    // The equals sign and the opening quote must follow each other directly. If the text ends
    // here, the first test reads the terminator and returns, so p does not run past the end.
    if (*p++ != L'=') return this;
    if (*p++ != L'"') return this;
    const wchar_t* valueStart = p;
    while (*p != L'\0' && *p != L'"') p = CharNextW(p);
    // A value without its closing quote is dropped, not applied in part.
    if (*p == L'\0') return this;
    sValue.Assign(valueStart, static_cast<int>(p - valueStart));
    ++p;
    SetAttribute(sName, sValue);
    // One blank or comma must follow the closing quote; the end of the text or any other character
    // ends the list. Further blanks, as after a comma, are skipped at the top of the loop.
    if (*p != L' ' && *p != L',') return this;
    ++p;
  }
  return this;
}

namespace {
const wchar_t* ResourceText(const UiString& key);
}

}  // namespace Tesva

#include "tesva/core/resource_manager.h"

namespace Tesva {
namespace {
// Asks the resource manager for the text behind the key. GetText and GetToolTip copy the result
// into a UiString at once, so their callers hold no pointer into the manager.
const wchar_t* ResourceText(const UiString& key) { return UiResourceManager::GetInstance().GetText(key); }
}  // namespace
}  // namespace Tesva
