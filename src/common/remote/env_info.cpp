/*
 * Builds the description of machine and client and turns it into JSON. Hardware facts are
 * collected once into a shared static record; a caller then gets a copy in which versions,
 * virtualization state, region and store status are filled in anew. Wide strings from Windows
 * become UTF-8 before they enter the record, and file times become Unix seconds. The remaining
 * functions read or write registry values directly: a per-user switch, a machine-wide switch and
 * the uninstall entry.
 */
#include "common/remote/env_info.h"

#include "common/graphic_info_detector.h"
#include "common/ostra36.h"
#include "common/vt_driver_probe.h"
#include "config/switch_defaults.h"
#include "platform/client_paths.h"
#include "platform/disk_probe.h"
#include "platform/encoding.h"
#include "platform/process_util.h"
#include "platform/registry.h"
#include "platform/system_probe.h"
#include "platform/windows_helpers.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <windows.h>

#include <cwctype>
#include <mutex>
#include <thread>

namespace data {

// The JSON library finds this by argument-dependent lookup, so it has to stay in the namespace of
// EnvInfo. A field added to the struct is not sent until it is listed here too.
void to_json(nlohmann::json& json, const EnvInfo& info) {
  json = nlohmann::json{
      {"client_type", info.client_type},
      {"oem_type", info.oem_type},
      {"cpu_core_number", info.cpu_core_number},
      {"physical_memory", info.physical_memory},
      {"is_auto_pre_download", info.is_auto_pre_download},
      {"is_open_market", info.is_open_market},
      {"vt_state", info.vt_state},
      {"hyperv_state", info.hyperv_state},
      {"ferrun_version", info.ferrun_version},
      {"quorvex_version", info.quorvex_version},
      {"architecture", info.architecture},
      {"cpu_vendor", info.cpu_vendor},
      {"cpu_model", info.cpu_model},
      {"graphics_model", info.graphics_model},
      {"graphics_vendor", info.graphics_vendor},
      {"guid", info.guid},
      {"image_version", info.image_version},
      {"locale", info.locale},
      {"login_openid", info.login_openid},
      {"login_type", info.login_type},
      {"main_version", info.main_version},
      {"media_channel", info.media_channel},
      {"ostra", info.ostra},
      {"region", info.region},
      {"system_version", info.system_version},
      {"max_disk_size", info.max_disk_size},
      {"kvq_install_time", info.kvq_install_time},
      {"kvq_open_time", info.kvq_open_time},
      {"is_support_hyperv", info.is_support_hyperv},
  };
}

}  // namespace data

namespace {

// The installed size comes in KiB, so a shift by 20 gives GiB: 16777216 KiB becomes 16. The
// fallback sees only the memory Windows can use, which is a little less than what is fitted, and
// therefore rounds up: 15.8 GiB also becomes 16. 0 means that neither call worked.
int32_t PhysicalMemoryGib() {
  ULONGLONG kib = 0;
  if (GetPhysicallyInstalledSystemMemory(&kib) && kib != 0) return static_cast<int32_t>(kib >> 20);
  MEMORYSTATUSEX status{};
  // GlobalMemoryStatusEx fails unless the length is set beforehand.
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return 0;
  constexpr uint64_t kGib = uint64_t{1} << 30;
  return static_cast<int32_t>((status.ullTotalPhys + kGib - 1) / kGib);
}

const char* CpuVendorName(CpuVendor vendor) {
  switch (vendor) {
    case kCpuVendorNone: return "Unknown";
    case kCpuVendorIntel: return "Intel";
    case kCpuVendorAmd: return "AMD";
    default: return "Other";
  }
}

data::EnvInfo CollectOnce() {
  data::EnvInfo info;
  // hardware_concurrency may return 0 when the count cannot be determined.
  info.cpu_core_number = static_cast<int32_t>(std::thread::hardware_concurrency());
  info.physical_memory = PhysicalMemoryGib();
  info.architecture = GetArchitecture();
  // An out parameter of the next call; its name can be looked up only after that call.
  CpuVendor vendor = kCpuVendorNone;
  GetCpuBrandAndVendor(vendor, info.cpu_model);
  info.cpu_vendor = CpuVendorName(vendor);
  GraphicInfoDetector& detector = GraphicInfoDetector::Instance();
  // The wait has to come before the snapshot, which would otherwise be taken while the graphics
  // probe may still be running.
  detector.WaitOpenglInfo();
  const GraphicInfoRecord graphics = detector.Snapshot();
  info.graphics_model = graphics.opengl_renderer;
  info.graphics_vendor = graphics.graphics_vendor;
  info.guid = GetEnvGuid();
  info.locale = WideToUtf8(GetLocaleName());
  info.system_version = GetSystemVersion();
  info.max_disk_size = PickBestDrive().free_bytes;
  info.is_support_hyperv = 1;
  return info;
}

// Built on first use and kept for the whole process, so repeated collections share one probe.
VtDriverProbe& ProcessVtProbe() {
  static VtDriverProbe probe;
  return probe;
}

}  // namespace

