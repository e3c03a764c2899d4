/*
 * Declares the class a concrete window derives from by naming its skin in GetSkinFile and
 * overriding InitWindow, OnClick or single message handlers as needed. One object plays all the
 * callback roles: it is message filter and notifier for m_pm and callback for the dialog builder.
 * Handlers answer through two channels, the return value for Windows and bHandled for the routing
 * in HandleMessage.
 */
#pragma once
// The base of every skinned top-level window: builds the control tree from a
// skin in WM_CREATE, draws without a system frame and routes messages to
// overridable handlers, then the paint manager, then the default procedure.
#include "tesva/core/paint_manager.h"
#include "tesva/core/window_wnd.h"

namespace Tesva {

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback,
                       public IQueryControlText {
 public:
  WindowImplBase() = default;
  ~WindowImplBase() override = default;

  const wchar_t* GetSuperClassName() const override { return nullptr; }
  // Without CS_DBLCLKS Windows would send the window no double-click messages.
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

  virtual void OnReservedHook() {}
  // Runs at the end of a successful OnCreate.
  virtual void InitWindow() {}
  virtual void OnClick(NotifyMsgUI& msg);
  virtual bool IsCaptionControl(CControlUI* pControl);
  virtual UiString GetSkinType() { return L""; }
  // Pure, so a derived window has to supply it. OnCreate reads it together with GetSkinType, which
  // decides whether the text is taken as a resource id.
  virtual UiString GetSkinFile() = 0;
  virtual const wchar_t* GetManagerName() { return nullptr; }
  virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);
  virtual LRESULT OnClose(UINT, WPARAM, LPARAM, bool& bHandled);
  virtual LRESULT OnDestroy(UINT, WPARAM, LPARAM, bool& bHandled);
  virtual LRESULT OnNcActivate(UINT, WPARAM wParam, LPARAM, bool& bHandled);
  virtual LRESULT OnNcCalcSize(UINT, WPARAM, LPARAM, bool& bHandled);
  virtual LRESULT OnNcPaint(UINT, WPARAM, LPARAM, bool& bHandled);
  virtual LRESULT OnNcHitTest(UINT, WPARAM wParam, LPARAM lParam, bool& bHandled);
  virtual LRESULT OnGetMinMaxInfo(UINT, WPARAM wParam, LPARAM lParam, bool& bHandled);
  virtual LRESULT OnMouseWheel(UINT, WPARAM, LPARAM, bool& bHandled);
  virtual LRESULT OnMouseHover(UINT, WPARAM, LPARAM, bool& bHandled);
  virtual LRESULT OnSize(UINT, WPARAM wParam, LPARAM lParam, bool& bHandled);
  virtual LRESULT OnChar(UINT, WPARAM, LPARAM, bool& bHandled);
  virtual LRESULT OnSysCommand(UINT, WPARAM wParam, LPARAM lParam, bool& bHandled);
  virtual LRESULT OnCreate(UINT, WPARAM, LPARAM, bool& bHandled);
  virtual LRESULT OnKeyDown(UINT, WPARAM, LPARAM, bool& bHandled);
  virtual LRESULT OnKillFocus(UINT, WPARAM, LPARAM, bool& bHandled);
  virtual LRESULT OnSetFocus(UINT, WPARAM, LPARAM, bool& bHandled);
  virtual LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, bool& bHandled);
  virtual LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, bool& bHandled);
  virtual LRESULT OnMouseMove(UINT, WPARAM, LPARAM, bool& bHandled);
  // Sees messages that have no handler of their own and those whose handler cleared bHandled.
  virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
  virtual LONG GetStyle();

  void Notify(NotifyMsgUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  // The default offers no control for any class name; override it to create custom ones.
  CControlUI* CreateControl(const wchar_t* pstrClass) override { return nullptr; }
  const wchar_t* QueryControlText(const wchar_t*, const wchar_t*) override { return nullptr; }

  // Points into this object, so it must not be used after the window object is gone.
  CPaintManagerUI* GetPaintManager() { return &m_pm; }

 protected:
  // The entry named in the message map; its call to OnClick is virtual, so an override in a
  // derived window runs.
  void OnClickThunk(NotifyMsgUI& msg) { OnClick(msg); }

  CPaintManagerUI m_pm;

 private:
  // Shown when the skin cannot be built; the process then ends with 1.
  void OnSkinLoadFailed();

  TESVA_DECLARE_MESSAGE_MAP()
};

}  // namespace Tesva
