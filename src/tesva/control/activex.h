#pragma once
// Hosts an OLE control inside a skinned window: creates it by class id (from
// a given module or through COM), acts as its container through a site
// object, and activates it in place, windowless when the control agrees,
// otherwise in a child window of its own.
#include <ole2.h>

#include "tesva/core/control.h"

namespace Tesva {

class CActiveXCtrl;

class CActiveXUI : public CControlUI, public IMessageFilterUI {
  friend class CActiveXCtrl;
  friend class CActiveXWnd;

 public:
  CActiveXUI();
  ~CActiveXUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void Move(SIZE szOffset, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternalVisible(bool bVisible = true) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;

  virtual bool IsDelayCreate() const;
  virtual void SetDelayCreate(bool bDelayCreate = true);
  virtual bool IsMFC() const;
  virtual void SetMFC(bool bMFC = false);
  virtual void ReleaseControl();
  virtual bool DoCreateControl();

  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  HWND GetHostWindow() const { return m_hwndHost; }
  bool CreateControl(const CLSID& clsid);
  bool CreateControl(const wchar_t* pstrCLSID);
  HRESULT GetControl(const IID& iid, LPVOID* ppRet);
  CLSID GetClisd() const { return m_clsid; }
  UiString GetModuleName() const { return m_sModuleName; }
  void SetModuleName(const wchar_t* pstrText) { m_sModuleName = pstrText; }
  bool IsCreated() const { return m_bCreated; }
  // The site, for callers that inspect the activation (windowless or not).
  CActiveXCtrl* GetSite() const { return m_pControl; }

 protected:
  // Connects sink to (inAdvise) or disconnects it from the control's
  // connection point for the events interface; cookie holds the connection.
  HRESULT AdviseEvents(const IID& events, IDispatch* sink, BOOL inAdvise, DWORD& cookie);

  CLSID m_clsid;
  UiString m_sModuleName;
  bool m_bCreated;
  bool m_bDelayCreate;
  bool m_bMFC;
  IOleObject* m_pUnk;
  CActiveXCtrl* m_pControl;
  HWND m_hwndHost;
};

}  // namespace Tesva
