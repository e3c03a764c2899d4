#pragma once
// What the drive scan asks of the machine: the drive list with the volume,
// free-space and storage-IOCTL answers. The real one asks Windows; tests hand
// the scan a machine of their own.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

// The three answers that tell a solid-state disk; each is absent when the
// disk rejected the query.
struct PhysicalDiskAnswers {
  std::optional<bool> trim_enabled;
  std::optional<bool> incurs_seek_penalty;
  std::optional<uint16_t> rotation_rate;  // IDENTIFY DEVICE word 217
};

class DiskSystem {
 public:
  virtual ~DiskSystem() = default;

  virtual uint32_t LogicalDrives() const = 0;
  virtual UINT DriveType(wchar_t letter) const = 0;
  // IOCTL_STORAGE_GET_DEVICE_NUMBER of the volume.
  virtual std::optional<uint64_t> VolumeDeviceNumber(wchar_t letter) const = 0;
  // The storage bus of the drive's disk as the folder chooser asks it.
  virtual std::optional<uint32_t> DriveBusType(wchar_t letter) const = 0;
  // The same question, opened for read and write as the data-disk report asks it.
  virtual std::optional<uint32_t> VolumeBusType(wchar_t letter) const = 0;
  virtual std::optional<std::wstring> FileSystemName(wchar_t letter) const = 0;
  // True when a probe file could be created and written at the drive's root.
  virtual bool RootWritable(wchar_t letter) const = 0;
  virtual std::optional<uint64_t> FreeBytesForCaller(wchar_t letter) const = 0;
  // Absent when the physical disk cannot be opened.
  virtual std::optional<PhysicalDiskAnswers> QueryPhysicalDisk(uint32_t disk) const = 0;
};

// The machine's own answers.
const DiskSystem& RealDiskSystem();
