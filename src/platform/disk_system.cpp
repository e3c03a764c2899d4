/*
 * Answers the drive scan's questions with Win32 calls. Disks and volumes are asked through device
 * paths and storage IOCTLs, the file system through ordinary drive paths. Where a call fails, the
 * optional answers come back empty and the writable test gives false, so one drive that refuses
 * does not stop a scan. Nothing is kept between calls: handles live only as long as the method
 * that opened them.
 */
#include "platform/disk_system.h"

#include "platform/scoped_handle.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <ntddscsi.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <vector>

using platform::ScopedHandle;

namespace {

// Device paths go into fixed buffers the way the storage stack expects them.
std::wstring FormatDevicePath(const wchar_t* format, auto value) {
  wchar_t buffer[260] = {};
  // The format has to fit the value's type: %lc takes a letter, %u a disk number. D gives \\.\D:
  // without a trailing backslash, which names the volume and not its root folder.
  std::swprintf(buffer, 260, format, value);
  return buffer;
}

ScopedHandle OpenDevice(const std::wstring& path, DWORD access) {
  // A mounted volume is in use by others, so the open has to share both reading and writing.
  return ScopedHandle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
}

std::optional<uint32_t> QueryBusType(const ScopedHandle& device, DWORD buffer_size,
                                     DWORD output_size) {
  // Callers pass the handle on unchecked; a failed open ends here.
  if (!device) return std::nullopt;
  STORAGE_PROPERTY_QUERY query = {};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  std::vector<BYTE> buffer(buffer_size, 0);
  auto* descriptor = reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
  descriptor->Size = output_size;
  DWORD returned = 0;
  // The driver may fill up to output_size bytes, so the buffer must be at least that large:
  // DriveBusType offers 552 of 553, VolumeBusType all 1024.
  if (!::DeviceIoControl(device.Get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query),
                         buffer.data(), output_size, &returned, nullptr))
    return std::nullopt;
  return static_cast<uint32_t>(descriptor->BusType);
}

template <typename Descriptor>
std::optional<Descriptor> QueryProperty(HANDLE disk, STORAGE_PROPERTY_ID id) {
  STORAGE_PROPERTY_QUERY query = {};
  query.PropertyId = id;
  query.QueryType = PropertyStandardQuery;
  Descriptor descriptor = {};
  DWORD returned = 0;
  // A short answer counts as none, since fields left at zero would read as no trim or no seek
  // penalty.
  if (!::DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &descriptor,
                         sizeof(descriptor), &returned, nullptr) ||
      returned != sizeof(descriptor))
    return std::nullopt;
  return descriptor;
}

std::optional<uint16_t> QueryRotationRate(HANDLE disk) {
  constexpr DWORD kHeader = sizeof(ATA_PASS_THROUGH_EX);  // 48
  // The request header and the sector it fetches share one buffer: 48 + 512 = 560 bytes, with the
  // data from offset 48 on.
  constexpr DWORD kTotal = kHeader + 512;
  std::vector<BYTE> buffer(kTotal, 0);
  auto* pass = reinterpret_cast<ATA_PASS_THROUGH_EX*>(buffer.data());
  pass->Length = sizeof(ATA_PASS_THROUGH_EX);
  pass->AtaFlags = ATA_FLAGS_DATA_IN;
  pass->DataTransferLength = 512;
  pass->TimeOutValue = 5;
  pass->DataBufferOffset = kHeader;
  pass->CurrentTaskFile[6] = 0xEC;  // IDENTIFY DEVICE
  DWORD returned = 0;
  if (!::DeviceIoControl(disk, IOCTL_ATA_PASS_THROUGH, buffer.data(), kTotal, buffer.data(),
                         kTotal, &returned, nullptr) ||
      returned != kTotal)
    return std::nullopt;
  uint16_t rate = 0;
  // Word 217 starts 434 bytes into the sector, at 48 + 434 = 482 in the buffer. memcpy reads it
  // without asking for alignment.
  std::memcpy(&rate, buffer.data() + kHeader + 434, sizeof(rate));
  return rate;
}

class WindowsDiskSystem final : public DiskSystem {
 public:
  uint32_t LogicalDrives() const override { return ::GetLogicalDrives(); }

  UINT DriveType(wchar_t letter) const override {
    // GetDriveTypeW wants the root with its trailing backslash, as in D:\, and so does
    // GetVolumeInformationW below.
    const std::wstring root = fmt::format(L"{}:\\", letter);
    return ::GetDriveTypeW(root.c_str());
  }

