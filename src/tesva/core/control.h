/*
 * Holds the state that layout, painting and event handling share for one control, and declares the
 * virtual steps that subclasses replace. SetPos stores the layout result in m_rcItem; Paint cuts
 * that against the area being redrawn into m_rcPaint, and the painting steps then draw from both
 * rectangles. Changes travel the other way: NeedUpdate marks the control and tells the manager,
 * while Invalidate clips the rectangle by the ancestors before handing it over. Events come in
 * through Event, where OnEvent listeners decide whether DoEvent runs, and DoEvent passes what it
 * doesn't handle to the parent.
 */
#pragma once
// The base of every element of a skinned window: geometry and size
// constraints, colours, images, border, texts, flags and the attribute
// reader, plus the virtual operations through which the paint manager lays
// out, paints, hit-tests and feeds events to a tree of controls.
#include "tesva/core/ui_defs.h"
#include "tesva/utils/ui_delegate.h"
#include "tesva/utils/ui_string_ptr_map.h"

namespace Tesva {

struct UiFloatPercent {
  double left = 0, top = 0, right = 0, bottom = 0;
};

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();

  virtual UiString GetName() const;
  virtual void SetName(const wchar_t* pstrName);
  virtual const wchar_t* GetClass() const;
  virtual void* GetInterface(const wchar_t* pstrName);
  virtual UINT GetControlFlags() const;
  virtual bool Activate();
  virtual CPaintManagerUI* GetManager() const;
  virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
  virtual CControlUI* GetParent() const;
  virtual UiString GetText() const;
  virtual void SetText(const wchar_t* pstrText);
  virtual bool IsResourceText() const;
  virtual void SetResourceText(bool bResource);
  virtual bool IsDragEnabled() const;
  virtual void SetDragEnabled(bool bDrag);
  virtual bool IsDropEnabled() const;
  virtual void SetDropEnabled(bool bDrop);
  virtual bool IsRichEvent() const;
  virtual void SetRichEvent(bool bEnable);
  virtual RECT GetRelativePos() const;
  virtual RECT GetClientPos() const;
  virtual const RECT& GetPos() const;
  // Expects rc in the same coordinates as the parent's rectangle, since the two are intersected
  // directly. A control without a manager only has its rectangle stored: OnSize stays silent and
  // the update flag keeps its value.
  virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
  // Shifts m_cXY, not m_rcItem, so GetPos-style users see the new place only after layout has
  // called SetPos again. The base ignores bNeedInvalidate.
  virtual void Move(SIZE szOffset, bool bNeedInvalidate = true);
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual int GetX() const;
  virtual int GetY() const;
  virtual RECT GetPadding() const;
  virtual void SetPadding(RECT rcPadding);
  virtual SIZE GetFixedXY() const;
  virtual void SetFixedXY(SIZE szXY);
  virtual SIZE GetFixedSize() const;
  virtual int GetFixedWidth() const;
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const;
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const;
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const;
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const;
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const;
  virtual void SetMaxHeight(int cy);
  virtual UiFloatPercent GetFloatPercent() const;
  virtual void SetFloatPercent(UiFloatPercent percent);
  virtual void SetFloatAlign(UINT uAlign);
  virtual UINT GetFloatAlign() const;
  virtual UiString GetToolTip() const;
  virtual void SetToolTip(const wchar_t* pstrText);
  virtual void SetToolTipWidth(int nWidth);
  virtual int GetToolTipWidth() const;
  virtual WORD GetCursor() const;
  virtual void SetCursor(WORD wCursor);
  virtual wchar_t GetShortcut() const;
  virtual void SetShortcut(wchar_t ch);
  virtual bool IsContextMenuUsed() const;
  virtual void SetContextMenuUsed(bool bMenuUsed);
  virtual const UiString& GetUserData() const;
  virtual void SetUserData(const wchar_t* pstrText);
  virtual UINT_PTR GetTag() const;
  virtual void SetTag(UINT_PTR pTag);
  virtual bool IsVisible() const;
  virtual void SetVisible(bool bVisible = true);
  // Unlike SetVisible, asks for neither layout nor repaint, so a caller that needs them has to
  // request them itself.
  virtual void SetInternalVisible(bool bVisible = true);
  virtual bool IsEnabled() const;
  virtual void SetEnabled(bool bEnable = true);
  virtual bool IsMouseEnabled() const;
  virtual void SetMouseEnabled(bool bEnable = true);
  virtual bool IsKeyboardEnabled() const;
  virtual void SetKeyboardEnabled(bool bEnable = true);
  virtual bool IsFocused() const;
  virtual void SetFocus();
  virtual bool IsFloat() const;
  virtual void SetFloat(bool bFloat = true);
  // With UIFIND_HITTEST, pData must point to a POINT, because it is cast to one before Proc sees
  // it. Without that flag its meaning is up to Proc.
  virtual CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags);
  virtual void Init();
  virtual void DoInit();
  // The entry point for events. Call this rather than DoEvent when OnEvent listeners should get
  // their chance to stop the event.
  virtual void Event(UiEvent& event);
  virtual void DoEvent(UiEvent& event);
  virtual void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue);
  virtual SIZE EstimateSize(SIZE szAvailable);
  // A false result means that pStopControl was reached and painting should stop there. A control
  // outside rcPaint returns true, so being skipped isn't mistaken for a stop.
  virtual bool Paint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl = nullptr);
  virtual bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl);
  virtual void PaintBkColor(HDC hDC);
  virtual void PaintBkImage(HDC hDC);
  // Empty in the base, like PaintText: DoPaint calls both at fixed places in its order, so a
  // subclass can add its state picture or text without rewriting DoPaint.
  virtual void PaintStatusImage(HDC hDC);
  virtual void PaintForeColor(HDC hDC);
  virtual void PaintForeImage(HDC hDC);
  virtual void PaintText(HDC hDC);
  virtual void PaintBorder(HDC hDC);
  // Does nothing in the base, and neither Paint nor DoPaint calls it; it is a separate step for
  // whoever drives the painting.
  virtual void DoPostPaint(HDC hDC, const RECT& rcPaint);

  // Non-virtual helpers.
  CControlUI* ApplyAttributeList(const wchar_t* pstrList);
  void AddCustomAttribute(const wchar_t* pstrName, const wchar_t* pstrAttr);
  const wchar_t* GetCustomAttribute(const wchar_t* pstrName) const;
  void RemoveAllCustomAttribute();
  bool DrawImage(HDC hDC, const wchar_t* pStrImage, const wchar_t* pStrModify = nullptr);
  DWORD GetAdjustColor(DWORD dwColor);
  bool SetTimer(UINT nTimerID, UINT nElapse);
  void KillTimer(UINT nTimerID);
  void Invalidate();
  bool IsUpdateNeeded() const;
  void NeedUpdate();
  void NeedParentUpdate();

  const wchar_t* GetGradient() const { return m_sGradient; }
  void SetGradient(const wchar_t* pStrImage);
  DWORD GetBkColor() const { return m_dwBackColor; }
  void SetBkColor(DWORD dwBackColor);
  DWORD GetBkColor2() const { return m_dwBackColor2; }
  void SetBkColor2(DWORD dwBackColor);
  DWORD GetBkColor3() const { return m_dwBackColor3; }
  void SetBkColor3(DWORD dwBackColor);
  DWORD GetForeColor() const { return m_dwForeColor; }
  void SetForeColor(DWORD dwForeColor);
  const wchar_t* GetBkImage() const { return m_sBkImage; }
  void SetBkImage(const wchar_t* pStrImage);
  const wchar_t* GetForeImage() const { return m_sForeImage; }
  void SetForeImage(const wchar_t* pStrImage);
  DWORD GetFocusBorderColor() const { return m_dwFocusBorderColor; }
  void SetFocusBorderColor(DWORD dwBorderColor);
  bool IsColorHSL() const { return m_bColorHSL; }
  void SetColorHSL(bool bColorHSL);
  SIZE GetBorderRound() const;
  void SetBorderRound(SIZE cxyRound);
  int GetBorderSize() const;
  void SetBorderSize(int nSize);
  DWORD GetBorderColor() const { return m_dwBorderColor; }
  void SetBorderColor(DWORD dwBorderColor);
  void SetBorderRect(RECT rc);
  RECT GetBorderRect() const;
  int GetLeftBorderSize() const;
  void SetLeftBorderSize(int nSize);
  int GetTopBorderSize() const;
  void SetTopBorderSize(int nSize);
  int GetRightBorderSize() const;
  void SetRightBorderSize(int nSize);
  int GetBottomBorderSize() const;
  void SetBottomBorderSize(int nSize);
  int GetBorderStyle() const { return m_nBorderStyle; }
  void SetBorderStyle(int nStyle);
  void SetVirtualWnd(const wchar_t* pstrValue);
  UiString GetVirtualWnd() const;
  // Reflects the latest Paint call that got past the stop check. It is empty if that call found no
  // overlap with the control.
  const RECT& GetPaintRect() const { return m_rcPaint; }

  UiEventSource OnInit;
  UiEventSource OnDestroy;
  // Fired by SetPos after m_rcItem holds the new rectangle, so a listener can read the new size
  // from the control passed to it. It fires even when the size is unchanged.
  UiEventSource OnSize;
  // The result of Fire is a gate: DoEvent runs only if it is true.
  UiEventSource OnEvent;
  UiEventSource OnNotify;

 protected:
  // A line along each side of the item whose width in sides is above 0.
  void DrawBorderSides(HDC hDC, const RECT& sides, DWORD color);
  int ScaleValue(int v) const;
  UiRect ScaleRectValue(const RECT& rc) const;
  UiSize ScaleSizeValue(const SIZE& sz) const;

  // Can be null, for instance before SetManager; painting, event and layout code tests it before
  // use.
  CPaintManagerUI* m_pManager;
  CControlUI* m_pParent;
  UiString m_sVirtualWnd;
  UiString m_sName;
  // Set by NeedUpdate while the control is visible and cleared by SetPos once a manager is
  // present.
  bool m_bUpdateNeeded;
  bool m_bMenuUsed;
  // Kept with right >= left and bottom >= top by SetPos, so a width or height taken from it isn't
  // negative.
  UiRect m_rcItem;
  UiRect m_rcPadding;
  UiSize m_cXY;
  UiSize m_cxyFixed;
  UiSize m_cxyMin;
  UiSize m_cxyMax;
  bool m_bVisible;
  bool m_bInternVisible;
  bool m_bEnabled;
  bool m_bMouseEnabled;
  bool m_bKeyboardEnabled;
  // Follows the set-focus and kill-focus events and selects the border colour. SetVisible also
  // clears it whenever the visibility setting changes.
  bool m_bFocused;
  bool m_bFloat;
  UiFloatPercent m_piFloatPercent;
  UINT m_uFloatAlign;
  // True while SetPos is firing OnSize, so a listener that calls SetPos on the same control
  // doesn't set off OnSize again.
  bool m_bSetPos;
  bool m_bRichEvent;
  bool m_bDragEnabled;
  bool m_bDropEnabled;
  bool m_bResourceText;
  UiString m_sText;
  UiString m_sToolTip;
  wchar_t m_chShortcut;
  UiString m_sUserData;
  UINT_PTR m_pTag;
  // Only "hor", in either letter case, gives a horizontal gradient; other text, empty included,
  // gives a vertical one.
  UiString m_sGradient;
  // Zero means no background colour at all, and then the second and third colours are not looked
  // at either.
  DWORD m_dwBackColor;
  DWORD m_dwBackColor2;
  // Takes effect only when m_dwBackColor2 is nonzero as well; with the second colour at zero the
  // background is a single flat colour.
  DWORD m_dwBackColor3;
  DWORD m_dwForeColor;
  UiString m_sBkImage;
  UiString m_sForeImage;
  DWORD m_dwBorderColor;
  // Zero means that focus doesn't change the border, which then keeps m_dwBorderColor.
  DWORD m_dwFocusBorderColor;
  bool m_bColorHSL;
  int m_nBorderSize;
  int m_nBorderStyle;
  int m_nTooltipWidth;
  WORD m_wCursor;
  UiSize m_cxyBorderRound;
  UiRect m_rcPaint;
  UiRect m_rcBorderSize;
  UiStringPtrMap m_mCustomAttrHash;
};

}  // namespace Tesva
