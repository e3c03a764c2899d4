/*
 * Declares four classes that let an OLE control live inside a CActiveXUI. CActiveXCtrl is the hub:
 * the control calls back into it through the site interfaces, and it keeps the activation flags
 * and the pointers to the owner, the child window and the control's own interfaces. CActiveXWnd
 * points back to that site, while CActiveXFrameWnd points to the CActiveXUI instead. The COM
 * classes count their own references and hold raw interface pointers, so each AddRef has to be
 * matched by a Release written by hand.
 */
#pragma once
// The container side of an OLE control hosted by CActiveXUI: the site with
// its client, in-place, control, object-with-site and container views, the
// child window of a windowed control, the in-place frame and the enumerator
// of the container's one object. UI thread only, so the counts are plain.
#include <ole2.h>
#include <ocidl.h>

#include "tesva/core/window_wnd.h"

namespace Tesva {

class CActiveXUI;
class CActiveXWnd;

// The five bases each bring their own IUnknown, so a plain conversion of this object to IUnknown
// is ambiguous and has to go through one chosen base. The single AddRef, Release and
// QueryInterface overrides serve all five.
class CActiveXCtrl : public IOleClientSite,
                     public IOleInPlaceSiteWindowless,
                     public IOleControlSite,
                     public IObjectWithSite,
                     public IOleContainer {
  // Both friends can reach the protected fields directly, so a change to a flag or pointer below
  // has to be checked against their code too, not just against this class.
  friend class CActiveXUI;
  friend class CActiveXWnd;

 public:
  CActiveXCtrl();
  virtual ~CActiveXCtrl();

  bool IsWindowless() const { return m_bWindowless; }
  bool IsInPlaceActive() const { return m_bInPlaceActive; }
  bool IsUIActivated() const { return m_bUIActivated; }
  HWND GetHostWindowHandle() const;

  // IUnknown
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  // COM identity requires the same pointer for every IUnknown request, whichever base the caller
  // came through. A returned interface carries a reference that the caller releases.
  STDMETHOD(QueryInterface)(REFIID riid, LPVOID* ppvObject) override;

  // IObjectWithSite
  STDMETHOD(SetSite)(IUnknown* pUnkSite) override;
  STDMETHOD(GetSite)(REFIID riid, LPVOID* ppvSite) override;

  // IOleClientSite
  STDMETHOD(SaveObject)() override;
  STDMETHOD(GetMoniker)(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) override;
  // The container is an interface of this same object, so a pointer handed out here adds to the
  // site's own count.
  STDMETHOD(GetContainer)(IOleContainer** ppContainer) override;
  STDMETHOD(ShowObject)() override;
  STDMETHOD(OnShowWindow)(BOOL fShow) override;
  STDMETHOD(RequestNewObjectLayout)() override;

  // IOleInPlaceSiteWindowless
  STDMETHOD(CanWindowlessActivate)() override;
  // These members hide the Win32 functions of the same names inside the class. Code in a method
  // that wants the system call has to write the :: prefix, or it calls itself or a sibling.
  STDMETHOD(GetCapture)() override;
  STDMETHOD(SetCapture)(BOOL fCapture) override;
  STDMETHOD(GetFocus)() override;
  STDMETHOD(SetFocus)(BOOL fFocus) override;
  // A DC obtained here is given back through ReleaseDC of this site, not straight to the system,
  // so the two have to stay a matching pair.
  STDMETHOD(GetDC)(LPCRECT pRect, DWORD grfFlags, HDC* phDC) override;
  STDMETHOD(ReleaseDC)(HDC hDC) override;
  STDMETHOD(InvalidateRect)(LPCRECT pRect, BOOL fErase) override;
  STDMETHOD(InvalidateRgn)(HRGN hRGN, BOOL fErase) override;
  STDMETHOD(ScrollRect)(INT dx, INT dy, LPCRECT pRectScroll, LPCRECT pRectClip) override;
  STDMETHOD(AdjustRect)(LPRECT prc) override;
  STDMETHOD(OnDefWindowMessage)(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) override;

  // IOleInPlaceSiteEx
  STDMETHOD(OnInPlaceActivateEx)(BOOL* pfNoRedraw, DWORD dwFlags) override;
  STDMETHOD(OnInPlaceDeactivateEx)(BOOL fNoRedraw) override;
  STDMETHOD(RequestUIActivate)() override;

  // IOleInPlaceSite
  STDMETHOD(CanInPlaceActivate)() override;
  STDMETHOD(OnInPlaceActivate)() override;
  STDMETHOD(OnUIActivate)() override;
  // The frame and document pointers go out counted and the control releases them. A null document
  // tells the control that the document window is the frame window.
  STDMETHOD(GetWindowContext)(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                              LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) override;
  STDMETHOD(Scroll)(SIZE scrollExtant) override;
  STDMETHOD(OnUIDeactivate)(BOOL fUndoable) override;
  STDMETHOD(OnInPlaceDeactivate)() override;
  STDMETHOD(DiscardUndoState)() override;
  STDMETHOD(DeactivateAndUndo)() override;
  STDMETHOD(OnPosRectChange)(LPCRECT lprcPosRect) override;

  // IOleWindow
  STDMETHOD(GetWindow)(HWND* phwnd) override;
  STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode) override;

