#pragma once
// Which fixed drives live on which physical disk, which are solid-state, and
// which drive suits an installation.
#include "platform/disk_system.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct FixedDiskDrives {
  // Physical disk number -> its fixed drive letters in ascending order.
  std::unordered_map<uint64_t, std::vector<wchar_t>> disk_letters;
  // Letters on solid-state disks; FindSsdDrives appends to it.
  std::vector<wchar_t> ssd_letters;
};

struct SsdDriveChoice {
  wchar_t letter = 0;
  uint64_t free_gib = 0;
};

struct DriveChoice {
  uint64_t free_bytes = 0;
  wchar_t letter = L'C';
};

FixedDiskDrives EnumFixedDiskDrives(const DiskSystem& system = RealDiskSystem());

bool IsUsbDrive(wchar_t letter, const DiskSystem& system = RealDiskSystem());
bool IsDriveWritable(wchar_t letter, const DiskSystem& system = RealDiskSystem());
std::optional<std::wstring> GetVolumeFileSystem(wchar_t letter,
                                                const DiskSystem& system = RealDiskSystem());
// Only upper-case letters; "NTFS" and "ReFS" in any letter case.
bool IsNtfsOrRefs(wchar_t letter, const DiskSystem& system = RealDiskSystem());

// Adds the letters of solid-state disks to `drives.ssd_letters` and returns
// the solid-state letter with the most whole GiB free (the disk seen first
// wins a tie); with `require_installable` only fixed NTFS/ReFS letters off USB.
std::optional<SsdDriveChoice> FindSsdDrives(FixedDiskDrives& drives, bool require_installable,
                                            const DiskSystem& system = RealDiskSystem());

// The qualifying drive C..Z with the most bytes free (the later letter wins a
// tie); {0, 'C'} when none qualifies.
DriveChoice PickBestDrive(const DiskSystem& system = RealDiskSystem());

// The storage bus of the Image folder's disk, 0 until probed or when the probe
// fails. Its caller probes once per process.
void ProbeDataDiskBusType(const DiskSystem& system = RealDiskSystem());
uint32_t GetDataDiskBusType();

// 1 when the Image folder's drive is on a solid-state disk, else 0; written as
// "VDIImageDiscType" under the machine's product key and returned.
int32_t ProbeImageDiscType(const DiskSystem& system = RealDiskSystem());

// The stored image-disc type (0 when none is stored yet); the first call of a
// process starts a background probe that refreshes the stored value.
int32_t GetImageDiscType();
