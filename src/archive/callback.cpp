/*
 * Guards the error text with a mutex and passes progress and password requests on to the handler's
 * optional callbacks. A callback that is not set, or a null counter, still yields S_OK from the
 * progress methods. Exceptions thrown by a callback pass through to the caller.
 */
#include "archive/callback.h"

#include <oleauto.h>

namespace arc {

std::wstring Callback::ErrorMessage() const {
  std::lock_guard lock(message_mutex_);
  return error_message_;
}

void Callback::SetErrorMessage(std::wstring message) {
  std::lock_guard lock(message_mutex_);
  error_message_ = std::move(message);
}

HRESULT Callback::ReportTotal(UInt64 total) const {
  if (const auto fn = handler_.TotalCallback()) fn(total);
  return S_OK;
}

HRESULT Callback::ReportCompleted(const UInt64* done) const {
  if (!done) return S_OK;
  if (const auto fn = handler_.ProgressCallback()) fn(*done);
  return S_OK;
}

HRESULT Callback::ReportRatio(const UInt64* in_size, const UInt64* out_size) const {
  if (!in_size || !out_size) return S_OK;
  if (const auto fn = handler_.RatioCallback()) fn(*in_size, *out_size);
  return S_OK;
}

std::wstring Callback::PasswordForCrypto() const {
  std::wstring password = handler_.Password();
  if (!password.empty()) return password;
  if (const auto fn = handler_.PasswordCallback()) return fn();
  // Empty means that no password is available; ExtractCallback turns it into a failure with its
  // own message.
  return {};
}

HRESULT AllocSystemString(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace arc
