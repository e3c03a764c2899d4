#include "common/wifi_helper.h"

#include "platform/encoding.h"
#include "platform/install_logger.h"

#include <utility>

WifiSsidResult::~WifiSsidResult() {
  if (attributes_) ::WlanFreeMemory(attributes_);
  if (interfaces_) ::WlanFreeMemory(interfaces_);
  if (client_) ::WlanCloseHandle(client_, nullptr);
}

WifiSsidResult::WifiSsidResult(WifiSsidResult&& other) noexcept
    : ssid_(std::move(other.ssid_)),
      client_(std::exchange(other.client_, nullptr)),
      attributes_(std::exchange(other.attributes_, nullptr)),
      interfaces_(std::exchange(other.interfaces_, nullptr)) {}

std::string SsidToUtf8(const uint8_t* bytes, size_t length) {
  if (length > DOT11_SSID_MAX_LENGTH) length = DOT11_SSID_MAX_LENGTH;
  // The round trip through UTF-16 repairs what is not valid UTF-8.
  return WideToUtf8(Utf8ToWide(std::string_view(reinterpret_cast<const char*>(bytes), length)));
}

WifiSsidResult WifiSsid() {
  WifiSsidResult result;
  DWORD version = 0;
  DWORD error = ::WlanOpenHandle(2, nullptr, &version, &result.client_);
  if (error != ERROR_SUCCESS) {
    result.client_ = nullptr;
    INSTALL_LOG("WlanOpenHandle failed, error: {}", error);
    return result;
  }
  error = ::WlanEnumInterfaces(result.client_, nullptr, &result.interfaces_);
  if (error != ERROR_SUCCESS) {
    result.interfaces_ = nullptr;
    INSTALL_LOG("WlanEnumInterfaces failed, error: {}", error);
    return result;
  }
  for (DWORD i = 0; i < result.interfaces_->dwNumberOfItems; ++i) {
    const WLAN_INTERFACE_INFO& item = result.interfaces_->InterfaceInfo[i];
    if (item.isState != wlan_interface_state_connected) continue;
    DWORD size = 0;
    void* data = nullptr;
    error = ::WlanQueryInterface(result.client_, &item.InterfaceGuid,
                                 wlan_intf_opcode_current_connection, nullptr, &size, &data,
                                 nullptr);
    if (error != ERROR_SUCCESS) {
      INSTALL_LOG("WlanQueryInterface failed, error: {}", error);
      continue;
    }
    // The holder frees the attributes of the interface that gave the SSID.
    if (result.attributes_) ::WlanFreeMemory(result.attributes_);
    result.attributes_ = static_cast<WLAN_CONNECTION_ATTRIBUTES*>(data);
    const DOT11_SSID& ssid = result.attributes_->wlanAssociationAttributes.dot11Ssid;
    result.ssid_ = SsidToUtf8(ssid.ucSSID, ssid.uSSIDLength);
  }
  return result;
}
