/*
 * Hosts the windowless text services for a rich edit. Init fills the default formats from the
 * control, loads the services library and creates the services with this object as their host;
 * from then on the services call the Tx methods, which pass the work to the control, its paint
 * manager or the paint window. In the other direction, the control's setters first store the new
 * value and then notify the services, which can read it back through the Tx getters. The object
 * counts references and deletes itself on the last Release.
 */
#include "tesva/control/txt_win_host.h"

#include <cstring>
#include <cwchar>

#include "tesva/control/rich_edit.h"
#include "tesva/control/scroll_bar.h"
#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

#include "platform/system_library.h"

namespace Tesva {
namespace {

// Stands in for a text limit below 1, both in Init and in SetMaxLength.
constexpr int kDefaultMaxLength = 32767;
constexpr LONG kHimetricPerInch = 2540;
constexpr LONG kTwipsPerInch = 1440;
// Every character-format field the host fills in.
constexpr DWORD kCharFormatMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR | CFM_FACE |
                                  CFM_OFFSET | CFM_CHARSET;
constexpr DWORD kParaFormatMask = 0x8001003F;
constexpr DWORD kScrollBarStyles = WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_DISABLENOSCROLL;

// Both structures carry their size in cbSize, which tells the services which version they are
// given. A packing change would alter the size and the field offsets, so it has to stop the build.
static_assert(sizeof(CHARFORMAT2W) == 116, "the services read the character format by its documented size");
static_assert(sizeof(PARAFORMAT2) == 188, "the services read the paragraph format by its documented size");

// Holds the caller's pointer, not a copy: the string must outlive every Init that reads it. Null
// selects the default library.
const wchar_t* g_library = nullptr;

// Falls back to 96 for a null device context or a failed query. Callers divide by the result, so
// it must stay above zero.
int DeviceDpi(HDC hdc, int index) {
  int dpi = hdc != nullptr ? ::GetDeviceCaps(hdc, index) : 0;
  return dpi > 0 ? dpi : 96;
}

}  // namespace

void CTxtWinHost::SetLibraryForTesting(const wchar_t* pstrLibrary) { g_library = pstrLibrary; }

CTxtWinHost::CTxtWinHost()
    : m_pOwner(nullptr), m_cRefs(0), m_pServices(nullptr), m_dwStyle(0), m_uFlags(0), m_iCaretWidth(0),
      m_iCaretHeight(0), m_iCaretLastWidth(0), m_iCaretLastHeight(0), m_lSelBarWidth(0),
      m_nMaxLength(kDefaultMaxLength), m_rcClient{0, 0, 0, 0}, m_sizelExtent{0, 0}, m_laccelpos(-1),
      m_chPasswordChar(0) {
  std::memset(&m_cf, 0, sizeof(m_cf));
  std::memset(&m_pf, 0, sizeof(m_pf));
}

// The services are deactivated while they are still alive, then the one reference taken in Init is
// dropped. After a failed creation there is nothing to undo.
CTxtWinHost::~CTxtWinHost() {
  if (m_pServices != nullptr) {
    m_pServices->OnTxInPlaceDeactivate();
    m_pServices->Release();
    m_pServices = nullptr;
  }
}

// Copies size, style and face of a GDI font into m_cf and leaves the colour and offset alone. A
// null or unreadable font changes nothing, so the previous format stays in force.
void CTxtWinHost::FillCharFormatFromFont(HFONT hFont) {
  LOGFONTW lf{};
  if (hFont == nullptr || ::GetObjectW(hFont, sizeof(lf), &lf) == 0) return;
  HDC hdc = TxGetDC();
  // A negative lfHeight is a character height in pixels, while yHeight is in twips. At 96 dpi, -16
  // gives 16 * 1440 / 96 = 240 twips, or 12 points.
  m_cf.yHeight = -lf.lfHeight * kTwipsPerInch / DeviceDpi(hdc, LOGPIXELSY);
  // Clears the three effects first, so that going from a bold font to a regular one removes the
  // bold.
  m_cf.dwEffects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
  if (lf.lfWeight >= FW_BOLD) m_cf.dwEffects |= CFE_BOLD;
  if (lf.lfItalic) m_cf.dwEffects |= CFE_ITALIC;
  if (lf.lfUnderline) m_cf.dwEffects |= CFE_UNDERLINE;
  m_cf.bCharSet = lf.lfCharSet;
  m_cf.bPitchAndFamily = lf.lfPitchAndFamily;
  // wcsncpy writes no terminator when the name fills the space, hence the explicit one in the last
  // slot.
  wcsncpy(m_cf.szFaceName, lf.lfFaceName, LF_FACESIZE - 1);
  m_cf.szFaceName[LF_FACESIZE - 1] = L'\0';
}

// Needs a non-null owner, and one call per object. On failure the object still exists with a count
// of 1, so the caller gives it up with Release. Without pcs the style is plain multiline and no
// word wrap is set.
bool CTxtWinHost::Init(CRichEditUI* pOwner, const UiTextHostCreate* pcs) {
  m_pOwner = pOwner;
  // This first reference belongs to the caller. It must exist before the services are created,
  // because they may add and release references of their own on the host.
  m_cRefs = 1;
  CPaintManagerUI* pm = pOwner->GetManager();

  m_cf.cbSize = sizeof(CHARFORMAT2W);
  m_cf.dwMask = kCharFormatMask;
  if (pm != nullptr) {
    UiFontInfo* font = pm->GetFontInfo(pOwner->GetFont());
    if (font != nullptr) FillCharFormatFromFont(font->hFont);
  }
  m_cf.yOffset = 0;
  DWORD color = pOwner->GetTextColor();
  // A layered window treats pure black as see-through.
  if (pm != nullptr && pm->IsLayered()) BumpZeroRgbColor(color);
  m_cf.crTextColor = ToColorRef(color);

  m_pf.cbSize = sizeof(PARAFORMAT2);
  m_pf.dwMask = kParaFormatMask;
  m_pf.wAlignment = PFA_LEFT;
  // The count has to match the number of rgxTabs entries filled in below.
  m_pf.cTabCount = 1;
  m_pf.rgxTabs[0] = 720;

  m_dwStyle = ES_MULTILINE;
  if (pOwner->IsRich()) m_uFlags |= kRich;
  m_nMaxLength = pOwner->GetLimitText();
  if (m_nMaxLength < 1) m_nMaxLength = kDefaultMaxLength;

  if (pcs != nullptr) {
    m_dwStyle = pcs->dwStyle;
    // Text wraps when the style allows no horizontal scrolling: with ES_AUTOHSCROLL or WS_HSCROLL
    // set, long lines run on instead.
    if ((m_dwStyle & (ES_AUTOHSCROLL | WS_HSCROLL)) == 0) m_uFlags |= kWordWrap;
    if (m_dwStyle & ES_CENTER) m_pf.wAlignment = PFA_CENTER;
    else if (m_dwStyle & ES_RIGHT) m_pf.wAlignment = PFA_RIGHT;
  }

  m_uFlags |= kInplaceActive;
  HMODULE library = platform::LoadSystemLibrary(g_library != nullptr ? g_library : L"Msftedit.dll");
  if (library == nullptr) return false;
  // The detour through void* turns the generic function pointer into the factory's type without a
  // direct cast between unrelated function types.
  auto create = reinterpret_cast<PCreateTextServicesFn>(
      reinterpret_cast<void*>(::GetProcAddress(library, "CreateTextServices")));
  if (create == nullptr) return false;
  IUnknown* unknown = nullptr;
  if (FAILED(create(nullptr, this, &unknown)) || unknown == nullptr) return false;
  // QueryInterface gives m_pServices its own reference, so the IUnknown from the factory is
  // released whatever the outcome.
  HRESULT hr = unknown->QueryInterface(kIidITextServices, reinterpret_cast<void**>(&m_pServices));
  unknown->Release();
  if (FAILED(hr) || m_pServices == nullptr) {
    m_pServices = nullptr;
    return false;
  }

  // The limit goes in before the initial text. If setting that text fails, Init returns false but
  // m_pServices stays set, and the destructor releases it.
  ApplyMaxLength();
  if (pcs != nullptr && pcs->pstrText != nullptr) {
    if (FAILED(m_pServices->TxSetText(pcs->pstrText))) return false;
  }
  return true;
}

HRESULT CTxtWinHost::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  // Only the two interfaces this object has are handed out, with a reference added for the caller;
  // other requests get a null pointer, as COM demands.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIidITextHost)) {
    AddRef();
    *ppvObject = static_cast<ITextHost*>(this);
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG CTxtWinHost::AddRef() { return ++m_cRefs; }

ULONG CTxtWinHost::Release() {
  // The count is copied to a local because the member is gone once the object has been deleted.
  ULONG left = --m_cRefs;
  if (left == 0) delete this;
  return left;
}

// Lends the paint manager's device context. It is null without an owner or manager, a case
// DeviceDpi copes with.
HDC CTxtWinHost::TxGetDC() {
  CPaintManagerUI* pm = m_pOwner ? m_pOwner->GetManager() : nullptr;
  return pm ? pm->GetPaintDC() : nullptr;
}

// The context was only borrowed from the paint manager, so there is nothing to free; 1 reports
// success.
INT CTxtWinHost::TxReleaseDC(HDC) { return 1; }

BOOL CTxtWinHost::TxShowScrollBar(INT fnBar, BOOL fShow) {
  if (m_pOwner == nullptr) return FALSE;
  CScrollBarUI* vbar = m_pOwner->GetVerticalScrollBar();
  CScrollBarUI* hbar = m_pOwner->GetHorizontalScrollBar();
  const bool show = fShow == TRUE;
  bool changed = false;
  auto apply = [&](CScrollBarUI* bar) {
    // Skipping a bar that is missing or already in the wanted state keeps repeated calls from
    // causing another layout.
    if (bar == nullptr || bar->IsVisible() == show) return;
    bar->SetVisible(show);
    changed = true;
  };
  if (fnBar == SB_VERT || fnBar == SB_BOTH) apply(vbar);
  if (fnBar == SB_HORZ || fnBar == SB_BOTH) apply(hbar);
  // The client area changes with a bar: lay the control out again.
  if (changed) m_pOwner->NeedUpdate();
  return TRUE;
}

BOOL CTxtWinHost::TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) {
  if (m_pOwner == nullptr) return FALSE;
  const bool wantV = fuSBFlags == SB_VERT || fuSBFlags == SB_BOTH;
  const bool wantH = fuSBFlags == SB_HORZ || fuSBFlags == SB_BOTH;
  // Bars the control already has are asked for again, so that enabling one direction does not
  // request the loss of the other.
  m_pOwner->EnableScrollBar(wantV || m_pOwner->GetVerticalScrollBar() != nullptr,
                            wantH || m_pOwner->GetHorizontalScrollBar() != nullptr);
  // Only disabling both arrows hides a bar; with a single arrow disabled it stays visible.
  const bool show = fuArrowflags != ESB_DISABLE_BOTH;
  if (wantV && m_pOwner->GetVerticalScrollBar() != nullptr) m_pOwner->GetVerticalScrollBar()->SetVisible(show);
  if (wantH && m_pOwner->GetHorizontalScrollBar() != nullptr) m_pOwner->GetHorizontalScrollBar()->SetVisible(show);
  return TRUE;
}

