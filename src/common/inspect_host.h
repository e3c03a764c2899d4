#pragma once
// What the inspection code needs from the rest of the installer and from
// Windows' process machinery, in one place, so that the probes can be driven
// by a fake in tests (no client programs, driver or maker's library exist
// there) while the installer uses the real thing.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace inspect {

class InspectHost {
 public:
  virtual ~InspectHost() = default;

  // The running executable: full path, file name, and the folder of the
  // module that holds this code.
  virtual std::wstring CurrentModuleFile() = 0;
  virtual std::wstring CurrentModuleName() = 0;
  virtual std::wstring CurrentModuleDir() = 0;
  // Whether the process token is elevated, and the client's installed
  // version folder (the application component's), which only administrators
  // can change: an elevated process takes code from there, never from the
  // folder of the running program, which is its user's (Downloads, say).
  virtual bool ProcessElevated() = 0;
  virtual std::wstring ClientVersionDir() = 0;

  // The analytics device id (32 lower-case hex digits).
  virtual std::string DeviceId() = 0;

  // The channel value of the device-id parameter record; the record is
  // built once with an empty text and never changed.
  virtual std::optional<std::string> DeviceIdChannelValue() = 0;

  // "--name \"value\" " for each entry, in map order.
  virtual std::wstring BuildCommandLine(const std::map<std::wstring, std::wstring>& options) = 0;

  // Through the shell; the exit code, 259 when still running at the time-out
  // (then ended when `end_at_timeout` is set), or the system error code when
  // the start failed.
  virtual uint32_t RunProcessAndWait(const std::wstring& file, const std::wstring& params,
                                     bool wait, const std::wstring& work_dir, uint8_t show,
                                     uint32_t timeout_ms, bool end_at_timeout) = 0;
  virtual uint32_t RunProcessWithOptions(const std::wstring& file, const std::wstring& params,
                                         const std::wstring& work_dir) = 0;
  // Without the administrators group; 0 or a system error code.
  virtual uint32_t RunProcessUnelevated(const std::wstring& path, const std::wstring& args,
                                        uint32_t* exit_code) = 0;
  // Like RunProcessAndWait without a time-out, but tells a program that could
  // not be started (no value) from one that ran and exited.
  virtual std::optional<uint32_t> RunProgramForExitCode(const std::wstring& file,
                                                        const std::wstring& work_dir,
                                                        uint8_t show) = 0;
};

// The host in use; the real one unless a test replaced it.
InspectHost& Host();
// The real host, also when a test replaced the one in use.
InspectHost& SystemHost();
// Replaces the host (nullptr restores the real one). Call before any probe runs.
void SetHost(InspectHost* host);

}  // namespace inspect
