#pragma once
// The SSID of the wireless network the machine is connected to, for the
// report parameter "wifi". Nothing is kept between calls.
#include <windows.h>
#include <wlanapi.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The WLAN client calls the probe makes; tests put their own in place.
struct WlanFunctions {
  DWORD(WINAPI* open)(DWORD, PVOID, PDWORD, PHANDLE);
  DWORD(WINAPI* close)(HANDLE, PVOID);
  DWORD(WINAPI* enum_interfaces)(HANDLE, PVOID, PWLAN_INTERFACE_INFO_LIST*);
  DWORD(WINAPI* query)(HANDLE, const GUID*, WLAN_INTF_OPCODE, PVOID, PDWORD, PVOID*,
                       PWLAN_OPCODE_VALUE_TYPE);
  VOID(WINAPI* free_memory)(PVOID);
};
const WlanFunctions& SystemWlanFunctions();
// nullptr restores the system's.
void SetWlanFunctions(const WlanFunctions* functions);

class WifiSsidResult {
 public:
  WifiSsidResult() = default;
  ~WifiSsidResult();
  WifiSsidResult(WifiSsidResult&& other) noexcept;
  WifiSsidResult& operator=(WifiSsidResult&&) = delete;
  WifiSsidResult(const WifiSsidResult&) = delete;

  const std::string& ssid() const { return ssid_; }

 private:
  friend WifiSsidResult WifiSsid();
  std::string ssid_;
  const WlanFunctions* wlan_ = nullptr;
  HANDLE client_ = nullptr;
  WLAN_CONNECTION_ATTRIBUTES* attributes_ = nullptr;
  WLAN_INTERFACE_INFO_LIST* interfaces_ = nullptr;
};

WifiSsidResult WifiSsid();

// The SSID bytes as UTF-8 (at most 32 of them); invalid sequences become U+FFFD.
std::string SsidToUtf8(const uint8_t* bytes, size_t length);