// Turns the services' content range into the bar's travel, which leaves out the part already in
// view. Any value other than SB_VERT or SB_HORZ finds no bar and still succeeds.
BOOL CTxtWinHost::TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL) {
  if (m_pOwner == nullptr) return FALSE;
  CScrollBarUI* bar = nullptr;
  int page = 0;
  if (fnBar == SB_VERT) {
    bar = m_pOwner->GetVerticalScrollBar();
    page = m_rcClient.bottom - m_rcClient.top;
  } else if (fnBar == SB_HORZ) {
    bar = m_pOwner->GetHorizontalScrollBar();
    page = m_rcClient.right - m_rcClient.left;
  }
  if (bar == nullptr) return TRUE;
  // For a range of 0 to 500 in a client area 200 high, the span is 500 and the bar scrolls over
  // 300. A range of 0 to 200 fits exactly, so the bar is hidden.
  const LONG span = nMaxPos - nMinPos;
  const bool show = span > page;
  if (bar->IsVisible() != show) {
    bar->SetVisible(show);
    // Showing or hiding a bar changes the client area, so a layout is needed; a new range on a
    // visible bar is not worth one.
    m_pOwner->NeedUpdate();
  }
  if (show) bar->SetScrollRange(static_cast<int>(span - page));
  return TRUE;
}