  // IOleControlSite
  STDMETHOD(OnControlInfoChanged)() override;
  STDMETHOD(LockInPlaceActive)(BOOL fLock) override;
  STDMETHOD(GetExtendedControl)(IDispatch** ppDisp) override;
  STDMETHOD(TransformCoords)(POINTL* pPtlHimetric, POINTF* pPtfContainer, DWORD dwFlags) override;
  STDMETHOD(TranslateAccelerator)(MSG* pMsg, DWORD grfModifiers) override;
  STDMETHOD(OnFocus)(BOOL fGotFocus) override;
  STDMETHOD(ShowPropertyFrame)() override;

  // IOleContainer
  STDMETHOD(EnumObjects)(DWORD grfFlags, IEnumUnknown** ppenum) override;
  STDMETHOD(LockContainer)(BOOL fLock) override;

  // IParseDisplayName
  STDMETHOD(ParseDisplayName)(IBindCtx* pbc, LPOLESTR pszDisplayName, ULONG* pchEaten, IMoniker** ppmkOut) override;

 protected:
  HRESULT CreateActiveXWnd();

  // None of the fields from here to m_bWindowless has an initializer, so the constructor has to
  // set each of them.
  LONG m_dwRef;
  CActiveXUI* m_pOwner;
  CActiveXWnd* m_pWindow;
  IUnknown* m_pUnkSite;
  IViewObject* m_pViewObject;
  // The windowless interface extends IOleInPlaceObject, so this one pointer can serve for
  // placement calls as well as for passing window messages to a control without a window.
  IOleInPlaceObjectWindowless* m_pInPlaceObject;
  bool m_bLocked;
  bool m_bFocused;
  bool m_bCaptured;
  // UI active is the narrower state: in OLE a control is in-place active before it becomes UI
  // active, and leaves the two in reverse order.
  bool m_bUIActivated;
  bool m_bInPlaceActive;
  bool m_bWindowless;
  // The frame's accelerator table handed to the control: made once, freed
  // with the site (the control does not own it).
  HACCEL m_hAccel = nullptr;
};

// Window that belongs to one CActiveXCtrl. It has no owner until Init passes one in, so nothing
// that uses m_pOwner may run on a freshly built instance.
class CActiveXWnd : public CWindowWnd {
 public:
  CActiveXWnd() : m_pOwner(nullptr), m_iLayeredTick(0), m_bDrawCaret(false) {}
  virtual ~CActiveXWnd() = default;
  HWND Init(CActiveXCtrl* pOwner, HWND hWndParent);

  const wchar_t* GetWindowClassName() const override;
  const wchar_t* GetSuperClassName() const override;
  UINT GetClassStyle() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 protected:
  // The verb is signed because OLE's standard verbs are zero or negative, while a control's own
  // verbs are positive.
  void DoVerb(LONG iVerb);
  // The handlers give back two things, the message result and, through bHandled, a flag, so a
  // result of zero does not by itself say what became of the message.
  LRESULT OnMouseActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnEraseBkgnd(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnPrint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

  CActiveXCtrl* m_pOwner;
  int m_iLayeredTick;
  bool m_bDrawCaret;
};

// The interface chain here is single, from IOleInPlaceFrame down to IUnknown, so unlike the site
// this object converts to IUnknown without choosing a base.
class CActiveXFrameWnd : public IOleInPlaceFrame {
 public:
  explicit CActiveXFrameWnd(CActiveXUI* pOwner);
  virtual ~CActiveXFrameWnd();

  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(QueryInterface)(REFIID riid, LPVOID* ppvObject) override;
  // IOleInPlaceFrame
  STDMETHOD(InsertMenus)(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) override;
  STDMETHOD(SetMenu)(HMENU hmenuShared, HOLEMENU holemenu, HWND hwndActiveObject) override;
  STDMETHOD(RemoveMenus)(HMENU hmenuShared) override;
  STDMETHOD(SetStatusText)(LPCOLESTR pszStatusText) override;
  STDMETHOD(EnableModeless)(BOOL fEnable) override;
  STDMETHOD(TranslateAccelerator)(LPMSG lpMsg, WORD wID) override;
  // IOleInPlaceUIWindow
  STDMETHOD(GetBorder)(LPRECT lprectBorder) override;
  STDMETHOD(RequestBorderSpace)(LPCBORDERWIDTHS pborderwidths) override;
  STDMETHOD(SetBorderSpace)(LPCBORDERWIDTHS pborderwidths) override;
  // Null means that no object is active any more. Since the pointer is kept beyond the call, it
  // needs its own reference, and the previous one has to be released.
  STDMETHOD(SetActiveObject)(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR pszObjName) override;
  // IOleWindow
  STDMETHOD(GetWindow)(HWND* phwnd) override;
  STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode) override;

 protected:
  LONG m_dwRef;
  CActiveXUI* m_pOwner;
  IOleInPlaceActiveObject* m_pActiveObject;
};

class CActiveXEnum : public IEnumUnknown {
 public:
  explicit CActiveXEnum(IUnknown* pUnk);
  virtual ~CActiveXEnum();

  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(QueryInterface)(REFIID riid, LPVOID* ppvObject) override;
  // By the enumerator contract, asking for more than is left returns S_FALSE with the smaller
  // count; with one object, a request for two yields one. Each pointer returned is counted for the
  // caller.
  STDMETHOD(Next)(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) override;
  STDMETHOD(Skip)(ULONG celt) override;
  STDMETHOD(Reset)() override;
  // A clone starts at the position of its source, so m_iPos has to be carried over along with the
  // object.
  STDMETHOD(Clone)(IEnumUnknown** ppenum) override;

 protected:
  LONG m_dwRef;
  LONG m_iPos;
  IUnknown* m_pUnk;
};

}  // namespace Tesva
