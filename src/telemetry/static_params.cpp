/*
 * Collects facts about the machine and this run as text, from the registry, Windows calls and the
 * device inspection. Everything is read during the one InitStaticParams call, so later changes,
 * such as unplugging the power, do not show in the map.
 */
#include "telemetry/static_params.h"

#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/process_util.h"
#include "platform/registry.h"
#include "platform/system_probe.h"
#include "telemetry/device_inspection.h"

#include <windows.h>

#include <fmt/format.h>

#include <cmath>
#include <thread>

namespace param {
namespace {

std::string CpuVendorName(CpuVendor vendor) {
  switch (vendor) {
    case kCpuVendorIntel: return "Intel";
    case kCpuVendorAmd: return "AMD";
    case kCpuVendorOther: return "Other";
    default: return "Unknown";
  }
}

uint32_t LogicalProcessorCount() {
  // Counts across all processor groups, whereas GetSystemInfo, the fallback when this gives 0,
  // sees only the current group.
  const DWORD active = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (active != 0) return active;
  SYSTEM_INFO info = {};
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

}  // namespace

int32_t PhysicalMemoryGib(std::optional<uint64_t> installed_kib, uint64_t total_phys_bytes) {
  // The shift turns KiB into GiB: 16777216 >> 20 is 16. Windows can use less than is installed, so
  // the other source is rounded up: 17000000000 bytes are 15.83 GiB and give 16.
  if (installed_kib.has_value() && *installed_kib != 0)
    return static_cast<int32_t>(*installed_kib >> 20);
  return static_cast<int32_t>(std::ceil(static_cast<double>(total_phys_bytes) / 1073741824.0));
}

int32_t PhysicalMemoryGib() {
  std::optional<uint64_t> installed;
  ULONGLONG kib = 0;
  if (::GetPhysicallyInstalledSystemMemory(&kib)) installed = kib;
  MEMORYSTATUSEX status = {};
  // GlobalMemoryStatusEx fails unless the size is set first. If both sources fail, the result is
  // 0.
  status.dwLength = sizeof(status);
  uint64_t total = 0;
  if (::GlobalMemoryStatusEx(&status)) total = status.ullTotalPhys;
  return PhysicalMemoryGib(installed, total);
}

void InitStaticParams(StaticParams& params) {
  ClientPaths& paths = ClientPaths::Instance();
  const std::wstring product_key = paths.GetRegistryKey(ComponentKind::kData);

  params["architecture"] = GetArchitecture();
  params["biz_id"] = "Quorvex";
  // The standard lets hardware_concurrency return 0 when it cannot tell, and that 0 is reported as
  // it is.
  params["cpu_core_number"] = fmt::format("{}", std::thread::hardware_concurrency());
  params["logic_cpu_core_number"] = fmt::format("{}", LogicalProcessorCount());
  params["windows_manufacturer"] = WideToUtf8(RegReadString(
      HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\BIOS", L"SystemManufacturer", L""));
  params["locale"] = WideToUtf8(GetLocaleName());
  params["system_type"] = "windows";
  params["system_version"] = GetSystemVersion();
  params["physical_memory"] = fmt::format("{}", PhysicalMemoryGib());
  // A new GUID on each call, so events sent with the same map share one session.
  params["session_id"] = NewGuidString();
  params["install_source"] =
      WideToUtf8(RegReadString(HKEY_LOCAL_MACHINE, product_key, L"InstallSource", L""));

  CpuVendor vendor = kCpuVendorNone;
  std::string brand;
  GetCpuBrandAndVendor(vendor, brand);
  params["cpu_vendor"] = CpuVendorName(vendor);
  params["cpu_model"] = brand;

  // Fetched once so that the three power values below come from the same reading.
  const PowerFacts power = CurrentDeviceInspection().Power();
  params["laptop"] = power.has_battery ? "1" : "0";
  params["ac_status"] = fmt::format("{}", power.ac_line_status);
  params["power_strategy"] = fmt::format("{}", power.strategy);
  params["opengl_demo_enable"] = fmt::format("{}", CurrentDeviceInspection().OpenglDemoResult());
  params["image_type"] = fmt::format("{}", paths.GetImageType());
}

}  // namespace param
