/*
 * Keeps one registry number that tells which known security products are present.
 * ScanSecuritySoftware collects display names over WMI, turns them into a sum and stores it;
 * GetSecuritySoftwareType reads that value and caches it for the process. Only a module whose name
 * contains "QuorvexStore" starts the scan, and it does so in the background, so the starting call
 * does not wait for the result.
 */
#include "common/security_software.h"
#include "platform/detached_thread.h"

#include "common/contains_no_case.h"
#include "common/inspect_host.h"
#include "platform/client_paths.h"
#include "platform/registry.h"

#include <windows.h>
#include <objbase.h>
#include <wbemidl.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

// The flags are distinct powers of ten, so a sum can be taken apart again: 11 means the entries
// with 1 and 10.
const SecuritySoftwareFlag SecuritySoftwareFlags[5] = {
    {L"瑞星", 1000}, {L"金山", 100}, {L"Hestrel", 1}, {L"360", 10}, {L"火绒", 10000},
};

namespace {

constexpr wchar_t kValueName[] = L"SecuritySoftwareType";

std::wstring ProductKey() { return ClientPaths::Instance().GetRegistryKey(ComponentKind::kData); }

template <typename T>
void Release(T*& object) {
  // Accepts null, so the cleanup can run whichever step failed.
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

int32_t GetSecuritySoftwareType() {
  // -1 means that nothing has been read yet.
  static std::atomic<int32_t> cached{-1};
  const int32_t known = cached.load();
  if (known != -1) return known;
  if (ContainsNoCase(inspect::Host().CurrentModuleName(), L"QuorvexStore")) {
    static std::once_flag scan_started;
    std::call_once(scan_started, [] { platform::StartDetachedThread(ScanSecuritySoftware); });
  }
  // This 0 is not cached, so a later call can still pick up a value the scan has written by then.
  if (!RegQwordExistsHklm(ProductKey(), kValueName)) return 0;
  const int32_t stored =
      static_cast<int32_t>(RegReadQword(HKEY_LOCAL_MACHINE, ProductKey(), kValueName, 0));
  cached = stored;
  return stored;
}

int32_t SumSecuritySoftwareFlags(const std::vector<std::wstring>& display_names) {
  int32_t sum = 0;
  std::set<int32_t> counted;
  for (const std::wstring& display_name : display_names) {
    for (const SecuritySoftwareFlag& entry : SecuritySoftwareFlags) {
      // The search is case-sensitive, and the first entry that fits ends it, so one name adds at
      // most one flag.
      if (display_name.find(entry.name) == std::wstring::npos) continue;
      // Two names containing "360" and one containing "Hestrel" give 10 + 1 = 11, not 21.
      if (entry.flag != 0 && counted.insert(entry.flag).second) sum += entry.flag;
      break;
    }
  }
  return sum;
}

void QuerySecuritySoftware(std::vector<std::wstring>& display_names) {
  // A failed initialization must not be paired with CoUninitialize, hence the early return.
  if (FAILED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* enumerator = nullptr;
  if (SUCCEEDED(::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                       RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE,
                                       nullptr)) &&
      SUCCEEDED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWbemLocator, reinterpret_cast<void**>(&locator)))) {
    BSTR space = ::SysAllocString(L"ROOT\\SecurityCenter2");
    const HRESULT connected =
        locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
    ::SysFreeString(space);
    // Sets the authentication and impersonation levels that WMI calls through this proxy use.
    if (SUCCEEDED(connected) &&
        SUCCEEDED(::CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                      RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE,
                                      nullptr, EOAC_NONE))) {
      BSTR language = ::SysAllocString(L"WQL");
      BSTR query = ::SysAllocString(L"SELECT * FROM AntiVirusProduct");
      const HRESULT queried = services->ExecQuery(
          language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
          &enumerator);
      ::SysFreeString(language);
      ::SysFreeString(query);
      while (SUCCEEDED(queried) && enumerator) {
        IWbemClassObject* object = nullptr;
        ULONG returned = 0;
        // At the end of the list Next returns a success code with no object, so the count has to
        // be checked too.
        if (FAILED(enumerator->Next(WBEM_INFINITE, 1, &object, &returned)) || returned == 0)
          break;
        VARIANT value;
        ::VariantInit(&value);
        // The property may be null rather than a string; such values and empty names are skipped.
        if (SUCCEEDED(object->Get(L"displayName", 0, &value, nullptr, nullptr)) &&
            value.vt == VT_BSTR && value.bstrVal && *value.bstrVal)
          display_names.emplace_back(value.bstrVal);
        ::VariantClear(&value);
        object->Release();
      }
    }
  }
  // The interfaces have to be released before CoUninitialize shuts COM down on this thread.
  Release(enumerator);
  Release(services);
  Release(locator);
  ::CoUninitialize();
}

void ScanSecuritySoftware() {
  std::vector<std::wstring> display_names;
  QuerySecuritySoftware(display_names);
  // An empty list stores 0, which readers then find as an existing value.
  RegWriteQword(HKEY_LOCAL_MACHINE, ProductKey(), kValueName,
                SumSecuritySoftwareFlags(display_names));
}
