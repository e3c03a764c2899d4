/*
 * Registers one getter per key; registration itself reads nothing. Each getter looks up its value
 * when it is called, so events follow changes in the registry, the display or free memory while
 * the installer runs. The processor flags and the disk bus probe are the exceptions, worked out on
 * first use and kept. Where a source has no answer, many getters return a fixed fallback text, and
 * the calls into the device inspection made here are wrapped so that a throw also ends in a
 * fallback.
 */
#include "telemetry/volatile_params.h"

#include "platform/client_paths.h"
#include "platform/disk_probe.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "telemetry/device_inspection.h"
#include "telemetry/ostra_brix_guid.h"

#include <windows.h>

#include <fmt/format.h>

#include <cmath>
#include <mutex>

namespace param {
namespace {

constexpr char kDefaultVersion[] = "1.0.0.0";

std::string Decimal(int64_t value) { return fmt::format("{}", value); }

ClientPaths& Paths() { return ClientPaths::Instance(); }

std::string ComponentVersion(ComponentKind kind) {
  const std::string version = WideToUtf8(Paths().GetComponentVersion(kind));
  return version.empty() ? kDefaultVersion : version;
}

// "HyperVState" and "VtState": present but empty until the detection thread
// (or the driver probe) has written them.
std::string MachineState(const wchar_t* name) {
  // The fallback -2 marks a missing value, which keeps "not written yet" apart from a stored 0.
  const int64_t value =
      RegReadQword(HKEY_LOCAL_MACHINE, Paths().GetRegistryKey(ComponentKind::kData), name, -2);
  if (value == -2) return "";
  // Only the low 32 bits count, read as signed: a stored 4294967295 is reported as -1.
  return Decimal(static_cast<int32_t>(value));
}

std::string UserQword(const std::wstring& key, const wchar_t* name, int64_t fallback) {
  return Decimal(RegReadQword(HKEY_CURRENT_USER, key, name, fallback));
}

std::string Dpi() {
  const std::wstring stored = RegReadString(
      HKEY_CURRENT_USER, Paths().GetRegistryKey(ComponentKind::kApplication), L"CurrentDpi", L"");
  // Stored text goes out unchanged, without the two-decimal format used below.
  if (!stored.empty()) return WideToUtf8(stored);
  float scale = 0.0f;
  if (HDC dc = ::GetDC(nullptr)) {
    // 96 dots per inch is a scale of 100%, so 144 gives 1.5 and the text "1.50". Without a device
    // context the scale stays 0 and the text is "0.00".
    scale = static_cast<float>(::GetDeviceCaps(dc, LOGPIXELSX)) / 96.0f;
    ::ReleaseDC(nullptr, dc);
  }
  return FormatDpiScale(scale);
}

std::string ScreenInch() {
  HDC dc = ::GetDC(nullptr);
  if (dc == nullptr) return "-1";
  // HORZSIZE and VERTSIZE are millimetres, as FormatScreenInch expects, not pixels.
  const int width = ::GetDeviceCaps(dc, HORZSIZE);
  const int height = ::GetDeviceCaps(dc, VERTSIZE);
  ::ReleaseDC(nullptr, dc);
  return FormatScreenInch(width, height);
}

std::string Resolution() {
  // This is the primary screen only, and a process that is not DPI aware gets scaled sizes here.
  return fmt::format("{}x{}", ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
}

std::string MemoryAvailPhys() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof(status);
  if (!::GlobalMemoryStatusEx(&status)) return "DEFAULT_VALUE";
  // Bytes become whole MiB, rounded down: 8589934592 >> 20 gives "8192MB".
  return fmt::format("{}MB", status.ullAvailPhys >> 20);
}

std::string CpuSpecialInstruction() {
  // The processor does not change while the process runs, so CPUID is asked once; threads that
  // arrive meanwhile wait for the result.
  static const uint32_t value = ComputeCpuSpecialInstruction(RealCpuid());
  return fmt::format("{}", value);
}

std::string DiskBusType() {
  static std::once_flag probed;
  // The probe waits until a getter first needs it, and call_once holds other threads back until it
  // is done, so none reads the bus type too early.
  std::call_once(probed, [] { ProbeDataDiskBusType(); });
  return Decimal(static_cast<int32_t>(GetDataDiskBusType()));
}

// The inspection belongs to another subsystem: whatever it throws, the
// getter still answers (the SDK calls getters without a guard).
template <typename Source>
std::string Guarded(Source source, std::string fallback) {
  try {
    return source();
  } catch (...) {
    return fallback;
  }
}

// Turns one field of the graphics facts into a getter. If the inspection throws, the same field
// function runs on a default-built GraphicsFacts, so the fallback has the same format as a real
// answer; the card count, for example, still passes through Decimal.
template <typename Field>
std::function<std::string()> GraphicsGetter(Field field) {
  return [field] {
    return Guarded([&] { return field(CurrentDeviceInspection().Graphics()); },
                   field(GraphicsFacts{}));
  };
}

}  // namespace

// Packs four CPUID feature bits into one decimal number, one digit each: AVX adds 1, AVX2 10, AES
// 100 and MOVBE 1000. A processor with all but AVX2 gives 1101. Each digit can only be 0 or 1, so
// the sum can be read back without doubt.
uint32_t ComputeCpuSpecialInstruction(const CpuidSource& cpuid) {
  const auto leaf0 = cpuid.Query(0);
  const auto leaf1 = cpuid.Query(1);
  const uint32_t ecx = leaf1[2];
  uint32_t sum = 0;
  if (ecx & (1u << 28)) sum += 1;
  // A processor without leaf 7 answers it with another leaf's data.
  if (leaf0[0] >= 7 && (cpuid.Query(7)[1] & (1u << 5))) sum += 10;
  if (ecx & (1u << 25)) sum += 100;
  if (ecx & (1u << 22)) sum += 1000;
  return sum;
}

std::string FormatDpiScale(float scale) { return fmt::format("{:.2f}", scale); }

std::string FormatScreenInch(int width_mm, int height_mm) {
  // The casts come first so that the products are computed in floating point and cannot overflow
  // an int. A panel of 344 by 194 mm has a diagonal of about 394.9 mm, and dividing by 25.4 gives
  // "15.5".
  const double diagonal_mm = std::sqrt(static_cast<double>(width_mm) * width_mm +
                                       static_cast<double>(height_mm) * height_mm);
  return fmt::format("{:.1f}", diagonal_mm / 25.4);
}

void InitVolatileParams(VolatileParams& params) {
  params["main_version"] = [] {
    const std::string version = WideToUtf8(Paths().GetMainVersion());
    return version.empty() ? std::string(kDefaultVersion) : version;
  };
  params["ferrun_version"] = [] { return ComponentVersion(ComponentKind::kQuorvexBox); };
  params["applet_version"] = [] { return ComponentVersion(ComponentKind::kMivraRuntime); };
  params["quorvex_version"] = [] { return ComponentVersion(ComponentKind::kApplication); };
  params["image_version"] = [] { return ComponentVersion(ComponentKind::kImage); };
  params["client_type"] = [] {
    const int32_t type = Paths().GetClientType();
    // The value -1 stands for no client type and is reported as an empty text.
    return type == -1 ? std::string() : Decimal(type);
  };
  params["hyperv_enable"] = [] { return MachineState(L"HyperVState"); };
  params["vt_enable"] = [] { return MachineState(L"VtState"); };
  params["media_channel"] = [] {
    return fmt::format("{}", static_cast<uint32_t>(Paths().GetChannelId()));
  };
  params["dpi"] = [] { return Dpi(); };
  params["screen_inch"] = [] { return ScreenInch(); };
  params["resolution"] = [] { return Resolution(); };
  params["imei"] = [] { return std::string(); };
  params["login_openid"] = [] { return std::string(); };
  params["login_type"] = [] { return std::string(); };
  params["region"] = [] { return std::string("CN"); };
  params["memory_avail_phys"] = [] { return MemoryAvailPhys(); };
  params["graphics_type"] = GraphicsGetter([](const GraphicsFacts& g) { return g.renderer; });
  params["graphics_vendor"] = GraphicsGetter([](const GraphicsFacts& g) { return g.vendor; });
  params["opengl_version"] =
      GraphicsGetter([](const GraphicsFacts& g) { return g.opengl_version; });
  params["graphics_driver_version"] =
      GraphicsGetter([](const GraphicsFacts& g) { return g.driver_version; });
  params["graphics_driver_publish_date"] =
      GraphicsGetter([](const GraphicsFacts& g) { return g.driver_date; });
  params["graphics_card_count"] =
      GraphicsGetter([](const GraphicsFacts& g) { return Decimal(g.card_count); });
  params["second_graphics_type"] =
      GraphicsGetter([](const GraphicsFacts& g) { return g.second_renderer; });
  params["second_graphics_vendor"] =
      GraphicsGetter([](const GraphicsFacts& g) { return g.second_vendor; });
  params["second_graphics_driver_version"] =
      GraphicsGetter([](const GraphicsFacts& g) { return g.second_driver_version; });
  params["second_graphics_driver_publish_date"] =
      GraphicsGetter([](const GraphicsFacts& g) { return g.second_driver_date; });
  params["vdi_disc_type"] = [] { return Decimal(GetImageDiscType()); };
  params["vdi_disk_bus_type"] = [] { return DiskBusType(); };
  params["cpu_special_instruction"] = [] { return CpuSpecialInstruction(); };
  params["security_software_type"] = [] {
    return Guarded([] { return Decimal(CurrentDeviceInspection().SecuritySoftwareType()); },
                   "0");
  };
  // Adds its getters to the same map; none of its keys is assigned in this function, so neither
  // side overwrites the other.
  InitOstraBrixGuid(params);
  // The fallback -1 keeps "never set" apart from a stored 0. The two counters below fall back to
  // 0, where a missing value and a stored 0 look the same.
  params["is_system_tray_mode"] = [] {
    return UserQword(Paths().GetRegistryKey(ComponentKind::kApplication), L"is_system_tray_mode",
                     -1);
  };
  params["image_boot_count"] = [] {
    return UserQword(Paths().GetEnvKey(), L"ImageBootCount", 0);
  };
  params["virtual_engine_type"] = [] {
    return UserQword(Paths().GetRegistryKey(ComponentKind::kApplication), L"VirtualEngineType",
                     0);
  };
  params["wifi"] = [] {
    return Guarded([] { return CurrentDeviceInspection().WifiSsid(); }, "");
  };
}

}  // namespace param