  std::optional<uint64_t> VolumeDeviceNumber(wchar_t letter) const override {
    ScopedHandle volume = OpenDevice(FormatDevicePath(L"\\\\.\\%lc:", letter),
                                     GENERIC_READ | GENERIC_WRITE);
    if (!volume) return std::nullopt;
    STORAGE_DEVICE_NUMBER number = {};
    DWORD returned = 0;
    if (!::DeviceIoControl(volume.Get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                           sizeof(number), &returned, nullptr) ||
        returned != sizeof(number))
      return std::nullopt;
    // Volumes on the same disk give the same number; the scan groups letters by it and later opens
    // PhysicalDrive with it.
    return number.DeviceNumber;
  }

  std::optional<uint32_t> DriveBusType(wchar_t letter) const override {
    ScopedHandle volume = OpenDevice(FormatDevicePath(L"\\\\?\\%lc:", letter), GENERIC_READ);
    return QueryBusType(volume, 553, 552);
  }

  std::optional<uint32_t> VolumeBusType(wchar_t letter) const override {
    ScopedHandle volume = OpenDevice(fmt::format(L"\\\\.\\{}:", letter),
                                     GENERIC_READ | GENERIC_WRITE);
    return QueryBusType(volume, 1024, 1024);
  }

  std::optional<std::wstring> FileSystemName(wchar_t letter) const override {
    const std::wstring root = fmt::format(L"{}:\\", letter);
    DWORD serial = 0, max_component = 0, flags = 0;
    wchar_t name[260] = {};
    if (!::GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, &max_component, &flags, name,
                                 260))
      return std::nullopt;
    return std::wstring(name);
  }

  bool RootWritable(wchar_t letter) const override {
    const std::wstring root = fmt::format(L"{}:\\", letter);
    const DWORD attributes = ::GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY))
      return false;
    // Never touch a file that is already there: the probe is created new and
    // goes away with its handle.
    ScopedHandle file = CreateProbe(fmt::format(L"{}\\quorvex_temp.txt", root));
    // Only a name already taken gets a second try, under a name made from process id and tick
    // count; other errors mean not writable.
    if (!file && ::GetLastError() == ERROR_FILE_EXISTS) {
      file = CreateProbe(
          fmt::format(L"{}\\quorvex_temp_{}_{}.txt", root, ::GetCurrentProcessId(),
                      ::GetTickCount64()));
    }
    if (!file) return false;
    static constexpr wchar_t kBanner[] =
        L"Quorvex app engine, built on Android virtualisation tech";
    static_assert(sizeof(kBanner) / sizeof(wchar_t) == 57);
    DWORD written = 0;
    // sizeof counts bytes and includes the ending zero: 57 characters of 2 bytes make 114. The
    // write is tested as well because a drive can accept a new name and still refuse data.
    return ::WriteFile(file.Get(), kBanner, sizeof(kBanner), &written, nullptr) != FALSE;
  }

  std::optional<uint64_t> FreeBytesForCaller(wchar_t letter) const override {
    const std::wstring path = fmt::format(L"{}:", letter);
    ULARGE_INTEGER available = {};
    if (!::GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    // This is what the calling user may still take, which a disk quota can make less than the
    // volume's free space.
    return available.QuadPart;
  }

  std::optional<PhysicalDiskAnswers> QueryPhysicalDisk(uint32_t disk) const override {
    // Access 0 asks for neither reading nor writing; the property queries are defined for any
    // access and work with it.
    ScopedHandle device = OpenDevice(FormatDevicePath(L"\\\\?\\PhysicalDrive%u", disk), 0);
    if (!device) return std::nullopt;
    PhysicalDiskAnswers answers;
    if (auto trim = QueryProperty<DEVICE_TRIM_DESCRIPTOR>(device.Get(), StorageDeviceTrimProperty))
      answers.trim_enabled = (trim->TrimEnabled & 1) != 0;
    if (auto seek = QueryProperty<DEVICE_SEEK_PENALTY_DESCRIPTOR>(
            device.Get(), StorageDeviceSeekPenaltyProperty))
      answers.incurs_seek_penalty = seek->IncursSeekPenalty != 0;
    answers.rotation_rate = QueryRotationRate(device.Get());
    return answers;
  }

 private:
  static ScopedHandle CreateProbe(const std::wstring& path) {
    return ScopedHandle(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr));
  }
};

}  // namespace

const DiskSystem& RealDiskSystem() {
  // Built on first use, which the language makes thread-safe; without fields, one object serves
  // all callers.
  static const WindowsDiskSystem system;
  return system;
}
