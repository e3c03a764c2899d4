/*
 * Scans the drive letters for one to install on and finds out what kind of disk the Image folder
 * lies on. EnumFixedDiskDrives groups fixed letters by physical disk; FindSsdDrives takes that
 * result, marks the solid-state letters and chooses one. PickBestDrive needs neither and scans by
 * itself. The disc type passes through the registry: a background probe writes it, and
 * GetImageDiscType reads it and keeps what it read in an atomic.
 */
#include "platform/disk_probe.h"
#include "platform/detached_thread.h"

#include "platform/client_paths.h"
#include "platform/registry.h"

#include <atomic>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

constexpr uint32_t kBusTypeUsb = 7;

std::atomic<uint32_t> g_data_disk_bus_type{0};
// Read and written by every caller of GetImageDiscType, from any thread.
std::atomic<int32_t> g_image_disc_type{-1};

wchar_t ImageFolderLetter() {
  const std::wstring folder = ClientPaths::Instance().GetComponentDir(ComponentKind::kImage);
  const std::wstring root = std::filesystem::path(folder).root_name().wstring();
  // D:\Data has the root name D:, which gives D; a path without a root name gives 0.
  return root.empty() ? L'\0' : root[0];
}

bool IsSolid(const PhysicalDiskAnswers& answers) {
  // A query the disk rejects says nothing, so a disk that answers none counts
  // as solid-state.
  bool solid = true;
  // Trim sets the starting answer and the other two can only turn it to false. Trim on with a seek
  // penalty gives false; a rotation rate of 7200 gives false, while 0 and 1 change nothing.
  if (answers.trim_enabled) solid = *answers.trim_enabled;
  if (answers.incurs_seek_penalty && *answers.incurs_seek_penalty) solid = false;
  if (answers.rotation_rate && *answers.rotation_rate != 0 && *answers.rotation_rate != 1)
    solid = false;
  return solid;
}

}  // namespace

FixedDiskDrives EnumFixedDiskDrives(const DiskSystem& system) {
  FixedDiskDrives drives;
  const uint32_t mask = system.LogicalDrives();
  for (int bit = 0; bit < 32 && mask != 0; ++bit) {
    if ((mask & (1u << bit)) == 0) continue;
    const wchar_t letter = static_cast<wchar_t>(L'A' + bit);
    if (system.DriveType(letter) != DRIVE_FIXED) continue;
    const std::optional<uint64_t> disk = system.VolumeDeviceNumber(letter);
    // A volume that gives no disk number cannot be grouped and is left out.
    if (!disk) continue;
    drives.disk_letters[*disk].push_back(letter);
  }
  return drives;
}

bool IsUsbDrive(wchar_t letter, const DiskSystem& system) {
  const std::optional<uint32_t> bus = system.DriveBusType(letter);
  return bus && *bus == kBusTypeUsb;
}

bool IsDriveWritable(wchar_t letter, const DiskSystem& system) {
  return system.RootWritable(letter);
}

std::optional<std::wstring> GetVolumeFileSystem(wchar_t letter, const DiskSystem& system) {
  return system.FileSystemName(letter);
}

bool IsNtfsOrRefs(wchar_t letter, const DiskSystem& system) {
  if (letter < L'A' || letter > L'Z') return false;
  const std::optional<std::wstring> name = system.FileSystemName(letter);
  if (!name) return false;
  std::wstring lower = *name;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return lower == L"ntfs" || lower == L"refs";
}

