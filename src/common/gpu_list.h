#pragma once
// The display adapters Windows lists, with their driver dates and versions.
#include <cstdint>
#include <string>
#include <vector>

struct GpuInfo {
  int32_t vendor = 0;  // 0 other, 1 Intel, 2 AMD, 3 NVIDIA, 4 Qualcomm
  std::wstring description;
  std::wstring driver_date;
  std::wstring driver_version;
  std::wstring device_id;
  std::wstring vendor_id;
};

std::vector<GpuInfo> EnumerateGpus();

int32_t GpuVendorFromHardwareId(const std::wstring& hardware_id);
// The four hex digits after "VEN_" / "DEV_", or empty.
std::wstring ExtractVendorId(const std::wstring& hardware_id);
std::wstring ExtractDeviceId(const std::wstring& hardware_id);

// "<description>(<driver date>)".
std::wstring FormatGpuLine(const GpuInfo& gpu);
// One line per adapter, joined by "\n".
std::wstring GetGpuListText();
std::wstring JoinGpuLines(const std::vector<GpuInfo>& gpus);
