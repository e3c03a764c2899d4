/*
 * Hands the runtime one fixed time value as a COM object whose lifetime follows its reference
 * count.
 */
#include "toast/internal_date_time.h"

namespace WinToastLib {

HRESULT STDMETHODCALLTYPE InternalDateTime::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == __uuidof(IUnknown) || riid == __uuidof(winrt::IReferenceDateTime)) {
    *object = static_cast<winrt::IReferenceDateTime*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE InternalDateTime::AddRef() { return ++references_; }

ULONG STDMETHODCALLTYPE InternalDateTime::Release() {
  // The result of the decrement is kept in a local because the object may be gone afterwards:
  // reading references_ again would touch freed memory.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE InternalDateTime::get_Value(winrt::DateTime* value) {
  if (!value) return E_POINTER;
  value->UniversalTime = value_;
  return S_OK;
}

}  // namespace WinToastLib
