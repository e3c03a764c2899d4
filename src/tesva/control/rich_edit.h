/*
 * Declares an editing control that is at once a container in the control tree and a filter for
 * window messages. Settings live in members, and the inline getters answer from those copies
 * without asking the text services. Input has two ways in: control events arrive through DoEvent,
 * window messages through MessageHandler. SendTextMessage is the general entry for messages meant
 * for the text services, beside the named editing operations.
 */
#pragma once
// The multi-line, optionally rich-text editor. It has no window of its own:
// the system's text services store, lay out and draw the text through the
// control's text host, fed with the paint window's messages by a message
// filter, and their scroll requests drive the container's own bars.
#include "tesva/core/container.h"

namespace Tesva {

// A forward declaration is enough because the control holds only a pointer; code that calls into
// what GetTextHost returns needs the full definition.
class CTxtWinHost;

class CRichEditUI : public CContainerUI, public IMessageFilterUI {
 public:
  CRichEditUI();
  ~CRichEditUI() override;

  const wchar_t* GetClass() const override;
  // The void pointer carries no type, and the two base classes lie at different addresses inside
  // the object. A caller must therefore cast the result back to exactly the type that belongs to
  // the requested name.
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override;
  UiString GetText() const override;
  void SetText(const wchar_t* pstrText) override;
  // Default arguments are taken from the static type of the call, not from the override that runs,
  // so this default has to stay the same as the one in the base class.
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void Move(SIZE szOffset, bool bNeedInvalidate = true) override;
  void SetEnabled(bool bEnable = true) override;
  void DoInit() override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
  void PaintStatusImage(HDC hDC) override;

  void SetScrollPos(SIZE szPos, bool bMsg = true) override;
  void LineUp() override;
  void LineDown() override;
  void PageUp() override;
  void PageDown() override;
  void HomeUp() override;
  void EndDown() override;
  void LineLeft() override;
  void LineRight() override;
  void PageLeft() override;
  void PageRight() override;
  void HomeLeft() override;
  void EndRight() override;

  // There are two results: the HRESULT tells how the call went, while the message's own answer
  // comes back through plResult. The const covers only the control's members, so a message sent
  // this way can still change the text.
  virtual HRESULT SendTextMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) const;
  virtual bool OnViewChange() { return true; }
  // The record is untyped, so an override has to choose the structure by dwCode before it casts
  // pRecord.
  virtual LRESULT OnTextNotify(DWORD dwCode, void* pRecord);

  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  // Text services operations; without services they do nothing.
  bool CanUndo();
  bool Undo();
  bool CanRedo();
  bool Redo();
  void Cut();
  void Copy();
  void Paste();
  void Clear();
  int SetSel(long nStartChar, long nEndChar);
  int SetSelAll();
  void ReplaceSel(const wchar_t* pstrText, bool bCanUndo);
  WORD GetSelectionType() const;
  long GetTextLength(DWORD dwFlags = 0) const;

  bool IsWantTab() const { return m_bWantTab; }
  // Stores the flag and nothing more, with no repaint; the new value counts from the next time the
  // flag is read.
  void SetWantTab(bool bWantTab = true) { m_bWantTab = bWantTab; }
  bool IsWantReturn() const { return m_bWantReturn; }
  void SetWantReturn(bool bWantReturn = true) { m_bWantReturn = bWantReturn; }
  bool IsWantCtrlReturn() const { return m_bWantCtrlReturn; }
  void SetWantCtrlReturn(bool bWantCtrlReturn = true) { m_bWantCtrlReturn = bWantCtrlReturn; }
  bool IsTransparent() const { return m_bTransparent; }
  void SetTransparent(bool bTransparent = true);
  bool IsRich() const { return m_bRich; }
  void SetRich(bool bRich = true);
  bool IsReadOnly() const { return m_bReadOnly; }
  // Derived from the style bits, so there is no second flag to keep in step. ES_MULTILINE is
  // 0x0004: a style of 0x0044 gives true, 0x0040 gives false.
  bool IsMultiLine() const { return (m_lTwhStyle & ES_MULTILINE) != 0; }
  void SetMultiLine(bool bMultiLine);
  LONG GetWinStyle() const { return m_lTwhStyle; }
  int GetFont() const { return m_iFont; }
  void SetFont(int index);
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(DWORD dwTextColor);
  int GetLimitText() const { return m_iLimitText; }
  void SetLimitText(int iChars);
  // Returns a copy; changing it has no effect on the control until it is handed to SetTextPadding.
  RECT GetTextPadding() const;
  void SetTextPadding(RECT rc);
  UINT GetButtonState() const { return m_uButtonState; }
  CTxtWinHost* GetTextHost() const { return m_pTwh; }
  bool IsDrawCaret() const { return m_bDrawCaret; }

  const wchar_t* GetNormalImage() const { return m_sNormalImage; }
  void SetNormalImage(const wchar_t* pStrImage);
  const wchar_t* GetHotImage() const { return m_sHotImage; }
  void SetHotImage(const wchar_t* pStrImage);
  const wchar_t* GetFocusedImage() const { return m_sFocusedImage; }
  void SetFocusedImage(const wchar_t* pStrImage);
  const wchar_t* GetDisabledImage() const { return m_sDisabledImage; }
  void SetDisabledImage(const wchar_t* pStrImage);
  const UiString& GetTipValue() const { return m_sTipValue; }
  void SetTipValue(const wchar_t* pStrTipValue);
  DWORD GetTipValueColor() const { return m_dwTipValueColor; }
  void SetTipValueColor(DWORD dwColor);
  UINT GetTipValueAlign() const { return m_uTipValueAlign; }

  // The context menu's command ids.
  enum MenuId { kMenuUndo = 101, kMenuCut, kMenuCopy, kMenuPaste, kMenuClear, kMenuSelAll, kMenuRedo };
  // Builds the context menu as the current state greys it; the caller owns it.
  HMENU BuildContextMenu();

 protected:
  static constexpr UINT kCaretTimerId = 20;

  void OnTimerEvent(UiEvent& event);
  void OnCaretTimer();

  // The plain members from here on have no initialisers, so the constructor must set each one,
  // including any added later.
  CTxtWinHost* m_pTwh;
  bool m_bWantTab;
  bool m_bWantReturn;
  bool m_bWantCtrlReturn;
  bool m_bTransparent;
  bool m_bRich;
  bool m_bReadOnly;
  DWORD m_dwTextColor;
  int m_iFont;
  int m_iLimitText;
  LONG m_lTwhStyle;
  bool m_bDrawCaret;
  bool m_bInited;
  UiRect m_rcTextPadding;
  UINT m_uButtonState;
  UiString m_sNormalImage;
  UiString m_sHotImage;
  UiString m_sFocusedImage;
  UiString m_sDisabledImage;
  UiString m_sTipValue;
  DWORD m_dwTipValueColor;
  UINT m_uTipValueAlign;
};

}  // namespace Tesva
