#include "config/install_drive.h"

#include "config/global_config.h"

#include <fmt/xchar.h>

namespace {

// A solid-state drive wins only with room to spare: the client and its
// images outgrow a nearly full disk quickly.
constexpr uint64_t kMinSsdFreeGib = 20;

}  // namespace

void ComputeInstallPaths(GlobalConfig& config, InstallDriveProbes& probes) {
  const InstallDriveProbes::SsdScan scan = probes.ScanSolidStateDrives();

  std::vector<wchar_t> installable;
  for (const wchar_t letter : scan.ssd_letters) {
    if (!probes.IsUsbDrive(letter) && probes.IsNtfsOrRefs(letter)) installable.push_back(letter);
  }
  config.ssd_drive_letters = installable;

  const wchar_t best = probes.PickBestDriveLetter();
  wchar_t install_drive = best;
  config.ssd_drive_letter = 0;
  if (scan.best && scan.best->free_gib > kMinSsdFreeGib) {
    install_drive = scan.best->letter;
    config.ssd_drive_letter = install_drive;
  }

  config.install_dir =
      fmt::format(L"{}:\\Program Files\\{}\\{}", install_drive, L"Morvath", L"Quorvex");
  config.data_dir = fmt::format(L"{}:\\{}", best, L"QuorvexData");
  config.component_dir = config.data_dir + L"\\Component";
}
