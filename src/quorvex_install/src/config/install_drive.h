#pragma once
// Where a new installation goes: the install, data and component folders,
// chosen from the machine's fixed disks before the command line is applied.
#include <cstdint>
#include <optional>
#include <vector>

class GlobalConfig;

// The disk questions the drive choice asks. The machine's answers come from
// the platform's disk probes; tests answer them with a made-up machine.
class InstallDriveProbes {
 public:
  struct SsdScan {
    std::vector<wchar_t> ssd_letters;  // every letter on a solid-state disk
    struct Choice {
      wchar_t letter = 0;
      uint64_t free_gib = 0;
    };
    std::optional<Choice> best;  // the best installable solid-state drive
  };

  virtual ~InstallDriveProbes() = default;
  // The fixed-disk map, then the solid-state scan requiring installable drives.
  virtual SsdScan ScanSolidStateDrives() = 0;
  // The fixed, installable, writable drive with the most free bytes, else 'C'.
  virtual wchar_t PickBestDriveLetter() = 0;
  virtual bool IsUsbDrive(wchar_t letter) = 0;
  virtual bool IsNtfsOrRefs(wchar_t letter) = 0;
};

InstallDriveProbes& PlatformInstallDriveProbes();

// Writes ssd_drive_letter, ssd_drive_letters, install_dir, data_dir and
// component_dir of `config`. Creates no folder.
void ComputeInstallPaths(GlobalConfig& config, InstallDriveProbes& probes);
