#pragma once
// The Shockwave Flash control in a skinned window. Its events are accepted
// and dropped; keys typed while it has the focus reach it first.
#include <ole2.h>

#include "tesva/control/activex.h"

namespace Tesva {

// The Flash control's automation interface and event interface; the host
// only needs their identities, so no methods are declared.
struct IShockwaveFlash : public IDispatch {};
extern const IID IID_IShockwaveFlash;
extern const IID DIID__IShockwaveFlashEvents;

class CFlashUI : public CActiveXUI, public IDispatch, public ITranslateAccelerator {
 public:
  CFlashUI();
  ~CFlashUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void ReleaseControl() override;
  bool DoCreateControl() override;

  IShockwaveFlash* GetShockwaveFlash() const { return m_pFlash; }

  // IUnknown
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(QueryInterface)(REFIID riid, LPVOID* ppvObject) override;
  // IDispatch: the Flash event sink.
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  // ITranslateAccelerator
  LRESULT TranslateAccelerator(MSG* pMsg) override;

 protected:
  HRESULT RegisterEventHandler(BOOL inAdvise);

  IShockwaveFlash* m_pFlash;
  LONG m_dwRef;
  DWORD m_dwCookie;
};

}  // namespace Tesva
