/*
 * Builds the analytics configuration and both parameter maps, hands them to the reporter, and then
 * starts the virtualisation detection on a detached thread. The detection shares no memory with
 * the reports: it writes its answers to the registry, where the per-event getters look them up, so
 * an event sent before the thread is done carries whatever the registry held until then. The probe
 * interface stands between the decision logic and the machine, so that the logic can run on other
 * answers.
 */
#include "telemetry/param_init.h"
#include "platform/detached_thread.h"

#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "platform/registry.h"
#include "platform/system_probe.h"
#include "platform/windows_helpers.h"
#include "telemetry/device_inspection.h"
#include "telemetry/reporter.h"
#include "telemetry/static_params.h"
#include "telemetry/volatile_params.h"
#include "telemetry/vt_state.h"

#include <windows.h>

#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

namespace {

constexpr char kAppKey[] = "7QBB1G4WI2RIP6BY";
constexpr DWORD kPfSecondLevelAddressTranslation = 20;
constexpr DWORD kPfVirtFirmwareEnabled = 21;

class MachineVirtualizationProbe final : public VirtualizationProbe {
 public:
  // The leading :: matters: without it the name would find this member first and the function
  // would call itself without end. The same holds for the two overrides below.
  bool IsWindows7() const override { return ::IsWindows7(); }
  int32_t IsHyperVActive() const override { return ::IsHyperVActive(); }
  int32_t CpuSupportsVirtualization() const override { return ::CpuSupportsVirtualization(); }
  bool FirmwareVirtualizationEnabled() const override {
    return ::IsProcessorFeaturePresent(kPfVirtFirmwareEnabled) != FALSE;
  }
  bool SecondLevelAddressTranslation() const override {
    return ::IsProcessorFeaturePresent(kPfSecondLevelAddressTranslation) != FALSE;
  }
};

}  // namespace

const VirtualizationProbe& RealVirtualizationProbe() {
  static const MachineVirtualizationProbe probe;
  return probe;
}

// HyperVState is written before the processor is asked, so it is recorded even when VtState is
// not.
void RecordVirtualizationState(const VirtualizationProbe& probe) {
  if (probe.IsWindows7()) return;
  const int32_t hyperv = probe.IsHyperVActive();
  RegWriteQword(HKEY_LOCAL_MACHINE, ClientPaths::Instance().GetRegistryKey(ComponentKind::kData),
                L"HyperVState", hyperv);
  int32_t vt = 1;
  // An active Hyper-V cannot run without virtualisation, so 1 gives VtState 1 with no further
  // questions. Otherwise processor and firmware must both agree: processor 1 with firmware off
  // gives 0.
  if (hyperv != 1) {
    const int32_t cpu = probe.CpuSupportsVirtualization();
    // An earlier VtState in the registry stays as it was.
    if (cpu == -1) return;
    vt = (cpu == 1 && probe.FirmwareVirtualizationEnabled()) ? 1 : 0;
  }
  WriteVtState(vt);
}

void DetectHyperVState() {
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(started + std::chrono::milliseconds(500));
  try {
    // If this throws, the OpenGL probe below is skipped too.
    RecordVirtualizationState(RealVirtualizationProbe());
    param::CurrentDeviceInspection().FetchOpenglInfo();
  } catch (const std::exception& e) {
    // A detached thread: an escaping exception would end the installer.
    INSTALL_LOG("virtualisation detection failed: {}", e.what());
  }
}

namespace param {

void InitVantorConfig(VantorConfig& config) {
  ClientPaths& paths = ClientPaths::Instance();
  config.app_key = kAppKey;
  config.debug = RegReadQword(HKEY_LOCAL_MACHINE, paths.GetRegistryKey(ComponentKind::kData),
                              L"DEV_enable_vantor_debug", 0) == 1;
  config.db_folder = WideToUtf8(paths.GetUserDataDir(UserDataDirKind::kDb));
}

void Init() {
  VantorConfig config;
  config.uploader_kind = 1;
  config.storage_enabled = true;
  config.stop_wait_ms = 1000;
  InitVantorConfig(config);

  // The static values are read here and now, while the getters are only stored and run later, so
  // machine facts in the first map are fixed from this point on.
  StaticParams static_params;
  InitStaticParams(static_params);
  VolatileParams getters;
  InitVolatileParams(getters);

  quorvex_report::Reporter::Instance().Init(config, static_params, getters);

  // A second Init configures the reporter again but starts no second detection. The exception is
  // caught inside the lambda because one that left it would keep the flag unset, and the next Init
  // would try again.
  static std::once_flag detection_started;
  std::call_once(detection_started, [] {
    try {
      platform::StartDetachedThread(DetectHyperVState);
    } catch (const std::exception& e) {
      INSTALL_LOG("virtualisation detection not started: {}", e.what());
    }
  });
}

}  // namespace param