BOOL CTxtWinHost::TxSetScrollPos(INT fnBar, INT nPos, BOOL) {
  if (m_pOwner == nullptr) return FALSE;
  CScrollBarUI* bar = fnBar == SB_VERT ? m_pOwner->GetVerticalScrollBar()
                      : fnBar == SB_HORZ ? m_pOwner->GetHorizontalScrollBar()
                                         : nullptr;
  if (bar != nullptr) bar->SetScrollPos(nPos);
  return TRUE;
}

void CTxtWinHost::TxInvalidateRect(LPCRECT prc, BOOL) {
  CPaintManagerUI* pm = m_pOwner ? m_pOwner->GetManager() : nullptr;
  if (pm == nullptr) return;
  // A null rectangle means the whole client area.
  RECT rc = prc != nullptr ? *prc : m_rcClient;
  pm->Invalidate(rc);
}

void CTxtWinHost::TxViewChange(BOOL) {
  // The owner's OnViewChange decides whether a repaint is needed.
  if (m_pOwner != nullptr && m_pOwner->OnViewChange()) m_pOwner->Invalidate();
}

BOOL CTxtWinHost::TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) {
  // The size is kept even if no caret can be created, because TxSetCaretPos works out its
  // rectangles from it.
  m_iCaretWidth = xWidth;
  m_iCaretHeight = yHeight;
  CPaintManagerUI* pm = m_pOwner ? m_pOwner->GetManager() : nullptr;
  if (pm == nullptr) return FALSE;
  return ::CreateCaret(pm->GetPaintWindow(), hbmp, xWidth, yHeight);
}

