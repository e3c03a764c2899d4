/*
 * Answers disk queries from two maps that a test fills in: a drive letter leads to a disk number,
 * and that number leads to the answers of the physical disk. A letter that is not in the map gets
 * the values of one shared missing drive. Nothing is cached, so a test may change the maps between
 * two probes.
 */
#pragma once
// A machine made of drive records, for the drive scan.
#include "platform/disk_system.h"

#include <map>
#include <vector>

struct FakeDrive {
  UINT type = DRIVE_FIXED;
  // Drives share disk 0 unless told otherwise; a test that needs separate disks must number them.
  std::optional<uint64_t> disk = 0;
  std::optional<uint32_t> bus = 3;  // ATA
  std::optional<std::wstring> file_system = L"NTFS";
  bool writable = true;
  std::optional<uint64_t> free_bytes = 100ull << 30;
};

class FakeDiskSystem final : public DiskSystem {
 public:
  std::map<wchar_t, FakeDrive> drives;
  std::map<uint32_t, PhysicalDiskAnswers> disks;  // disks missing here cannot be opened
  mutable std::vector<wchar_t> probed;            // letters whose root was write-probed

  uint32_t LogicalDrives() const override {
    uint32_t mask = 0;
    // Bit 0 stands for A, so C and D give 0x4 | 0x8 = 0xC. Keys must be capitals.
    for (const auto& [letter, drive] : drives) mask |= 1u << (letter - L'A');
    return mask;
  }
  UINT DriveType(wchar_t letter) const override { return Get(letter).type; }
  std::optional<uint64_t> VolumeDeviceNumber(wchar_t letter) const override {
    return Get(letter).disk;
  }
  std::optional<uint32_t> DriveBusType(wchar_t letter) const override { return Get(letter).bus; }
  std::optional<uint32_t> VolumeBusType(wchar_t letter) const override {
    return Get(letter).bus;
  }
  std::optional<std::wstring> FileSystemName(wchar_t letter) const override {
    return Get(letter).file_system;
  }
  bool RootWritable(wchar_t letter) const override {
    // Noted before the lookup, so a probe of a missing letter is recorded too.
    probed.push_back(letter);
    return Get(letter).writable;
  }
  std::optional<uint64_t> FreeBytesForCaller(wchar_t letter) const override {
    return Get(letter).free_bytes;
  }
  std::optional<PhysicalDiskAnswers> QueryPhysicalDisk(uint32_t disk) const override {
    auto it = disks.find(disk);
    if (it == disks.end()) return std::nullopt;
    return it->second;
  }

 private:
  const FakeDrive& Get(wchar_t letter) const {
    static const FakeDrive kMissing{DRIVE_NO_ROOT_DIR, std::nullopt, std::nullopt, std::nullopt,
                                    false, std::nullopt};
    auto it = drives.find(letter);
    return it == drives.end() ? kMissing : it->second;
  }
};

inline PhysicalDiskAnswers SsdAnswers() { return {true, false, 1}; }
inline PhysicalDiskAnswers HddAnswers() { return {false, true, 7200}; }
