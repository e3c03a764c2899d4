/*
 * Works out a 16-byte id for the machine and hands it out as 32 lowercase hex digits. The first
 * request in a process either computes the id or copies it from memory shared by the running
 * instances of the same executable. Computing means reading the MAC address, disk and CPU brand,
 * comparing their MD5 fingerprints with those in a profile file, and then keeping the stored id or
 * deriving and saving a new one. Replacement sources must be set before the first request, because
 * the result is kept for the life of the process.
 */
#include "report/device_id.h"

#include "report/hardware_fingerprint.h"

#include "platform/md5.h"
#include "platform/scoped_handle.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>

namespace {

// One copy for every running process of this executable image: the state
// (0 not computed, 255 being computed, 1 ready) and the id bytes.
struct SharedDeviceId {
  // Changed only through the Interlocked functions. The id bytes may be read from here only once
  // this is 1.
  volatile LONG state;
  uint8_t id[16];
  uint8_t reserved[12];
};
static_assert(sizeof(SharedDeviceId) == 32);

// The zero state is what the first running instance finds; one started later sees whatever the
// others have already put here.
__attribute__((section(".XjGuid"), shared)) SharedDeviceId g_shared = {0, {0}, {0}};

constexpr LONG kStateComputing = 255;
constexpr LONG kStateReady = 1;

// Written once inside the one-time initialization and only read after it, so it needs no lock.
std::string g_device_id_text;
std::atomic<DeviceIdSources*> g_sources{nullptr};

// A null pointer selects the system sources. A replacement is not owned here and must outlive its
// use.
DeviceIdSources& ActiveSources() {
  DeviceIdSources* sources = g_sources.load();
  return sources ? *sources : SystemDeviceIdSources();
}

std::string LowerHex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

void Md5Digest(const std::string& text, uint8_t digest[16]) {
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  Md5Final(digest, &context);
}

std::string Fingerprint(const std::string& text) {
  uint8_t digest[16];
  Md5Digest(text, digest);
  return LowerHex(digest, 16);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only 32 hex digits make an id; anything else would read back as bytes
// that no earlier run ever reported.
bool ParseStoredId(const std::string& text, uint8_t id[16]) {
  // Extra characters after the first 32 are ignored. On a bad digit the bytes before it have
  // already been written, so callers pass a scratch buffer.
  if (text.size() < 32) return false;
  for (int i = 0; i < 16; ++i) {
    int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    id[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return true;
}

// Two empty strings are equal, so a source that gave nothing both then and now counts as
// unchanged.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && (a.empty() || _strnicmp(a.c_str(), b.c_str(), a.size()) == 0);
}

class SystemSources : public DeviceIdSources {
 public:
  void ReadMacAddress(uint8_t mac[6]) override { XjMacID::GetMacAddress(mac); }

  bool ReadDiskId(std::string& serial, std::string& model, std::string& revision) override {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExW(&info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT) return false;
#pragma GCC diagnostic pop
    // The ways of reading the disk are tried in this order and the first success ends the search.
    // The id is built from these strings, so another order could give the same machine another id.
    return XjMacID::GetDiskIdBySmart(serial, model, revision) ||
           XjMacID::GetDiskIdByScsi(serial, model, revision) ||
           XjMacID::GetDiskIdByStorageQuery(serial, model, revision) ||
           XjMacID::GetDiskIdBySmartPlain(serial, model, revision);
  }

  std::string ReadCpuBrand() override { return XjMacID::GetCpuBrand(); }

  std::optional<std::string> AppDataFolder() override {
    char path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path)))
      return std::nullopt;
    return std::string(path);
  }
};

struct ProfileFile {
  platform::ScopedHandle handle;
  std::string path;
  // ERROR_FILE_EXISTS marks success with an existing file and 0 a newly created one; with any
  // other value there is no handle.
  DWORD status = 0;
};

bool MakeFolder(const std::string& path) {
  if (::CreateDirectoryA(path.c_str(), nullptr)) return true;
  DWORD error = ::GetLastError();
  // Access denied is let through because the folder may exist all the same; if it does not,
  // opening the file fails later.
  return error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
}

