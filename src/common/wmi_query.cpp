/*
 * Runs a WQL query over COM and returns one string property of the first match. The steps build on
 * each other: COM, locator, connection, proxy security, query, first object. A failure at any of
 * them gives no value, the same as a query without matches.
 */
#include "common/wmi_query.h"

#include "platform/scoped_handle.h"

#include <windows.h>
#include <objbase.h>
#include <wbemidl.h>

namespace {

using Bstr = platform::ScopedBstr;

}  // namespace

std::optional<std::wstring> WmiQueryFirstString(const std::wstring& query,
                                                const std::wstring& property) {
  // S_FALSE, for a thread already initialised in this mode, passes the check.
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return std::nullopt;
  platform::ComPtr<IWbemLocator> locator;
  if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWbemLocator, reinterpret_cast<void**>(locator.Receive()))))
    return std::nullopt;
  platform::ComPtr<IWbemServices> services;
  if (FAILED(locator->ConnectServer(Bstr(L"ROOT\\CIMV2").get(), nullptr, nullptr, nullptr, 0,
                                    nullptr, nullptr, services.Receive())))
    return std::nullopt;
  // Lets WMI impersonate the caller when it serves the calls made through this proxy.
  if (FAILED(::CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                 RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                 EOAC_NONE)))
    return std::nullopt;
  platform::ComPtr<IEnumWbemClassObject> enumerator;
  // The call returns before the results are ready, so a query error may only show up in Next.
  if (FAILED(services->ExecQuery(Bstr(L"WQL").get(), Bstr(query).get(),
                                 WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                 enumerator.Receive())) ||
      !enumerator)
    return std::nullopt;
  platform::ComPtr<IWbemClassObject> object;
  ULONG returned = 0;
  // Next reports the end of the results with a success code, so the count must be checked as well.
  if (FAILED(enumerator->Next(WBEM_INFINITE, 1, object.Receive(), &returned)) || returned == 0)
    return std::nullopt;
  VARIANT value;
  ::VariantInit(&value);
  std::optional<std::wstring> result;
  // Numbers, arrays and nulls give no value; an empty but non-null string gives an empty one.
  if (SUCCEEDED(object->Get(property.c_str(), 0, &value, nullptr, nullptr)) &&
      value.vt == VT_BSTR && value.bstrVal)
    result = std::wstring(value.bstrVal, ::SysStringLen(value.bstrVal));
  ::VariantClear(&value);
  return result;
}