BOOL CTxtWinHost::TxShowCaret(BOOL fShow) {
  // The flag records what the services asked for, even when there is no window to show a caret in.
  if (fShow) m_uFlags |= kShowCaret;
  else m_uFlags &= ~kShowCaret;
  CPaintManagerUI* pm = m_pOwner ? m_pOwner->GetManager() : nullptr;
  if (pm == nullptr) return FALSE;
  return fShow ? ::ShowCaret(pm->GetPaintWindow()) : ::HideCaret(pm->GetPaintWindow());
}

// Moves the system caret and repaints what it leaves behind. On a layered window both the old and
// the new place are invalidated on every move; otherwise only the old place is, and only once
// after RefreshCaret.
BOOL CTxtWinHost::TxSetCaretPos(INT x, INT y) {
  CPaintManagerUI* pm = m_pOwner ? m_pOwner->GetManager() : nullptr;
  if (pm == nullptr) return FALSE;
  POINT old{0, 0};
  ::GetCaretPos(&old);
  // The old position must be read before SetCaretPos overwrites it. It is paired with the size
  // used at the last move, since TxCreateCaret may have changed the current one: at (10, 20) with
  // a last size of 1 by 16, the area is (10, 20, 11, 36).
  RECT rcOld{old.x, old.y, old.x + m_iCaretLastWidth, old.y + m_iCaretLastHeight};
  if (pm->IsLayered()) {
    pm->Invalidate(rcOld);
  } else if (m_uFlags & kNeedFreshCaret) {
    pm->Invalidate(rcOld);
    m_uFlags &= ~kNeedFreshCaret;
  }
  RECT rcNew{x, y, x + m_iCaretWidth, y + m_iCaretHeight};
  if (pm->IsLayered()) pm->Invalidate(rcNew);
  m_iCaretLastWidth = m_iCaretWidth;
  m_iCaretLastHeight = m_iCaretHeight;
  return ::SetCaretPos(x, y);
}