ProfileFile OpenProfileFile(DeviceIdSources& sources) {
  ProfileFile file;
  std::optional<std::string> folder = sources.AppDataFolder();
  if (!folder) {
    file.status = ERROR_PATH_NOT_FOUND;
    return file;
  }
  std::string path = *folder + "\\Morvath";
  if (!MakeFolder(path) || !MakeFolder(path += "\\vantor")) {
    file.status = ERROR_PATH_NOT_FOUND;
    return file;
  }
  file.path = path + "\\GlobalMgr.db";
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  // Sharing both ways lets the profile functions, and the second open in SaveProfile, use the file
  // while this handle is held.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // Opening only an existing file first shows whether there is a stored id to read. A new file is
  // created only when this one is reported as not found, so a file that fails to open for another
  // reason is not emptied.
  HANDLE h = ::CreateFileA(file.path.c_str(), kAccess, kShare, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    file.handle.Reset(h);
    file.status = ERROR_FILE_EXISTS;
  } else if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
    h = ::CreateFileA(file.path.c_str(), kAccess, kShare, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) file.handle.Reset(h);
    else file.status = ERROR_INSTALL_FAILURE;
  } else {
    file.status = ERROR_INSTALL_FAILURE;
  }
  return file;
}

struct CurrentFingerprints {
  std::string mac, disk, cpu;  // empty: the source gave nothing
  bool disk_answered = false;
  bool cpu_answered = false;
};

struct StoredIdDecision {
  bool taken = false;
  bool cpu_upgrade = false;
};

std::string ReadProfileText(const std::string& path, const char* key) {
  // Room for 32 hex digits and the terminator; a longer value is cut.
  char buffer[33] = {};
  ::GetPrivateProfileStringA("Profile", key, "", buffer, sizeof(buffer), path.c_str());
  return buffer;
}

StoredIdDecision LoadStoredId(const std::string& path, const CurrentFingerprints& now,
                              uint8_t id[16]) {
  const std::string id_text = ReadProfileText(path, "config1");
  const std::string mac = ReadProfileText(path, "config2");
  const std::string disk = ReadProfileText(path, "config3");
  const std::string cpu = ReadProfileText(path, "config4");
  const UINT generator_mark = ::GetPrivateProfileIntA("Profile", "config5", 0, path.c_str());

  // The CPU must agree, and so must either the MAC or the disk, so the id survives the exchange of
  // one of those two.
  const bool match = EqualNoCase(cpu, now.cpu) && (EqualNoCase(mac, now.mac) || EqualNoCase(disk, now.disk));
  uint8_t stored[16];
  if (!ParseStoredId(id_text, stored)) return {};

  // The MAC always counts as answered; the disk and the CPU only when they gave something.
  const int current_count = 1 + (now.disk_answered ? 1 : 0) + (now.cpu_answered ? 1 : 0);
  const int stored_count = !mac.empty() + !disk.empty() + !cpu.empty();
  // A profile without the config5 mark gets a new id that includes the CPU brand when the disk
  // gives nothing. With only a MAC stored, the counts are 2 now and 1 then, so this applies. It is
  // tested before the match, so a matching id is replaced as well.
  if (generator_mark == 0 && now.cpu_answered && (mac.empty() || disk.empty()) &&
      current_count < 3 && current_count >= stored_count)
    return {false, true};
  // The stored id is kept only if no more sources answer now than were stored. With three stored
  // and two answering it stays; with two stored and three answering a new id is made. The caller's
  // buffer is written only here.
  if (match && current_count <= stored_count) {
    std::memcpy(id, stored, 16);
    return {true, false};
  }
  return {};
}