// The guard keeps the unsigned subtraction from wrapping for earlier times. A second has 10000000
// ticks and fractions are dropped: 116444736019999999 gives 1.
uint64_t FileTimeToUnixSeconds(uint64_t file_time) {
  constexpr uint64_t kUnixEpoch = 116444736000000000ULL;  // 1970-01-01 in 100-ns ticks
  return file_time < kUnixEpoch ? 0 : (file_time - kUnixEpoch) / 10000000ULL;
}

// The high half of the creation time is widened to 64 bits before the shift; shifting a 32-bit
// value by 32 is undefined.
uint64_t FolderCreationUnixSeconds(const std::wstring& path) {
  if (path.empty()) return 0;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // Straight from the FILETIME: a detour through local calendar time is off
  // by an hour under daylight saving.
  return FileTimeToUnixSeconds((static_cast<uint64_t>(data.ftCreationTime.dwHighDateTime) << 32) |
                               data.ftCreationTime.dwLowDateTime);
}

data::EnvInfo CollectEnvInfo() {
  static std::once_flag once;
  static data::EnvInfo fixed;
  // Concurrent first callers block here until the record is complete. If the collection throws,
  // the flag stays unset and the next call tries again.
  std::call_once(once, [] { fixed = CollectOnce(); });
  // Work goes on in a copy: the shared record is never written after call_once, which is why
  // reading it needs no lock.
  data::EnvInfo info = fixed;
  const ClientPaths& paths = ClientPaths::Instance();
  // Mind the pairing: ferrun_version takes the version of kQuorvexBox, and quorvex_version that of
  // kApplication.
  info.ferrun_version = WideToUtf8(paths.GetComponentVersion(ComponentKind::kQuorvexBox));
  info.quorvex_version = WideToUtf8(paths.GetComponentVersion(ComponentKind::kApplication));
  info.client_type = paths.GetClientType();
  info.oem_type = 0;
  info.hyperv_state = IsHyperVActive();
  info.image_version = WideToUtf8(paths.GetComponentVersion(ComponentKind::kImage));
  info.main_version = WideToUtf8(paths.GetMainVersion());
  info.media_channel = fmt::format("{}", static_cast<uint32_t>(paths.GetChannelId()));
  // On Windows 7 the driver probe runs only when the processor check answers exactly 1; any other
  // answer is sent as state 0.
  if (IsWindows7()) {
    info.vt_state = CpuSupportsVirtualization() == 1 ? ProbeVtByDriver(ProcessVtProbe()) : 0;
  } else {
    info.vt_state = GetVtState();
  }
  // Both login fields still appear in the JSON, as empty strings.
  info.login_openid.clear();
  info.login_type.clear();
  info.ostra = GetEnvOstraId();
  std::wstring region = GetLocaleCountry();
  // Upper-cased while still wide, since towupper takes wide characters: "us" is sent as "US".
  for (wchar_t& c : region) c = static_cast<wchar_t>(std::towupper(c));
  info.region = WideToUtf8(region);
  info.is_auto_pre_download = GetPreDownloadSwitch();
  // 1 only while a process of this name is running at the moment of the call.
  info.is_open_market = FindProcessIdByName(L"QuorvexStore.exe") != 0 ? 1 : 0;
  info.kvq_install_time = FolderCreationUnixSeconds(paths.GetInstallPath());
  info.kvq_open_time = static_cast<uint64_t>(paths.GetAppStoreLaunchTime());
  return info;
}

// The default is looked up first, even when the user's registry holds a value. The registry keeps
// 64 bits, of which the caller gets an int32_t.
int32_t GetPreDownloadSwitch() {
  const int64_t fallback = SwitchDefaults().at("PreDownloadSwitch");
  return static_cast<int32_t>(RegReadQword(HKEY_CURRENT_USER,
                                           ClientPaths::Instance().GetStoreSettingsKey(),
                                           L"PreDownloadSwitch", fallback));
}

// Uses the same settings key as the pre-download switch but in the machine hive, so the value
// applies to all users.
void SetAppStoreAutoStartSwitch(int32_t value) {
  RegWriteQword(HKEY_LOCAL_MACHINE, ClientPaths::Instance().GetStoreSettingsKey(),
                L"AppStoreAutoStartSwitch", static_cast<int64_t>(value));
}

bool WriteUninstallEntry(const std::wstring& keyName, const std::wstring& uninstallString,
                         const std::wstring& displayIcon, const std::wstring& displayName,
                         const std::wstring& displayVersion, const std::wstring& publisher) {
  const std::wstring key =
      fmt::format(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{}", keyName);
  // The write stands to the left of "&& ok" on purpose: with the operands swapped, the first
  // failure would short-circuit the later writes. A false result can therefore leave a partly
  // written entry.
  bool ok = true;
  ok = RegWriteString(HKEY_LOCAL_MACHINE, key, L"DisplayIcon", displayIcon) && ok;
  ok = RegWriteString(HKEY_LOCAL_MACHINE, key, L"DisplayName", displayName) && ok;
  ok = RegWriteString(HKEY_LOCAL_MACHINE, key, L"DisplayVersion", displayVersion) && ok;
  ok = RegWriteString(HKEY_LOCAL_MACHINE, key, L"Publisher", publisher) && ok;
  ok = RegWriteString(HKEY_LOCAL_MACHINE, key, L"UninstallString", uninstallString) && ok;
  return ok;
}
