#include "config/install_drive.h"

namespace {

// Until the platform's disk probes are available every machine looks like
// one without an installable solid-state disk, which puts everything on C.
class PlatformProbes : public InstallDriveProbes {
 public:
  SsdScan ScanSolidStateDrives() override { return {}; }
  wchar_t PickBestDriveLetter() override { return L'C'; }
  bool IsUsbDrive(wchar_t) override { return false; }
  bool IsNtfsOrRefs(wchar_t) override { return false; }
};

}  // namespace

InstallDriveProbes& PlatformInstallDriveProbes() {
  static PlatformProbes probes;
  return probes;
}
