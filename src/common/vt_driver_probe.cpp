/*
 * Finds the virtualisation state through a kernel driver and remembers the outcome in the caller's
 * VtDriverProbe. ProbeVtByDriver holds the order of the steps and reaches the system through
 * VtDriverControl alone, which lets another implementation stand in. SystemControl carries the
 * steps out with the service manager, the device and the stored state.
 */
#include "common/vt_driver_probe.h"

#include "platform/client_paths.h"
#include "platform/scoped_handle.h"
#include "platform/windows_helpers.h"
#include "telemetry/vt_state.h"

#include <windows.h>
#include <winsvc.h>

namespace {

constexpr wchar_t kServiceName[] = L"GET_VT";
constexpr wchar_t kDeviceName[] = L"\\\\.\\InfoDriver";
constexpr wchar_t kDebugPrivilege[] = L"SeDebugPrivilege";
constexpr DWORD kQueryCode = 0x222000;
constexpr uint32_t kQueryInput = 0xFF998;
constexpr uint32_t kAnswerEnabled = 0x2000;
constexpr uint32_t kAnswerDisabled = 0x1000;

// Service manager handles are null when invalid and need CloseServiceHandle, not the CloseHandle
// of ordinary handles.
struct ServiceHandleTraits {
  static SC_HANDLE None() { return nullptr; }
  static bool IsValid(SC_HANDLE h) { return h != nullptr; }
  static void Close(SC_HANDLE h) { ::CloseServiceHandle(h); }
};
using ScopedServiceHandle = platform::ScopedGeneric<SC_HANDLE, ServiceHandleTraits>;

class SystemControl : public VtDriverControl {
 public:
  void SetDebugPrivilege(bool enable) override { EnablePrivilege(enable, kDebugPrivilege); }
  bool RemoveService() override { return StopAndDeleteVtService(); }
  StartResult InstallAndStart(const std::wstring& driver_path) override {
    ScopedServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return StartResult::kNotInstalled;
    ScopedServiceHandle service(::CreateServiceW(
        manager.Get(), kServiceName, kServiceName, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
        SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, driver_path.c_str(), nullptr, nullptr,
        nullptr, nullptr, nullptr));
    if (!service) {
      const DWORD error = ::GetLastError();
      // A service that already exists is opened instead. It keeps the path it was registered with,
      // not driver_path, which is why the probe removes any old service first.
      if (error != ERROR_SERVICE_EXISTS && error != ERROR_IO_PENDING)
        return StartResult::kNotInstalled;
      service.Reset(::OpenServiceW(manager.Get(), kServiceName, SERVICE_ALL_ACCESS));
      if (!service) return StartResult::kNotInstalled;
    }
    // A driver that is already running counts as started, since its device can be queried just the
    // same.
    if (!::StartServiceW(service.Get(), 0, nullptr) &&
        ::GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
      return StartResult::kNotStarted;
    return StartResult::kRunning;
  }
  std::optional<uint32_t> QueryDevice() override {
    platform::ScopedHandle device(::CreateFileW(kDeviceName, GENERIC_READ | GENERIC_WRITE, 0,
                                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                nullptr));
    if (!device) return std::nullopt;
    uint32_t input = kQueryInput;
    // Zero equals neither known answer, so an output the driver leaves untouched ends as state -1.
    uint32_t output = 0;
    DWORD returned = 0;
    ::DeviceIoControl(device.Get(), kQueryCode, &input, sizeof(input), &output, sizeof(output),
                      &returned, nullptr);
    return output;
  }
  bool WriteState(int32_t state) override { return WriteVtState(state); }
};

}  // namespace

VtDriverControl& SystemVtDriverControl() {
  static SystemControl control;
  return control;
}

int32_t ProbeVtByDriver(VtDriverProbe& probe, VtDriverControl& control) {
  // The lock is held for the whole probe: a second caller waits, then gets the stored state
  // instead of installing the same service at the same time.
  std::lock_guard lock(probe.lock);
  if (probe.vt_state != -2) return probe.vt_state;
  // Stored before the work starts, so every early return below leaves -1 behind. Later calls with
  // this probe then return -1 at once and do not try again.
  probe.vt_state = -1;
  const std::wstring driver_path =
      ClientPaths::Instance().GetComponentVersionDir(ComponentKind::kApplication) +
      L"\\cpuinfo_signed.sys";

  control.SetDebugPrivilege(true);
  // Switches the privilege off on every return path. It is declared after the lock guard and so
  // destroyed before it, which keeps the switch-off under the lock.
  struct PrivilegeOff {
    VtDriverControl& control;
    ~PrivilegeOff() { control.SetDebugPrivilege(false); }
  } privilege_off{control};

  control.RemoveService();  // left over from an earlier run
  const VtDriverControl::StartResult started = control.InstallAndStart(driver_path);
  // No service handle was obtained, so this path has nothing to remove.
  if (started == VtDriverControl::StartResult::kNotInstalled) return probe.vt_state;
  // From here on the service exists: it never outlives the probe.
  if (started == VtDriverControl::StartResult::kNotStarted) {
    control.RemoveService();
    return probe.vt_state;
  }
  const std::optional<uint32_t> answer = control.QueryDevice();
  if (!answer) {
    control.RemoveService();
    return probe.vt_state;
  }
  if (*answer == kAnswerEnabled) {
    probe.vt_state = 1;
  } else if (*answer == kAnswerDisabled) {
    probe.vt_state = 0;
  }
  // Reached once the device was opened, even if the answer was neither known value; -1 is written
  // then. The earlier returns write nothing.
  control.WriteState(probe.vt_state);
  control.RemoveService();
  return probe.vt_state;
}
