/*
 * Declares the two COM interfaces through which rich edit text runs without a window of its own,
 * with the bits and the factory type they need. A host object goes into the factory, which hands
 * back an IUnknown; the services interface is then queried from it by its IID. From there calls
 * run both ways: the owner passes messages and paint requests to the services, and the services
 * ask the host for device contexts, carets, timers, formats and property bits. When a property
 * changes on the host's side, the owner reports it through OnTxPropertyBitsChange.
 */
#pragma once
// The windowless text services of the rich edit library and the host
// interface they call back, declared from their documented interface. The
// slot order of both tables is fixed by the library: never reorder, never
// add a virtual destructor.
#include <windows.h>

#include <ole2.h>
#include <imm.h>
#include <richedit.h>

namespace Tesva {

// {8D33F740-CF58-11CE-A89D-00AA006CADC5}
inline constexpr GUID kIidITextServices = {0x8D33F740, 0xCF58, 0x11CE, {0xA8, 0x9D, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};
// {C5BDD8D0-D26E-11CE-A89E-00AA006CADC5}
inline constexpr GUID kIidITextHost = {0xC5BDD8D0, 0xD26E, 0x11CE, {0xA8, 0x9E, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};

// The answer to TxGetBackStyle. With a transparent back the owner must paint its background before
// it calls TxDraw, since the services then leave it showing.
enum TXTBACKSTYLE { TXTBACK_TRANSPARENT = 0, TXTBACK_OPAQUE = 1 };

// Property bits the host reports and the change notices it sends.
inline constexpr DWORD kTxtBitRichText = 0x1;
// The constants are single bits to be or'ed together: rich text, multi-line and word wrap make 0x1
// | 0x2 | 0x400 = 0x403.
inline constexpr DWORD kTxtBitMultiLine = 0x2;
inline constexpr DWORD kTxtBitReadOnly = 0x4;
inline constexpr DWORD kTxtBitUsePassword = 0x10;
inline constexpr DWORD kTxtBitHideSelection = 0x20;
inline constexpr DWORD kTxtBitSaveSelection = 0x40;
inline constexpr DWORD kTxtBitAutoWordSel = 0x80;
inline constexpr DWORD kTxtBitWordWrap = 0x400;
inline constexpr DWORD kTxtBitAllowBeep = 0x800;
// This bit and the next two are notices, not properties: they make the services ask the host
// again, through TxGetBackStyle, TxGetMaxLength or TxGetCharFormat.
inline constexpr DWORD kTxtBitBackStyleChange = 0x4000;
inline constexpr DWORD kTxtBitMaxLengthChange = 0x8000;
inline constexpr DWORD kTxtBitCharFormatChange = 0x20000;
// The services' own bit for a changed client rectangle. 0x2000 is another
// property: sent in its place, the text stays wrapped to the old width.
inline constexpr DWORD kTxtBitClientRectChange = 0x100000;

// The library implements this and the owner calls it. QueryInterface, AddRef and Release fill the
// first three slots, so TxSendMessage is the fourth. The object is counted: end its use with
// Release, not delete.
class ITextServices : public IUnknown {
 public:
  // Two results come back: the HRESULT tells whether the services handled the message, and
  // plresult carries what a window procedure would have returned.
  virtual HRESULT STDMETHODCALLTYPE TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) = 0;
  // The bounds are RECTL but the update rect is a plain RECT. Both hold four LONGs in the same
  // order, so a RECT can be passed as bounds with a cast.
  virtual HRESULT STDMETHODCALLTYPE TxDraw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                                           HDC hdcDraw, HDC hicTargetDev, LPCRECTL lprcBounds, LPCRECTL lprcWBounds,
                                           LPRECT lprcUpdate, BOOL(CALLBACK* pfnContinue)(DWORD), DWORD dwContinue,
                                           LONG lViewId) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage,
                                                 BOOL* pfEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage,
                                                 BOOL* pfEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnTxSetCursor(DWORD dwDrawAspect, LONG lindex, void* pvAspect,
                                                  DVTARGETDEVICE* ptd, HDC hdcDraw, HDC hicTargetDev,
                                                  LPCRECT lprcClient, INT x, INT y) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxQueryHitPoint(DWORD dwDrawAspect, LONG lindex, void* pvAspect,
                                                    DVTARGETDEVICE* ptd, HDC hdcDraw, HDC hicTargetDev,
                                                    LPCRECT lprcClient, INT x, INT y, DWORD* pHitResult) = 0;
  // Activation is nested: in place first, then the UI, and it is undone in the reverse order.
  virtual HRESULT STDMETHODCALLTYPE OnTxInPlaceActivate(LPCRECT prcClient) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnTxInPlaceDeactivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnTxUIActivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnTxUIDeactivate() = 0;
  // The string is allocated for the caller, who frees it with SysFreeString.
  virtual HRESULT STDMETHODCALLTYPE TxGetText(BSTR* pbstrText) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxSetText(LPCWSTR pszText) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetCurTargetX(LONG* x) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetBaseLinePos(LONG* pos) = 0;
  // The width and height are read as well as written: when fitting to content, the width put in is
  // the one the text wraps to.
  virtual HRESULT STDMETHODCALLTYPE TxGetNaturalSize(DWORD dwAspect, HDC hdcDraw, HDC hicTargetDev,
                                                     DVTARGETDEVICE* ptd, DWORD dwMode, const SIZEL* psizelExtent,
                                                     LONG* pwidth, LONG* pheight) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetDropTarget(IDropTarget** ppDropTarget) = 0;
  // dwMask names the bits that changed and dwBits gives their new values: mask 0x6 with bits 0x2
  // says that multi-line is now on and read-only now off.
  virtual HRESULT STDMETHODCALLTYPE OnTxPropertyBitsChange(DWORD dwMask, DWORD dwBits) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetCachedSize(DWORD* pdwWidth, DWORD* pdwHeight) = 0;
};

// The owner implements this and the services call it, often from inside a TxSendMessage or TxDraw
// that the owner has not yet returned from, so its methods must cope with that nesting.
class ITextHost : public IUnknown {
 public:
  virtual HDC STDMETHODCALLTYPE TxGetDC() = 0;
  virtual INT STDMETHODCALLTYPE TxReleaseDC(HDC hdc) = 0;
  virtual BOOL STDMETHODCALLTYPE TxShowScrollBar(INT fnBar, BOOL fShow) = 0;
  virtual BOOL STDMETHODCALLTYPE TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) = 0;
  virtual BOOL STDMETHODCALLTYPE TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL fRedraw) = 0;
  virtual BOOL STDMETHODCALLTYPE TxSetScrollPos(INT fnBar, INT nPos, BOOL fRedraw) = 0;
  virtual void STDMETHODCALLTYPE TxInvalidateRect(LPCRECT prc, BOOL fMode) = 0;
  virtual void STDMETHODCALLTYPE TxViewChange(BOOL fUpdate) = 0;
  virtual BOOL STDMETHODCALLTYPE TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) = 0;
  virtual BOOL STDMETHODCALLTYPE TxShowCaret(BOOL fShow) = 0;
  virtual BOOL STDMETHODCALLTYPE TxSetCaretPos(INT x, INT y) = 0;
  virtual BOOL STDMETHODCALLTYPE TxSetTimer(UINT idTimer, UINT uTimeout) = 0;
  virtual void STDMETHODCALLTYPE TxKillTimer(UINT idTimer) = 0;
  virtual void STDMETHODCALLTYPE TxScrollWindowEx(INT dx, INT dy, LPCRECT lprcScroll, LPCRECT lprcClip,
                                                  HRGN hrgnUpdate, LPRECT lprcUpdate, UINT fuScroll) = 0;
  virtual void STDMETHODCALLTYPE TxSetCapture(BOOL fCapture) = 0;
  virtual void STDMETHODCALLTYPE TxSetFocus() = 0;
  virtual void STDMETHODCALLTYPE TxSetCursor(HCURSOR hcur, BOOL fText) = 0;
  virtual BOOL STDMETHODCALLTYPE TxScreenToClient(LPPOINT lppt) = 0;
  virtual BOOL STDMETHODCALLTYPE TxClientToScreen(LPPOINT lppt) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxActivate(LONG* plOldState) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxDeactivate(LONG lNewState) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetClientRect(LPRECT prc) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetViewInset(LPRECT prc) = 0;
  // The services receive a pointer to the host's own structure, so it must outlive the call; a
  // local variable will not do.
  virtual HRESULT STDMETHODCALLTYPE TxGetCharFormat(const CHARFORMATW** ppCF) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetParaFormat(const PARAFORMAT** ppPF) = 0;
  virtual COLORREF STDMETHODCALLTYPE TxGetSysColor(int nIndex) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetBackStyle(TXTBACKSTYLE* pstyle) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetMaxLength(DWORD* plength) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetScrollBars(DWORD* pdwScrollBar) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetPasswordChar(WCHAR* pch) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetAcceleratorPos(LONG* pcp) = 0;
  // The extent is in HIMETRIC units, 2540 to the inch, so 96 pixels at 96 DPI are reported as
  // 2540.
  virtual HRESULT STDMETHODCALLTYPE TxGetExtent(LPSIZEL lpExtent) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnTxCharFormatChange(const CHARFORMATW* pcf) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnTxParaFormatChange(const PARAFORMAT* ppf) = 0;
  // The answer is limited to the bits in dwMask: asked for 0x6, a multi-line control that can be
  // edited stores 0x2.
  virtual HRESULT STDMETHODCALLTYPE TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxNotify(DWORD iNotify, void* pv) = 0;
  virtual HIMC STDMETHODCALLTYPE TxImmGetContext() = 0;
  virtual void STDMETHODCALLTYPE TxImmReleaseContext(HIMC himc) = 0;
  virtual HRESULT STDMETHODCALLTYPE TxGetSelectionBarWidth(LONG* lSelBarWidth) = 0;
};

// The library's factory: creates the services for a host.
typedef HRESULT(WINAPI* PCreateTextServicesFn)(IUnknown* punkOuter, ITextHost* pITextHost, IUnknown** ppUnk);

}  // namespace Tesva