BOOL CTxtWinHost::TxSetTimer(UINT idTimer, UINT uTimeout) {
  m_uFlags |= kTimer;
  CPaintManagerUI* pm = m_pOwner ? m_pOwner->GetManager() : nullptr;
  // The timer is registered for the owner control, so its ticks arrive there and not at this host.
  return pm != nullptr && pm->SetTimer(m_pOwner, idTimer, uTimeout) ? TRUE : FALSE;
}

void CTxtWinHost::TxKillTimer(UINT idTimer) {
  CPaintManagerUI* pm = m_pOwner ? m_pOwner->GetManager() : nullptr;
  if (pm != nullptr) pm->KillTimer(m_pOwner, idTimer);
  m_uFlags &= ~kTimer;
}

void CTxtWinHost::TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) {}

void CTxtWinHost::TxSetCapture(BOOL fCapture) {
  // Without a manager neither the capture nor the flag changes, so IsCaptured reflects requests
  // that were really passed on.
  CPaintManagerUI* pm = m_pOwner ? m_pOwner->GetManager() : nullptr;
  if (pm == nullptr) return;
  if (fCapture) {
    pm->SetCapture();
    m_uFlags |= kCaptured;
  } else {
    pm->ReleaseCapture();
    m_uFlags &= ~kCaptured;
  }
}

void CTxtWinHost::TxSetFocus() {
  if (m_pOwner != nullptr) m_pOwner->SetFocus();
}

void CTxtWinHost::TxSetCursor(HCURSOR hcur, BOOL) { ::SetCursor(hcur); }

BOOL CTxtWinHost::TxScreenToClient(LPPOINT lppt) {
  CPaintManagerUI* pm = m_pOwner ? m_pOwner->GetManager() : nullptr;
  return pm != nullptr ? ::ScreenToClient(pm->GetPaintWindow(), lppt) : FALSE;
}

BOOL CTxtWinHost::TxClientToScreen(LPPOINT lppt) {
  CPaintManagerUI* pm = m_pOwner ? m_pOwner->GetManager() : nullptr;
  return pm != nullptr ? ::ClientToScreen(pm->GetPaintWindow(), lppt) : FALSE;
}

HRESULT CTxtWinHost::TxActivate(LONG*) { return S_OK; }
HRESULT CTxtWinHost::TxDeactivate(LONG) { return S_OK; }

HRESULT CTxtWinHost::TxGetClientRect(LPRECT prc) {
  *prc = m_rcClient;
  return S_OK;
}

// With no inset the text may use the client rectangle up to its edges.
HRESULT CTxtWinHost::TxGetViewInset(LPRECT prc) {
  *prc = RECT{0, 0, 0, 0};
  return S_OK;
}

// Hands out a pointer into this object, not a copy; it stays valid as long as the host does. The
// extended structure starts with the older one's fields, and cbSize tells the services that more
// follow.
HRESULT CTxtWinHost::TxGetCharFormat(const CHARFORMATW** ppCF) {
  *ppCF = reinterpret_cast<const CHARFORMATW*>(&m_cf);
  return S_OK;
}

HRESULT CTxtWinHost::TxGetParaFormat(const PARAFORMAT** ppPF) {
  *ppPF = reinterpret_cast<const PARAFORMAT*>(&m_pf);
  return S_OK;
}

COLORREF CTxtWinHost::TxGetSysColor(int nIndex) { return ::GetSysColor(nIndex); }

