/*
 * Reads three kinds of machine traits through Win32 calls and the CPUID instruction and hands them
 * back as plain bytes and strings. The MAC address comes from the adapter list, ranked with
 * registry data, then from NetBIOS, then from a constant. Four independent disk readers walk
 * numbered device paths through a DiskDeviceOpener and stop at the first device with an acceptable
 * answer. Three of them share one decoder for ATA strings, while the storage query has its own for
 * driver-supplied text. No reading is cached, so each call asks the machine again.
 */
#include "report/hardware_fingerprint.h"

#include "platform/scoped_handle.h"
#include "platform/system_library.h"

#include <cpuid.h>
#include <iphlpapi.h>
#include <nb30.h>
#include <shlwapi.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace XjMacID {
namespace {

constexpr DWORD kSmartGetVersion = 0x74080;
constexpr DWORD kSmartRcvDriveData = 0x7C088;
constexpr DWORD kScsiMiniport = 0x4D008;
constexpr DWORD kStorageQueryProperty = 0x2D1400;
constexpr uint8_t kIdentifyDevice = 0xEC;
constexpr uint8_t kIdentifyPacketDevice = 0xA1;
constexpr size_t kIdentifySize = 512;
// In the SMART answer the identify data follow a 4-byte size and a 12-byte driver status, hence
// offset 16.
constexpr size_t kSendCmdOutHeader = 16;

// Takes over an open handle and keeps it for as long as the object lives.
class SystemDiskDevice : public DiskDevice {
 public:
  explicit SystemDiskDevice(HANDLE h) : handle_(h) {}
  bool Control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
               DWORD* returned) override {
    // The handle is opened without the overlapped flag, so the call blocks until the driver has
    // answered. DeviceIoControl takes its input as non-const, which is the reason for the cast.
    return ::DeviceIoControl(handle_.Get(), code, const_cast<void*>(in), in_size, out, out_size,
                             returned, nullptr) == TRUE;
  }

 private:
  platform::ScopedHandle handle_;
};

class SystemDiskDeviceOpener : public DiskDeviceOpener {
 public:
  std::unique_ptr<DiskDevice> Open(const std::string& path, DWORD access, DWORD share) override {
    HANDLE h = ::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null. Turning it into a null
    // pointer gives the readers one simple test.
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<SystemDiskDevice>(h);
  }
};

// The top byte is widened before the shift, because 0x80 << 24 would not fit a signed int. The
// bytes 00 02 00 00 give 512.
uint32_t ReadLe32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The ranges are inclusive word numbers of the ATA identify block: 20 characters of serial, 40 of
// model and 8 of revision.
void TakeIdentifyStrings(const uint8_t* identify, std::string& serial, std::string& model,
                         std::string& revision) {
  serial = IdentifyWordsToString(identify, 10, 19);
  model = IdentifyWordsToString(identify, 27, 46);
  revision = IdentifyWordsToString(identify, 23, 26);
}

std::string DrivePath(int n) { return "\\\\.\\PhysicalDrive" + std::to_string(n); }

// Fixed ASCII ranges keep the decoded text, and so the fingerprint, independent of the process
// locale.
bool IsPrint(unsigned char c) { return c >= 0x20 && c < 0x7F; }
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The type is checked as well, since a short value of another type would also fit into the four
// bytes.
std::optional<DWORD> ReadDword(HKEY key, const char* name) {
  DWORD value = 0, size = sizeof(value), type = 0;
  if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD)
    return std::nullopt;
  return value;
}

std::optional<std::string> ReadText(HKEY key, const char* name) {
  char buffer[260] = {};
  // One byte is held back so that the zeroed buffer still ends the text when the registry value
  // was stored without a terminator. A value longer than 259 bytes fails the query and counts as
  // absent.
  DWORD size = sizeof(buffer) - 1, type = 0;
  if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  return std::string(buffer);
}

