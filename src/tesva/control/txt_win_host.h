/*
 * Declares the object that stands between a rich edit and the text services. It is created on the
 * heap, connected with Init and ended with Release, never with delete. The services read its state
 * through the ITextHost methods, while the rich edit changes that state through the setters, which
 * also notify the services. The formats, client rectangle and flags kept here are what both sides
 * share.
 */
#pragma once
// The windowless host of the text services behind one rich edit: it answers
// the services' requests for a device context, caret, scroll bars, timers,
// capture and formats with the rich edit's paint manager, its paint window
// and the rich edit's own scroll bars.
#include "tesva/control/text_services.h"

namespace Tesva {

class CRichEditUI;

// What the rich edit hands the host at creation.
struct UiTextHostCreate {
  // Edit and window style bits; they replace the multiline default of Init, so a value of 0 gives
  // a single-line control.
  DWORD dwStyle = 0;
  // Initial text, read during Init; null leaves the services without any text set.
  const wchar_t* pstrText = nullptr;
};

class CTxtWinHost final : public ITextHost {
 public:
  // Single-bit states of the host, combined in m_uFlags. They are separate from the edit styles in
  // m_dwStyle, and TxGetPropertyBits merges the two.
  enum Flags : unsigned {
    kAutoWordSel = 0x001,
    kWordWrap = 0x002,
    kAllowBeep = 0x004,
    kRich = 0x008,
    kSaveSel = 0x010,
    kInplaceActive = 0x020,
    kTransparent = 0x040,
    kTimer = 0x080,
    kCaptured = 0x100,
    kShowCaret = 0x200,
    // Set by RefreshCaret and used up by the next TxSetCaretPos on a window that is not layered.
    kNeedFreshCaret = 0x400,
  };

  CTxtWinHost();
  // A copy would share the services pointer but have its own reference count, and the services
  // would be released twice.
  CTxtWinHost(const CTxtWinHost&) = delete;
  CTxtWinHost& operator=(const CTxtWinHost&) = delete;

