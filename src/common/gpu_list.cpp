/*
 * Walks the display adapters that SetupAPI reports as present, builds one record for each and
 * formats the records as text. Description and hardware id are device properties; vendor code,
 * vendor id and device id are parsed from the hardware id. The driver property only names a
 * registry subkey, where date and version are read. A property that cannot be read leaves its
 * fields at their defaults, and the adapter is still listed.
 */
#include "common/gpu_list.h"

#include "platform/registry.h"

#include <windows.h>
#include <setupapi.h>

#include <regex>

namespace {

// GUID_DEVCLASS_DISPLAY
constexpr GUID kDisplayClass = {0x4D36E968, 0xE325, 0x11CE,
                                {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
constexpr size_t kPropertyChars = 4096;
// std::regex recurses per character; hardware ids are short, and nothing
// longer than a property buffer is ever searched.
constexpr size_t kMaxIdLength = kPropertyChars;

// Returns the first capture group of the first match, or empty when nothing matches or the regex
// throws. With the VEN_ pattern, "PCI\VEN_10DE&DEV_1234" gives "10DE".
std::wstring ExtractId(const std::wstring& hardware_id, const wchar_t* pattern) {
  try {
    const std::wstring text = hardware_id.substr(0, kMaxIdLength);
    std::wsmatch match;
    if (std::regex_search(text, match, std::wregex(pattern))) return match[1].str();
  } catch (const std::regex_error&) {
  }
  return {};
}

bool ReadProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property,
                  std::vector<wchar_t>& buffer) {
  // The size passed below is in bytes, so at most 2048 of the buffer's 4097 characters are filled
  // and the cleared rest ends the text. A longer value makes the call fail instead of being cut.
  std::fill(buffer.begin(), buffer.end(), L'\0');
  return ::SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr,
                                             reinterpret_cast<BYTE*>(buffer.data()),
                                             static_cast<DWORD>(kPropertyChars), nullptr) != FALSE;
}

}  // namespace

int32_t GpuVendorFromHardwareId(const std::wstring& hardware_id) {
  const std::pair<const wchar_t*, int32_t> vendors[] = {
      {L"VEN_10DE", 3}, {L"VEN_1002", 2}, {L"VEN_8086", 1}, {L"VEN_5143", 4}};
  for (const auto& [text, code] : vendors)
    if (hardware_id.find(text) != std::wstring::npos) return code;
  return 0;
}

std::wstring ExtractVendorId(const std::wstring& hardware_id) {
  return ExtractId(hardware_id, L"VEN_([0-9A-Fa-f]{4})");
}

std::wstring ExtractDeviceId(const std::wstring& hardware_id) {
  return ExtractId(hardware_id, L"DEV_([0-9A-Fa-f]{4})");
}

std::vector<GpuInfo> EnumerateGpus() {
  std::vector<GpuInfo> gpus;
  HDEVINFO devices = ::SetupDiGetClassDevsW(&kDisplayClass, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return gpus;
  std::vector<wchar_t> buffer(kPropertyChars + 1, L'\0');  // always NUL-terminated
  SP_DEVINFO_DATA device = {};
  // SetupAPI rejects the structure unless its size is set first.
  device.cbSize = sizeof(device);
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    GpuInfo gpu;
    if (ReadProperty(devices, device, SPDRP_DEVICEDESC, buffer)) gpu.description = buffer.data();
    if (ReadProperty(devices, device, SPDRP_HARDWAREID, buffer)) {
      // The property is a list of NUL-separated ids; reading up to the first NUL takes the first,
      // most specific one.
      const std::wstring hardware_id = buffer.data();
      gpu.vendor = GpuVendorFromHardwareId(hardware_id);
      gpu.device_id = ExtractDeviceId(hardware_id);
      gpu.vendor_id = ExtractVendorId(hardware_id);
    }
    if (ReadProperty(devices, device, SPDRP_DRIVER, buffer)) {
      // The driver value is a path relative to the Class key, such as {class GUID}\0000.
      const std::wstring key =
          std::wstring(L"SYSTEM\\CurrentControlSet\\Control\\Class\\") + buffer.data();
      gpu.driver_date = RegReadString(HKEY_LOCAL_MACHINE, key, L"DriverDate", L"");
      gpu.driver_version = RegReadString(HKEY_LOCAL_MACHINE, key, L"DriverVersion", L"");
    }
    gpus.push_back(std::move(gpu));
  }
  ::SetupDiDestroyDeviceInfoList(devices);
  return gpus;
}

std::wstring FormatGpuLine(const GpuInfo& gpu) {
  return gpu.description + L"(" + gpu.driver_date + L")";
}

std::wstring JoinGpuLines(const std::vector<GpuInfo>& gpus) {
  std::wstring text;
  for (const GpuInfo& gpu : gpus) {
    // Even an adapter with empty fields gives "()", so the text is empty only before the first
    // line.
    if (!text.empty()) text += L"\n";
    text += FormatGpuLine(gpu);
  }
  return text;
}

std::wstring GetGpuListText() { return JoinGpuLines(EnumerateGpus()); }