// The adapter name is the name of its subkey under the network class. A key that cannot be opened
// gives rank 3, so the adapter stays a candidate instead of being dropped.
int RankOfAdapter(const char* adapter_name) {
  platform::ScopedRegKey network;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "System\\CurrentControlSet\\Control\\Network\\"
                      "{4D36E972-E325-11CE-BFC1-08002BE10318}",
                      0, KEY_READ, network.Receive()) != ERROR_SUCCESS)
    return 3;
  platform::ScopedRegKey connection;
  std::string sub = std::string(adapter_name) + "\\Connection";
  if (::RegOpenKeyExA(network.Get(), sub.c_str(), 0, KEY_READ, connection.Receive()) !=
      ERROR_SUCCESS)
    return 3;
  return AdapterRank(ReadDword(connection.Get(), "MediaSubType"),
                     ReadText(connection.Get(), "PnpInstanceID"));
}

template <typename Fn>
Fn ProcAddress(HMODULE module, const char* name) {
  // Going through a plain function pointer avoids GCC's warning about casting between incompatible
  // function types.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

bool AllZero(const uint8_t* bytes, size_t n) {
  return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

// Walks the enumerated adapters from last to first and takes the first address that is not all
// zero. The output is written only on success.
bool MacFromNetbios(uint8_t mac[6]) {
  using NetbiosFn = UCHAR(WINAPI*)(PNCB);
  platform::ScopedModule netapi(platform::LoadSystemLibrary(L"netapi32.dll"));
  if (!netapi) return false;
  auto netbios = ProcAddress<NetbiosFn>(netapi.Get(), "Netbios");
  if (!netbios) return false;
  uint8_t lana_buffer[256] = {};
  NCB ncb{};
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = lana_buffer;
  ncb.ncb_length = sizeof(lana_buffer);
  if (netbios(&ncb) != NRC_GOODRET) return false;
  const auto* lanas = reinterpret_cast<const LANA_ENUM*>(lana_buffer);
  for (int i = static_cast<int>(lanas->length) - 1; i >= 0; --i) {
    // NetBIOS wants an adapter reset by the process before other commands are sent to it, so the
    // status query must come second.
    NCB reset{};
    reset.ncb_command = NCBRESET;
    reset.ncb_lana_num = lanas->lana[i];
    if (netbios(&reset) != NRC_GOODRET) continue;
    uint8_t status[600] = {};
    NCB astat{};
    astat.ncb_command = NCBASTAT;
    astat.ncb_lana_num = lanas->lana[i];
    // The name "*" asks for the status of the local adapter instead of a remote machine.
    astat.ncb_callname[0] = '*';
    astat.ncb_buffer = status;
    astat.ncb_length = sizeof(status);
    if (netbios(&astat) != NRC_GOODRET) continue;
    // The status structure starts with the six address bytes, so the rest of the buffer is not
    // needed.
    if (!AllZero(status, 6)) {
      std::memcpy(mac, status, 6);
      return true;
    }
  }
  return false;
}

}  // namespace

DiskDeviceOpener& SystemDiskDevices() {
  // Built on first use; it is the default opener of the four disk readers and holds no state of
  // its own.
  static SystemDiskDeviceOpener opener;
  return opener;
}

int AdapterRank(std::optional<DWORD> media_sub_type, const std::optional<std::string>& pnp_id) {
  if (!media_sub_type || !pnp_id) return 3;
  // Only the first three characters are compared: an id starting "PCI\" gives 0, one starting
  // "USB\" gives 2. An id shorter than three characters compares unequal and also gives 2.
  if (*media_sub_type == 1) return pnp_id->compare(0, 3, "PCI") == 0 ? 0 : 2;
  if (*media_sub_type == 2) return 1;
  return 3;
}

bool ChooseAdapterMac(const std::vector<AdapterCandidate>& adapters, uint8_t mac[6]) {
  std::memset(mac, 0, 6);
  int chosen_rank = 3;
  for (const auto& adapter : adapters) {
    // While no address is held, the next adapter is taken whatever its type or rank. After that
    // the rank must be strictly better: of three Ethernet adapters with addresses and ranks 2, 0
    // and 0, the second replaces the first and the third is passed over.
    bool take = AllZero(mac, 6) ||
                ((adapter.type == MIB_IF_TYPE_ETHERNET || adapter.type == MIB_IF_TYPE_PPP) &&
                 adapter.rank < chosen_rank);
    if (take) {
      std::memcpy(mac, adapter.address, 6);
      chosen_rank = adapter.rank;
    }
  }
  return !AllZero(mac, 6);
}

bool GetAdapterMacByRank(uint8_t mac[6]) {
  std::memset(mac, 0, 6);
  wchar_t path[MAX_PATH] = {};
  // The full path pins the library to the system directory instead of the usual search order.
  if (::GetSystemDirectoryW(path, MAX_PATH) == 0 || !::PathAppendW(path, L"iphlpapi.dll"))
    return false;
  platform::ScopedModule library(::LoadLibraryW(path));
  if (!library) return false;
  using GetAdaptersInfoFn = ULONG(WINAPI*)(PIP_ADAPTER_INFO, PULONG);
  auto get_adapters =
      ProcAddress<GetAdaptersInfoFn>(library.Get(), "GetAdaptersInfo");
  if (!get_adapters) return false;
  // The buffer is not enlarged and retried: a list that does not fit fails like any other error,
  // and GetMacAddress goes on to NetBIOS.
  std::vector<uint8_t> buffer(11264);
  ULONG size = static_cast<ULONG>(buffer.size());
  auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  if (get_adapters(list, &size) != 0) return false;
  std::vector<AdapterCandidate> candidates;
  // The Next pointers lead into the buffer, which must therefore outlive this walk.
  for (const IP_ADAPTER_INFO* a = list; a; a = a->Next) {
    AdapterCandidate c;
    c.type = a->Type;
    std::memcpy(c.address, a->Address, 6);
    c.rank = RankOfAdapter(a->AdapterName);
    candidates.push_back(c);
  }
  return ChooseAdapterMac(candidates, mac);
}

// The order matters for stability: the same machine must reach the same source to get the same
// address. The constant is shared by the machines where both sources fail, so there it tells
// nothing apart.
bool GetMacAddress(uint8_t mac[6]) {
  if (GetAdapterMacByRank(mac)) return true;
  if (MacFromNetbios(mac)) return true;
  static const uint8_t kFallback[6] = {0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F};
  std::memcpy(mac, kFallback, 6);
  return true;
}

std::string IdentifyWordsToString(const uint8_t* identify, int first_word, int last_word) {
  std::string text;
  for (int w = first_word; w <= last_word; ++w) {
    // ATA stores two characters per 16-bit word with the first in the high byte, while the buffer
    // is little-endian. The bytes 42 41 therefore read "AB". Leading blanks are kept; only
    // trailing ones are cut.
    text.push_back(static_cast<char>(identify[2 * w + 1]));
    text.push_back(static_cast<char>(identify[2 * w]));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Asks up to 16 physical drives and returns at the first good answer. The strings are left
// untouched when it returns false.
bool GetDiskIdBySmart(std::string& serial, std::string& model, std::string& revision,
                      DiskDeviceOpener& devices) {
  for (int drive = 0; drive < 16; ++drive) {
    auto device = devices.Open(DrivePath(drive), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!device) continue;
    uint8_t version[24] = {};
    DWORD returned = 0;
    if (!device->Control(kSmartGetVersion, nullptr, 0, version, sizeof(version), &returned))
      continue;
    const uint8_t device_map = version[3];
    // Byte 3 is the driver's map of IDE devices; zero means that it has none to ask.
    if (device_map == 0) continue;
    // The upper four bits of the map mark packet devices: for drive 1 a map of 0x20 selects the
    // packet command. For drives 4 to 15 the shift leaves zero, so they get the plain command.
    const uint8_t command =
        (device_map >> (4 + drive)) & 1 ? kIdentifyPacketDevice : kIdentifyDevice;
    // The request holds the answer size in bytes 0 to 3, the drive registers from byte 4 and the
    // drive number in byte 12. Of the 33 bytes, 32 are sent; the last is the structure's data
    // placeholder.
    uint8_t request[33] = {};
    WriteLe32(request, kIdentifySize);
    request[5] = 1;                                 // sector count
    request[9] = (drive & 1) ? 0xB0 : 0xA0;         // drive/head
    request[10] = command;
    request[12] = static_cast<uint8_t>(drive);
    uint8_t answer[kSendCmdOutHeader + kIdentifySize] = {};
    if (device->Control(kSmartRcvDriveData, request, 32, answer, sizeof(answer), &returned) &&
        ReadLe32(answer) > 46) {
      TakeIdentifyStrings(answer + kSendCmdOutHeader, serial, model, revision);
      return true;
    }
  }
  return false;
}

bool GetDiskIdByScsi(std::string& serial, std::string& model, std::string& revision,
                     DiskDeviceOpener& devices) {
  constexpr size_t kSrbHeader = 28;
  // 28 bytes of miniport header plus 529 of data, which are the 16-byte answer header, 512
  // identify bytes and one placeholder byte.
  constexpr size_t kBufferSize = 557;
  for (int controller = 0; controller < 16; ++controller) {
    auto device = devices.Open("\\\\.\\Scsi" + std::to_string(controller) + ":",
                               GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!device) continue;
    bool found = false;
    for (int target = 0; target < 2; ++target) {
      uint8_t buffer[kBufferSize] = {};
      WriteLe32(buffer, kSrbHeader);
      // The signature field is exactly eight bytes and carries no terminator.
      std::memcpy(buffer + 4, "SCSIDISK", 8);
      WriteLe32(buffer + 12, 10000);
      WriteLe32(buffer + 16, 0x1B0501);
      WriteLe32(buffer + 24, 529);
      buffer[kSrbHeader + 10] = kIdentifyDevice;
      buffer[kSrbHeader + 12] = static_cast<uint8_t>(target);
      DWORD returned = 0;
      // The same buffer serves as request and answer. The 60 input bytes are the 28-byte header
      // and a 32-byte drive request.
      if (!device->Control(kScsiMiniport, buffer, 60, buffer, kBufferSize, &returned)) continue;
      const uint8_t* identify = buffer + kSrbHeader + kSendCmdOutHeader;
      // Byte 54 belongs to word 27, the first word of the model. Zero there is taken as no drive
      // at this target.
      if (identify[54] == 0) continue;
      TakeIdentifyStrings(identify, serial, model, revision);
      // The loop goes on after a hit, so when both targets answer the strings are those of target
      // 1.
      found = true;
    }
    if (found) return true;
  }
  return false;
}

// Drives whose serial is not plausible are passed over, but their strings have been written by
// then. On false the outputs may hold such leftovers, so callers must go by the return value.
bool GetDiskIdByStorageQuery(std::string& serial, std::string& model, std::string& revision,
                             DiskDeviceOpener& devices) {
  for (int drive = 0; drive < 16; ++drive) {
    // Access 0 is enough for a property query and, unlike read and write access to a drive, needs
    // no administrator rights.
    auto device = devices.Open(DrivePath(drive), 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!device) continue;
    // All zero bytes ask for the standard query of the device property.
    uint8_t query[12] = {};
    std::vector<uint8_t> answer(2048);
    DWORD returned = 0;
    if (!device->Control(kStorageQueryProperty, query, sizeof(query), answer.data(),
                         static_cast<DWORD>(answer.size()), &returned))
      continue;
    // Only what the driver wrote counts; the offsets come from it too.
    const size_t size = std::min<size_t>(returned, answer.size());
    // The last offset field read below occupies bytes 24 to 27, so a shorter answer cannot be
    // decoded.
    if (size < 28) continue;
    char out[256];
    model = DecodeDescriptorString(answer.data(), size, ReadLe32(&answer[16]), false, out);
    revision = DecodeDescriptorString(answer.data(), size, ReadLe32(&answer[20]), false, out);
    serial = DecodeDescriptorString(answer.data(), size, ReadLe32(&answer[24]), true, out);
    auto alnum = [&](size_t i) {
      return i < serial.size() && std::isalnum(static_cast<unsigned char>(serial[i]));
    };
    // The serial must have a letter or digit in its first or twentieth place; the lambda checks
    // the length, so a short serial is never read past its end.
    if (alnum(0) || alnum(19)) return true;
  }
  return false;
}

// Unlike GetDiskIdBySmart, this one ignores the device map and sets nothing in the request but the
// command byte. Request and answer share one buffer of 33 + 512 bytes.
bool GetDiskIdBySmartPlain(std::string& serial, std::string& model, std::string& revision,
                           DiskDeviceOpener& devices) {
  for (int drive = 0; drive < 16; ++drive) {
    auto device = devices.Open(DrivePath(drive), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!device) continue;
    uint8_t version[24] = {};
    DWORD returned = 0;
    if (!device->Control(kSmartGetVersion, nullptr, 0, version, sizeof(version), &returned))
      continue;
    uint8_t buffer[545] = {};
    buffer[10] = kIdentifyDevice;
    if (device->Control(kSmartRcvDriveData, buffer, 33, buffer, sizeof(buffer), &returned) &&
        ReadLe32(buffer) > 46) {
      TakeIdentifyStrings(buffer + kSendCmdOutHeader, serial, model, revision);
      return true;
    }
  }
  return false;
}

std::string DecodeDescriptorString(const uint8_t* descriptor, size_t size, int64_t offset,
                                   bool flip, char out[256]) {
  constexpr size_t kMaxText = 255;
  std::string text;
  out[0] = '\0';
  // Zero is how a descriptor marks a missing field. The result is then empty, and out already
  // holds an empty string.
  if (offset <= 0 || static_cast<uint64_t>(offset) >= size) return text;
  const uint8_t* p = descriptor + offset;
  const size_t available = size - static_cast<size_t>(offset);

  // Some drivers report the serial as hex digits of its characters.
  bool hex_ok = true;
  // Holds the first digit of a pair, or -1 between pairs. "5744" becomes 0x57 and 0x44, that is
  // "WD"; an unpaired last digit is dropped.
  int pending = -1;
  for (size_t i = 0; i < available && p[i] != 0; ++i) {
    unsigned char c = static_cast<unsigned char>(std::tolower(p[i]));
    int digit;
    // A blank counts as digit 0, so a pair of padding blanks forms a zero byte, which ends the
    // text below.
    if (IsSpace(c)) digit = 0;
    else if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else { hex_ok = false; break; }
    if (pending < 0) {
      pending = digit;
      continue;
    }
    unsigned char byte = static_cast<unsigned char>(pending * 16 + digit);
    pending = -1;
    // A digit string that decodes to something unprintable was no hex text: "1234" starts with
    // 0x12 and is read again as it stands.
    if (byte != 0 && !IsPrint(byte)) { hex_ok = false; break; }
    if (text.size() < kMaxText) text.push_back(static_cast<char>(byte));
  }
  if (hex_ok) {
    // The text ends at its first zero byte.
    text = std::string(text.c_str());
  } else {
    text.clear();
    size_t i = 0;
    // Characters past the limit are no longer stored but still checked, because an unprintable one
    // anywhere before the terminator empties the result.
    for (; i < available && IsPrint(p[i]); ++i)
      if (text.size() < kMaxText) text.push_back(static_cast<char>(p[i]));
    if (i < available && p[i] != 0) text.clear();
  }
  // Swapping must precede trimming, since blanks take part in the pairs. "DW" becomes "WD"; with
  // an odd length the last character is dropped, so "ABC" becomes "BA".
  if (flip) {
    for (size_t i = 0; i + 1 < text.size(); i += 2) std::swap(text[i], text[i + 1]);
    if (text.size() % 2 == 1) text.pop_back();
  }
  size_t begin = 0, end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  text = text.substr(begin, end - begin);
  // The text has at most 255 characters, so it fits into out together with its terminator.
  std::memcpy(out, text.c_str(), text.size() + 1);
  return text;
}

std::string GetCpuBrand() {
  // Three leaves of 16 bytes fill 48 bytes, and the 49th stays zero to end the text.
  char brand[49] = {};
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    unsigned regs[4] = {};
    __cpuid(0x80000002 + leaf, regs[0], regs[1], regs[2], regs[3]);
    std::memcpy(brand + 16 * leaf, regs, 16);
  }
  return std::string(brand);
}

}  // namespace XjMacID