void SaveProfile(ProfileFile& file, const std::string& id_text, const CurrentFingerprints& now) {
  // The last entry sets the mark that LoadStoredId looks for, so a saved id does not go through
  // the CPU upgrade again.
  const std::string text = "[Profile]\r\nconfig1=" + id_text + "\r\nconfig2=" + now.mac +
                           "\r\nconfig3=" + now.disk + "\r\nconfig4=" + now.cpu +
                           "\r\nconfig5=1\r\n";
  ::SetFilePointer(file.handle.Get(), 0, nullptr, FILE_BEGIN);
  ::SetEndOfFile(file.handle.Get());
  platform::ScopedHandle reopened;
  HANDLE target = file.handle.Get();
  // If the file is not empty after the cut, it is opened again with CREATE_ALWAYS, which empties
  // it. Otherwise the tail of a longer old profile could remain behind the new text.
  if (::GetFileSize(target, nullptr) != 0) {
    reopened.Reset(::CreateFileA(file.path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    target = reopened.Get();
  }
  DWORD written = 0;
  ::WriteFile(target, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

BOOL CALLBACK ComputeOnce(PINIT_ONCE, PVOID, PVOID*) {
  uint8_t id[16] = {};
  // Only the instance that changes 0 to 255 computes the shared id; the others go on to wait for
  // it.
  if (::InterlockedCompareExchange(&g_shared.state, kStateComputing, 0) == 0) {
    XjMacID::CSeqIDGenerator(ActiveSources()).Generate(id);
    // The bytes must be in place before the state becomes 1, since a waiting process copies them
    // as soon as it sees that value.
    std::memcpy(g_shared.id, id, 16);
    ::InterlockedExchange(&g_shared.state, kStateReady);
  } else {
    // A process that died while computing leaves the state behind for as
    // long as any instance runs; after a bounded wait compute our own copy
    // and leave the shared one alone.
    const ULONGLONG deadline = ::GetTickCount64() + kSharedDeviceIdWaitMs;
    // Exchanging 0 for 0 changes nothing; it serves as an atomic read of the state.
    while (::InterlockedCompareExchange(&g_shared.state, 0, 0) == kStateComputing &&
           ::GetTickCount64() < deadline) {
      // Sleeps only when no other thread was ready to run, so the wait does not keep a processor
      // busy.
      if (!::SwitchToThread()) ::Sleep(1);
    }
    if (::InterlockedCompareExchange(&g_shared.state, 0, 0) == kStateReady)
      std::memcpy(id, const_cast<const uint8_t*>(g_shared.id), 16);
    else
      XjMacID::CSeqIDGenerator(ActiveSources()).Generate(id);
  }
  g_device_id_text = LowerHex(id, 16);
  // TRUE marks the initialization as done; FALSE would make the next call run it again.
  return TRUE;
}

}  // namespace

DeviceIdSources& SystemDeviceIdSources() {
  static SystemSources sources;
  return sources;
}

void SetDeviceIdSources(DeviceIdSources* sources) { g_sources.store(sources); }

void GetDeviceIdOnce() {
  // Threads that arrive during the computation block here until it has finished, so the text is
  // complete when this returns.
  static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  ::InitOnceExecuteOnce(&once, ComputeOnce, nullptr, nullptr);
}

const std::string& DeviceIdText() {
  GetDeviceIdOnce();
  return g_device_id_text;
}

namespace XjMacID {

CSeqIDGenerator::CSeqIDGenerator(DeviceIdSources& sources) : sources_(sources) {}

void CSeqIDGenerator::Generate(uint8_t id[16]) {
  uint8_t mac[6] = {};
  sources_.ReadMacAddress(mac);
  // The MAC enters both the fingerprint and the id as 12 hex digits, not as raw bytes.
  const std::string mac_text = LowerHex(mac, 6);
  std::string serial, model, revision;
  const bool disk_answered = sources_.ReadDiskId(serial, model, revision);
  const std::string brand = sources_.ReadCpuBrand();

  CurrentFingerprints now;
  now.mac = Fingerprint(mac_text);
  now.disk_answered = disk_answered;
  if (disk_answered) now.disk = Fingerprint(serial + model + revision);
  now.cpu_answered = !brand.empty();
  if (now.cpu_answered) now.cpu = Fingerprint(brand);

  ProfileFile file = OpenProfileFile(sources_);
  StoredIdDecision decision;
  if (file.status == ERROR_FILE_EXISTS) {
    decision = LoadStoredId(file.path, now, id);
    // A kept id leaves the profile as it is, including fingerprints that no longer match.
    if (decision.taken) return;
  }

  // The parts are joined without separators in a fixed order, and any change here would give new
  // ids. The brand is added only for the upgrade; otherwise the CPU affects just the comparison.
  std::string id_text = mac_text;
  if (disk_answered) id_text += serial + model + revision;
  if (decision.cpu_upgrade) id_text += brand;
  Md5Digest(id_text, id);

  // Without a usable file the id is still returned, and a later computation derives it again from
  // the hardware.
  if (file.handle) SaveProfile(file, LowerHex(id, 16), now);
}

}  // namespace XjMacID
