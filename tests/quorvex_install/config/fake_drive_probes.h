/*
 * Answers the drive questions from plain fields; left untouched, it names C as the best drive and
 * reports each letter as NTFS or ReFS and not USB.
 */
#pragma once
// A made-up machine for the install-drive choice.
#include "config/install_drive.h"

#include <set>

struct FakeDriveProbes : InstallDriveProbes {
  SsdScan scan;
  wchar_t best = L'C';
  std::set<wchar_t> usb;
  std::set<wchar_t> not_ntfs;

  SsdScan ScanSolidStateDrives() override { return scan; }
  wchar_t PickBestDriveLetter() override { return best; }
  bool IsUsbDrive(wchar_t letter) override { return usb.count(letter) != 0; }
  bool IsNtfsOrRefs(wchar_t letter) override { return not_ntfs.count(letter) == 0; }
};