  // Connects the host to its control and creates the services; false when
  // the library, its factory or the services cannot be had.
  bool Init(CRichEditUI* pOwner, const UiTextHostCreate* pcs);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // ITextHost
  HDC STDMETHODCALLTYPE TxGetDC() override;
  INT STDMETHODCALLTYPE TxReleaseDC(HDC hdc) override;
  BOOL STDMETHODCALLTYPE TxShowScrollBar(INT fnBar, BOOL fShow) override;
  BOOL STDMETHODCALLTYPE TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) override;
  BOOL STDMETHODCALLTYPE TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL fRedraw) override;
  BOOL STDMETHODCALLTYPE TxSetScrollPos(INT fnBar, INT nPos, BOOL fRedraw) override;
  void STDMETHODCALLTYPE TxInvalidateRect(LPCRECT prc, BOOL fMode) override;
  void STDMETHODCALLTYPE TxViewChange(BOOL fUpdate) override;
  BOOL STDMETHODCALLTYPE TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) override;
  BOOL STDMETHODCALLTYPE TxShowCaret(BOOL fShow) override;
  BOOL STDMETHODCALLTYPE TxSetCaretPos(INT x, INT y) override;
  BOOL STDMETHODCALLTYPE TxSetTimer(UINT idTimer, UINT uTimeout) override;
  void STDMETHODCALLTYPE TxKillTimer(UINT idTimer) override;
  void STDMETHODCALLTYPE TxScrollWindowEx(INT dx, INT dy, LPCRECT lprcScroll, LPCRECT lprcClip, HRGN hrgnUpdate,
                                          LPRECT lprcUpdate, UINT fuScroll) override;
  void STDMETHODCALLTYPE TxSetCapture(BOOL fCapture) override;
  void STDMETHODCALLTYPE TxSetFocus() override;
  void STDMETHODCALLTYPE TxSetCursor(HCURSOR hcur, BOOL fText) override;
  BOOL STDMETHODCALLTYPE TxScreenToClient(LPPOINT lppt) override;
  BOOL STDMETHODCALLTYPE TxClientToScreen(LPPOINT lppt) override;
  HRESULT STDMETHODCALLTYPE TxActivate(LONG* plOldState) override;
  HRESULT STDMETHODCALLTYPE TxDeactivate(LONG lNewState) override;
  HRESULT STDMETHODCALLTYPE TxGetClientRect(LPRECT prc) override;
  HRESULT STDMETHODCALLTYPE TxGetViewInset(LPRECT prc) override;
  HRESULT STDMETHODCALLTYPE TxGetCharFormat(const CHARFORMATW** ppCF) override;
  HRESULT STDMETHODCALLTYPE TxGetParaFormat(const PARAFORMAT** ppPF) override;
  COLORREF STDMETHODCALLTYPE TxGetSysColor(int nIndex) override;
  HRESULT STDMETHODCALLTYPE TxGetBackStyle(TXTBACKSTYLE* pstyle) override;
  HRESULT STDMETHODCALLTYPE TxGetMaxLength(DWORD* plength) override;
  HRESULT STDMETHODCALLTYPE TxGetScrollBars(DWORD* pdwScrollBar) override;
  HRESULT STDMETHODCALLTYPE TxGetPasswordChar(WCHAR* pch) override;
  HRESULT STDMETHODCALLTYPE TxGetAcceleratorPos(LONG* pcp) override;
  HRESULT STDMETHODCALLTYPE TxGetExtent(LPSIZEL lpExtent) override;
  HRESULT STDMETHODCALLTYPE OnTxCharFormatChange(const CHARFORMATW* pcf) override;
  HRESULT STDMETHODCALLTYPE OnTxParaFormatChange(const PARAFORMAT* ppf) override;
  HRESULT STDMETHODCALLTYPE TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) override;
  HRESULT STDMETHODCALLTYPE TxNotify(DWORD iNotify, void* pv) override;
  HIMC STDMETHODCALLTYPE TxImmGetContext() override;
  void STDMETHODCALLTYPE TxImmReleaseContext(HIMC himc) override;
  HRESULT STDMETHODCALLTYPE TxGetSelectionBarWidth(LONG* lSelBarWidth) override;

  // Used by the rich edit.
  ITextServices* GetTextServices() const { return m_pServices; }
  // Takes pixels; the extent is derived from them, so the two must not be set apart.
  void SetClientRect(const RECT* prc);
  const RECT& GetClientRect() const { return m_rcClient; }
  SIZEL GetExtent() const { return m_sizelExtent; }
  void SetTextColor(DWORD dwColor);
  void SetFont(HFONT hFont);
  void SetRichText(bool bRich);
  void SetTransparent(bool bTransparent);
  void SetMaxLength(int nMax);
  // At least 1 after Init or SetMaxLength, since both replace smaller values with the default.
  int GetMaxLength() const { return m_nMaxLength; }
  bool ActivateInPlace(const RECT* prc);
  bool SetCursorAt(const RECT* prc, const POINT* pt);
  // Leaves a mark only; the old caret area is repainted at the next caret move.
  void RefreshCaret() { m_uFlags |= kNeedFreshCaret; }
  bool IsCaptured() const { return (m_uFlags & kCaptured) != 0; }
  bool IsShowCaret() const { return (m_uFlags & kShowCaret) != 0; }
  unsigned GetFlags() const { return m_uFlags; }
  DWORD GetStyle() const { return m_dwStyle; }
  int GetCaretWidth() const { return m_iCaretWidth; }
  int GetCaretHeight() const { return m_iCaretHeight; }
  const CHARFORMAT2W& GetCharFormat() const { return m_cf; }
  const PARAFORMAT2& GetParaFormat() const { return m_pf; }

  // Where the services come from; tests point it at a library that lacks
  // them. Null restores the system's own.
  static void SetLibraryForTesting(const wchar_t* pstrLibrary);

 private:
  // Private so that the object can be destroyed only from within, by the last Release, and cannot
  // live on the stack.
  ~CTxtWinHost();
  // Changes m_cf without telling the services; SetFont adds the notice, while Init runs before
  // there are services to tell.
  void FillCharFormatFromFont(HFONT hFont);
  void PropertyChange(DWORD dwMask, DWORD dwBits);
  void ApplyMaxLength();

  // Borrowed, with no reference held: the control must outlive the use of this host.
  CRichEditUI* m_pOwner;
  // Zero until Init sets it to 1, so the object must not be released before that.
  ULONG m_cRefs;
  // The one counted reference this object holds, or null while the services do not exist.
  ITextServices* m_pServices;
  DWORD m_dwStyle;
  unsigned m_uFlags;
  int m_iCaretWidth;
  int m_iCaretHeight;
  // Caret size at the last move, kept apart from the current size so that the area the old caret
  // covered can be worked out after a resize.
  int m_iCaretLastWidth;
  int m_iCaretLastHeight;
  LONG m_lSelBarWidth;
  int m_nMaxLength;
  RECT m_rcClient;
  // Size of m_rcClient in hundredths of a millimetre, the unit the services expect for the extent.
  SIZEL m_sizelExtent;
  // The services are given the addresses of these two formats, so they must stay members and not
  // become temporaries.
  CHARFORMAT2W m_cf;
  PARAFORMAT2 m_pf;
  // -1 means that the text has no accelerator character.
  LONG m_laccelpos;
  WCHAR m_chPasswordChar;
};

}  // namespace Tesva