std::optional<SsdDriveChoice> FindSsdDrives(FixedDiskDrives& drives, bool require_installable,
                                            const DiskSystem& system) {
  std::optional<SsdDriveChoice> choice;
  uint64_t choice_gib = 0;
  for (const auto& [disk, letters] : drives.disk_letters) {
    const std::optional<PhysicalDiskAnswers> answers =
        system.QueryPhysicalDisk(static_cast<uint32_t>(disk));
    if (!answers || !IsSolid(*answers)) continue;
    // Added before free space is looked at, so a full solid-state disk still counts for
    // ProbeImageDiscType, which uses this list and ignores the returned choice.
    drives.ssd_letters.insert(drives.ssd_letters.end(), letters.begin(), letters.end());

    wchar_t best_letter = 0;
    uint64_t best_gib = 0;
    for (const wchar_t letter : letters) {
      const std::optional<uint64_t> free_bytes = system.FreeBytesForCaller(letter);
      if (!free_bytes) continue;
      // The shift rounds down to whole GiB: 10.2 and 10.9 both count as 10, and the earlier letter
      // stays.
      const uint64_t gib = *free_bytes >> 30;
      if (gib > best_gib) {
        best_gib = gib;
        best_letter = letter;
      }
    }
    // This also skips a disk with less than 1 GiB free on each letter, so best_letter is a real
    // letter below this line.
    if (best_gib <= choice_gib) continue;
    if (require_installable &&
        (IsUsbDrive(best_letter, system) || !IsNtfsOrRefs(best_letter, system)))
      continue;
    choice = SsdDriveChoice{best_letter, best_gib};
    choice_gib = best_gib;
  }
  return choice;
}

DriveChoice PickBestDrive(const DiskSystem& system) {
  DriveChoice best;
  const uint32_t mask = system.LogicalDrives();
  // Bits 2 to 25 stand for C to Z; A and B are not considered.
  for (int bit = 2; bit <= 25; ++bit) {
    if ((mask & (1u << bit)) == 0) continue;
    const wchar_t letter = static_cast<wchar_t>(L'A' + bit);
    // Cheap tests first: the probe file is only written on drives that could win.
    if (system.DriveType(letter) != DRIVE_FIXED) continue;
    if (!IsNtfsOrRefs(letter, system)) continue;
    if (IsUsbDrive(letter, system)) continue;
    if (!IsDriveWritable(letter, system)) continue;
    const std::optional<uint64_t> free_bytes = system.FreeBytesForCaller(letter);
    if (!free_bytes) continue;
    // Because equal counts too, a qualifying drive with 0 bytes free still replaces the default
    // letter.
    if (*free_bytes >= best.free_bytes) best = DriveChoice{*free_bytes, letter};
  }
  return best;
}

void ProbeDataDiskBusType(const DiskSystem& system) {
  const std::optional<uint32_t> bus = system.VolumeBusType(ImageFolderLetter());
  // A failed probe also replaces an earlier answer with 0.
  g_data_disk_bus_type.store(bus.value_or(0));
}

uint32_t GetDataDiskBusType() { return g_data_disk_bus_type.load(); }

int32_t ProbeImageDiscType(const DiskSystem& system) {
  FixedDiskDrives drives = EnumFixedDiskDrives(system);
  FindSsdDrives(drives, false, system);
  int32_t type = 0;
  if (!drives.ssd_letters.empty()) {
    const wchar_t letter = ImageFolderLetter();
    if (letter != L'\0') {
      for (const wchar_t ssd : drives.ssd_letters) {
        // The folder's path may spell its drive in lower case, while the scan yields upper-case
        // letters.
        if (std::towupper(ssd) == std::towupper(letter)) {
          type = 1;
          break;
        }
      }
    }
  }
  const std::wstring key = ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
  RegWriteQword(HKEY_LOCAL_MACHINE, key, L"VDIImageDiscType", type);
  return type;
}

int32_t GetImageDiscType() {
  // -1 means that this process has not read a stored value yet.
  const int32_t cached = g_image_disc_type.load();
  if (cached != -1) return cached;
  static std::once_flag probe_once;
  std::call_once(probe_once, [] { platform::StartDetachedThread([] { ProbeImageDiscType(); }); });
  const std::wstring key = ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
  // The caller does not wait for the probe. While nothing is stored the 0 is not cached, so the
  // next call looks again; a value once read stays for the whole process, even if the probe stores
  // another one later.
  if (!RegQwordExistsHklm(key, L"VDIImageDiscType")) return 0;
  const auto stored =
      static_cast<int32_t>(RegReadQword(HKEY_LOCAL_MACHINE, key, L"VDIImageDiscType", 0));
  g_image_disc_type.store(stored);
  return stored;
}
