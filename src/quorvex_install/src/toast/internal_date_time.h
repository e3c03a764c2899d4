#pragma once
// A toast's expiration time as the runtime takes it: a reference-counted
// IReference<DateTime> holding one fixed FILETIME value.
#include "toast/winrt_toast_api.h"

#include <atomic>
#include <cstdint>

namespace WinToastLib {

class InternalDateTime : public winrt::IReferenceDateTime {
 public:
  // Starts with one reference, owned by the caller.
  explicit InternalDateTime(int64_t filetime) : value_(filetime) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Value(winrt::DateTime* value) override;

 protected:
  // The runtime may keep its reference past the call that handed it over.
  virtual ~InternalDateTime() = default;

 private:
  int64_t value_;
  std::atomic<ULONG> references_{1};
};

}  // namespace WinToastLib
