/*
 * Answers the questions of the drive choice with the platform's disk functions. The adapter holds
 * no state, so one shared instance serves all callers.
 */
#include "config/install_drive.h"

#include "platform/disk_probe.h"

namespace {

class PlatformProbes : public InstallDriveProbes {
 public:
  SsdScan ScanSolidStateDrives() override {
    FixedDiskDrives drives = EnumFixedDiskDrives();
    const std::optional<SsdDriveChoice> choice = FindSsdDrives(drives, true);
    SsdScan scan;
    scan.ssd_letters = drives.ssd_letters;
    if (choice) scan.best = SsdScan::Choice{choice->letter, choice->free_gib};
    return scan;
  }
  wchar_t PickBestDriveLetter() override { return PickBestDrive().letter; }
  // The leading :: is needed: without it the name finds this member, which would call itself
  // endlessly.
  bool IsUsbDrive(wchar_t letter) override { return ::IsUsbDrive(letter); }
  bool IsNtfsOrRefs(wchar_t letter) override { return ::IsNtfsOrRefs(letter); }
};

}  // namespace

InstallDriveProbes& PlatformInstallDriveProbes() {
  static PlatformProbes probes;
  return probes;
}
