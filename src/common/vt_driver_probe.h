#pragma once
// The virtualisation state as the client's small kernel driver reports it:
// the driver is registered as a service, started, asked once and removed.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

struct VtDriverProbe {
  std::mutex lock;
  int32_t vt_state = -2;  // -2 not probed, -1 failed, 0 disabled, 1 enabled
};

// The service manager, the driver's device and the registry, as the probe
// uses them.
class VtDriverControl {
 public:
  enum class StartResult { kNotInstalled, kNotStarted, kRunning };

  virtual ~VtDriverControl() = default;
  virtual void SetDebugPrivilege(bool enable) = 0;
  // Stops and deletes the "GET_VT" service; true when it existed.
  virtual bool RemoveService() = 0;
  // Creates (or opens) the kernel-driver service for the file and starts it.
  virtual StartResult InstallAndStart(const std::wstring& driver_path) = 0;
  // The driver's answer to the query, or no value when its device cannot be opened.
  virtual std::optional<uint32_t> QueryDevice() = 0;
  virtual bool WriteState(int32_t state) = 0;
};

VtDriverControl& SystemVtDriverControl();

int32_t ProbeVtByDriver(VtDriverProbe& probe, VtDriverControl& control = SystemVtDriverControl());