HRESULT CTxtWinHost::TxGetBackStyle(TXTBACKSTYLE* pstyle) {
  *pstyle = (m_uFlags & kTransparent) ? TXTBACK_TRANSPARENT : TXTBACK_OPAQUE;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetMaxLength(DWORD* plength) {
  *plength = static_cast<DWORD>(m_nMaxLength);
  return S_OK;
}

// Reports just the scroll-related bits of the style given at creation.
HRESULT CTxtWinHost::TxGetScrollBars(DWORD* pdwScrollBar) {
  *pdwScrollBar = m_dwStyle & kScrollBarStyles;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetPasswordChar(WCHAR* pch) {
  *pch = m_chPasswordChar;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetAcceleratorPos(LONG* pcp) {
  *pcp = m_laccelpos;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetExtent(LPSIZEL lpExtent) {
  *lpExtent = m_sizelExtent;
  return S_OK;
}

HRESULT CTxtWinHost::OnTxCharFormatChange(const CHARFORMATW*) { return S_OK; }
HRESULT CTxtWinHost::OnTxParaFormatChange(const PARAFORMAT*) { return S_OK; }

// Builds the property bits from two sources: the host's own flags and the edit styles. Hiding the
// selection is the inverted case, on unless ES_NOHIDESEL is set. The mask is applied last, so bits
// the caller did not ask about come back as zero.
HRESULT CTxtWinHost::TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) {
  DWORD bits = 0;
  if (m_uFlags & kRich) bits |= kTxtBitRichText;
  if (m_dwStyle & ES_MULTILINE) bits |= kTxtBitMultiLine;
  if (m_dwStyle & ES_READONLY) bits |= kTxtBitReadOnly;
  if (m_dwStyle & ES_PASSWORD) bits |= kTxtBitUsePassword;
  if ((m_dwStyle & ES_NOHIDESEL) == 0) bits |= kTxtBitHideSelection;
  if (m_uFlags & kSaveSel) bits |= kTxtBitSaveSelection;
  if (m_uFlags & kAutoWordSel) bits |= kTxtBitAutoWordSel;
  if (m_uFlags & kWordWrap) bits |= kTxtBitWordWrap;
  if (m_uFlags & kAllowBeep) bits |= kTxtBitAllowBeep;
  *pdwBits = bits & dwMask;
  return S_OK;
}

// A resize request is settled here; other notifications go to the owner. The services get S_OK in
// both cases.
HRESULT CTxtWinHost::TxNotify(DWORD iNotify, void* pv) {
  if (iNotify == EN_REQUESTRESIZE) {
    if (pv != nullptr) {
      const RECT& wanted = static_cast<REQRESIZE*>(pv)->rc;
      RECT rc = m_rcClient;
      // Takes the wanted size but keeps the position: a client area at (10, 10) asked for (0, 0,
      // 200, 80) becomes (10, 10, 210, 90).
      rc.right = rc.left + (wanted.right - wanted.left);
      rc.bottom = rc.top + (wanted.bottom - wanted.top);
      SetClientRect(&rc);
    }
    return S_OK;
  }
  if (m_pOwner != nullptr) m_pOwner->OnTextNotify(iNotify, pv);
  return S_OK;
}

HIMC CTxtWinHost::TxImmGetContext() { return nullptr; }
void CTxtWinHost::TxImmReleaseContext(HIMC) {}

HRESULT CTxtWinHost::TxGetSelectionBarWidth(LONG* lSelBarWidth) {
  *lSelBarWidth = m_lSelBarWidth;
  return S_OK;
}

// Does nothing until the services exist. Callers must update the stored value first, because the
// services may ask for it during this call.
void CTxtWinHost::PropertyChange(DWORD dwMask, DWORD dwBits) {
  if (m_pServices != nullptr) m_pServices->OnTxPropertyBitsChange(dwMask, dwBits);
}

// Some services never ask the host for its limit again (Wine's among them):
// tell them the limit directly as well.
void CTxtWinHost::ApplyMaxLength() {
  if (m_pServices == nullptr) return;
  LRESULT ignored = 0;
  m_pServices->TxSendMessage(EM_EXLIMITTEXT, 0, static_cast<LPARAM>(m_nMaxLength), &ignored);
}

// Stores the rectangle and its size in hundredths of a millimetre before notifying, so that both
// agree when the services read them. A null rectangle is ignored.
void CTxtWinHost::SetClientRect(const RECT* prc) {
  if (prc == nullptr) return;
  m_rcClient = *prc;
  HDC hdc = TxGetDC();
  // MulDiv uses a 64-bit product and rounds: 96 pixels at 96 dpi give 2540, one inch.
  m_sizelExtent.cx = ::MulDiv(m_rcClient.right - m_rcClient.left, kHimetricPerInch, DeviceDpi(hdc, LOGPIXELSX));
  m_sizelExtent.cy = ::MulDiv(m_rcClient.bottom - m_rcClient.top, kHimetricPerInch, DeviceDpi(hdc, LOGPIXELSY));
  PropertyChange(kTxtBitClientRectChange, TRUE);
}

void CTxtWinHost::SetTextColor(DWORD dwColor) {
  m_cf.crTextColor = ToColorRef(dwColor);
  PropertyChange(kTxtBitCharFormatChange, TRUE);
}

// A null font is ignored, and the services are not notified of a change.
void CTxtWinHost::SetFont(HFONT hFont) {
  if (hFont == nullptr) return;
  FillCharFormatFromFont(hFont);
  PropertyChange(kTxtBitCharFormatChange, TRUE);
}

void CTxtWinHost::SetRichText(bool bRich) {
  if (bRich) m_uFlags |= kRich;
  else m_uFlags &= ~kRich;
  // Unlike the change notices above, this passes the new state of the bit itself.
  PropertyChange(kTxtBitRichText, bRich ? kTxtBitRichText : 0);
}

void CTxtWinHost::SetTransparent(bool bTransparent) {
  if (bTransparent) m_uFlags |= kTransparent;
  else m_uFlags &= ~kTransparent;
  PropertyChange(kTxtBitBackStyleChange, 0);
}

// A limit of 0 or less means the default, so it never blocks all input. The services are told
// twice, by the change notice and by a direct message.
void CTxtWinHost::SetMaxLength(int nMax) {
  m_nMaxLength = nMax < 1 ? kDefaultMaxLength : nMax;
  PropertyChange(kTxtBitMaxLengthChange, TRUE);
  ApplyMaxLength();
}

// The flag is raised before the call so that it already holds during activation, and taken back if
// there are no services or they refuse.
bool CTxtWinHost::ActivateInPlace(const RECT* prc) {
  m_uFlags |= kInplaceActive;
  if (m_pServices == nullptr || FAILED(m_pServices->OnTxInPlaceActivate(prc))) {
    m_uFlags &= ~kInplaceActive;
    return false;
  }
  return true;
}

// Returns true once the services were asked to set the cursor, not whether they did. PtInRect
// leaves out the right and bottom edges: in (0, 0, 100, 20), the point (100, 5) is outside.
bool CTxtWinHost::SetCursorAt(const RECT* prc, const POINT* pt) {
  if (pt == nullptr) return false;
  RECT rc = prc != nullptr ? *prc : m_rcClient;
  if (!::PtInRect(&rc, *pt)) return false;
  if (m_pServices == nullptr) return false;
  // An object active in place already knows its client area, so null is passed when the caller
  // gave no rectangle either. Otherwise the rectangle used for the hit test goes along.
  const RECT* client = ((m_uFlags & kInplaceActive) && prc == nullptr) ? nullptr : &rc;
  m_pServices->OnTxSetCursor(DVASPECT_CONTENT, -1, nullptr, nullptr, TxGetDC(), nullptr, client, pt->x, pt->y);
  return true;
}

}  // namespace Tesva
