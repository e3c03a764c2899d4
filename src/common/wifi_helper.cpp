/*
 * Reads the SSID of the current wireless connection through a replaceable table of WLAN functions.
 * WifiSsid opens a client, lists the interfaces and queries the connected ones, storing each
 * handle and buffer in the WifiSsidResult as it goes. That object's destructor is the one place
 * that closes the client, whichever step failed.
 */
#include "common/wifi_helper.h"

#include "platform/encoding.h"
#include "platform/install_logger.h"

#include <atomic>
#include <utility>

namespace {

std::atomic<const WlanFunctions*> g_wlan{nullptr};

// Looked up once per WifiSsid call; the result keeps the pointer, so a replacement table must
// outlive the results made with it.
const WlanFunctions& Wlan() {
  const WlanFunctions* functions = g_wlan.load();
  return functions ? *functions : SystemWlanFunctions();
}

}  // namespace

const WlanFunctions& SystemWlanFunctions() {
  static const WlanFunctions functions = {&::WlanOpenHandle, &::WlanCloseHandle,
                                          &::WlanEnumInterfaces, &::WlanQueryInterface,
                                          &::WlanFreeMemory};
  return functions;
}

void SetWlanFunctions(const WlanFunctions* functions) { g_wlan = functions; }

WifiSsidResult::~WifiSsidResult() {
  // Null in a default-constructed result, which owns nothing. Otherwise the buffers are released
  // before the client handle is closed.
  if (!wlan_) return;
  if (attributes_) wlan_->free_memory(attributes_);
  if (interfaces_) wlan_->free_memory(interfaces_);
  if (client_) wlan_->close(client_, nullptr);
}

// The source keeps its wlan_ but loses the handle and both buffers, so its destructor releases
// nothing and no resource is freed twice.
WifiSsidResult::WifiSsidResult(WifiSsidResult&& other) noexcept
    : ssid_(std::move(other.ssid_)),
      wlan_(other.wlan_),
      client_(std::exchange(other.client_, nullptr)),
      attributes_(std::exchange(other.attributes_, nullptr)),
      interfaces_(std::exchange(other.interfaces_, nullptr)) {}

std::string SsidToUtf8(const uint8_t* bytes, size_t length) {
  // Keeps the read inside the fixed SSID array: a reported length of 40 is cut to 32.
  if (length > DOT11_SSID_MAX_LENGTH) length = DOT11_SSID_MAX_LENGTH;
  // The round trip through UTF-16 repairs what is not valid UTF-8.
  return WideToUtf8(Utf8ToWide(std::string_view(reinterpret_cast<const char*>(bytes), length)));
}

WifiSsidResult WifiSsid() {
  WifiSsidResult result;
  const WlanFunctions& wlan = Wlan();
  // Set before the first call so that the destructor can release whatever the later steps obtain.
  result.wlan_ = &wlan;
  DWORD version = 0;
  DWORD error = wlan.open(2, nullptr, &version, &result.client_);
  if (error != ERROR_SUCCESS) {
    result.client_ = nullptr;
    INSTALL_LOG("WlanOpenHandle failed, error: {}", error);
    return result;
  }
  error = wlan.enum_interfaces(result.client_, nullptr, &result.interfaces_);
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
    error = wlan.query(result.client_, &item.InterfaceGuid,
                                 wlan_intf_opcode_current_connection, nullptr, &size, &data,
                                 nullptr);
    if (error != ERROR_SUCCESS) {
      INSTALL_LOG("WlanQueryInterface failed, error: {}", error);
      // One failing interface does not end the search, and an SSID found earlier stays.
      continue;
    }
    // The holder frees the attributes of the interface that gave the SSID.
    if (result.attributes_) wlan.free_memory(result.attributes_);
    result.attributes_ = static_cast<WLAN_CONNECTION_ATTRIBUTES*>(data);
    const DOT11_SSID& ssid = result.attributes_->wlanAssociationAttributes.dot11Ssid;
    // With several connected interfaces the last successful query wins. With none the SSID stays
    // empty, just as after a failure.
    result.ssid_ = SsidToUtf8(ssid.ucSSID, ssid.uSSIDLength);
  }
  return result;
}
