/*
 * Reads ZIP archives from a file or from a block of memory and unpacks single items into buffers
 * of the caller. Opening finds the end record, derives from it where the central directory lies,
 * and returns a handle that must be closed. A cursor walks the directory record by record, and
 * lookups by index or name move it before the local header is checked. Unpacking keeps its state
 * in the handle, so repeated calls for one item continue where the last stopped. Cursor, cache and
 * open item are shared by all calls and have no lock.
 */
#include "tesva/render/zip_reader.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Tesva {
namespace {

// The most compressed bytes that are read and held at a time.
constexpr unsigned kBufferSize = 16384;
constexpr int kMaxName = 260;

// Where the archive's bytes come from. Positions are archive positions; a
// read past the end of a memory archive yields nothing.
struct Source {
  // Exactly one of file and mem is in use; mem wins when it is set. The memory is borrowed and
  // must outlive the handle.
  HANDLE file = INVALID_HANDLE_VALUE;
  bool ownsFile = false;
  const uint8_t* mem = nullptr;
  uint64_t length = 0;

  uint64_t Size() const { return length; }
  // Cuts the request at the end of the archive and returns the bytes delivered, 0 on error. With a
  // length of 100, asking for 46 bytes at 80 yields 20, so callers compare the result with what
  // they need.
  unsigned Read(uint64_t pos, void* out, unsigned n) const {
    if (pos >= length) return 0;
    if (n > length - pos) n = static_cast<unsigned>(length - pos);
    if (mem) {
      memcpy(out, mem + pos, n);
      return n;
    }
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(pos);
    if (!SetFilePointerEx(file, li, nullptr, FILE_BEGIN)) return 0;
    DWORD got = 0;
    if (!ReadFile(file, out, n, &got, nullptr)) return 0;
    return got;
  }
  // Closing here covers failed opens too: dropping the state is enough to release the file.
  ~Source() {
    if (ownsFile && file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Built byte by byte, so neither alignment nor the machine's byte order matters: 50 4B 01 02 gives
// 0x02014b50. The casts keep the top byte from shifting into a sign bit.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One central directory record in decoded form. nameLen is the stored length, while name keeps at
// most 255 bytes and a terminator, so the two can disagree.
struct CentralEntry {
  uint16_t versionMadeBy, versionNeeded, flags, method;
  uint32_t dosTime;  // time in the low half, date in the high half
  uint32_t crc, compSize, uncSize;
  uint16_t nameLen, extraLen, commentLen, disk, internalAttr;
  uint32_t externalAttr, localOffset;
  char name[256];
};

// The three rolling keys of traditional ZIP encryption. They advance with each decrypted byte, so
// data must be decrypted in order and exactly once.
struct Keys {
  uint32_t k0, k1, k2;
  void Init(const char* password) {
    k0 = 0x12345678;
    k1 = 0x23456789;
    k2 = 0x34567890;
    if (password) {
      for (const char* p = password; *p; ++p) Update(static_cast<uint8_t>(*p));
    }
  }
  void Update(uint8_t c) {
    // zlib's crc32 inverts its value on the way in and out. The two extra inversions cancel that
    // and leave the bare table step the cipher needs.
    k0 = static_cast<uint32_t>(crc32(k0 ^ 0xFFFFFFFFu, &c, 1) ^ 0xFFFFFFFFu);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    uint8_t b = static_cast<uint8_t>(k1 >> 24);
    k2 = static_cast<uint32_t>(crc32(k2 ^ 0xFFFFFFFFu, &b, 1) ^ 0xFFFFFFFFu);
  }
  uint8_t StreamByte() const {
    uint16_t t = static_cast<uint16_t>((k2 & 0xFFFF) | 2);
    return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
  }
  uint8_t Decrypt(uint8_t c) {
    uint8_t plain = c ^ StreamByte();
    // The keys advance with the plain byte, not the encrypted one, so decryption has to come
    // first.
    Update(plain);
    return plain;
  }
};

// All that is needed to go on unpacking an item in a later call. zlib's inflate state refers back
// to its z_stream, so the object stays at one heap address and is handed over by pointer.
struct OpenEntry {
  int index = -1;
  std::vector<uint8_t> input;
  unsigned inputPos = 0, inputLen = 0;
  z_stream zs{};
  // Set only after inflateInit2 succeeded, so the destructor does not end a stream that never
  // began.
  bool zsActive = false;
  uint64_t dataPos = 0;
  uint32_t compLeft = 0, uncLeft = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
  bool encrypted = false;
  Keys keys{};
  int headerLeft = 0;
  uint8_t checkByte = 0;
  uint8_t lastHeaderByte = 0;
  bool finished = false;

  ~OpenEntry() {
    if (zsActive) inflateEnd(&zs);
  }
};

}  // namespace

struct UiZipReaderState {
  Source src;
  std::string password;
  bool hasPassword = false;
  uint32_t entryCount = 0;
  uint64_t dirPos = 0;
  uint32_t dirSize = 0;
  // Number of bytes in front of the archive proper. Positions stored in the archive do not count
  // them, so it is added at every read.
  int64_t bias = 0;
  uint32_t currentNumber = 0;
  uint64_t currentPos = 0;
  // False after a failed read. GoTo then starts again from the first record instead of trusting
  // the cursor.
  bool currentValid = false;
  CentralEntry current{};
  std::unique_ptr<OpenEntry> open;
  int cachedIndex = -1;
  UiZipEntry cached{};

  // Decodes the record at currentPos. The valid flag is cleared first and set only after header
  // and name are both read, so a half-filled record is never taken as current.
  bool ReadCurrent() {
    uint8_t h[46];
    currentValid = false;
    if (src.Read(currentPos + bias, h, 46) != 46 || Le32(h) != 0x02014b50) return false;
    CentralEntry& e = current;
    e.versionMadeBy = Le16(h + 4);
    e.versionNeeded = Le16(h + 6);
    e.flags = Le16(h + 8);
    e.method = Le16(h + 10);
    e.dosTime = Le32(h + 12);
    e.crc = Le32(h + 16);
    e.compSize = Le32(h + 20);
    e.uncSize = Le32(h + 24);
    e.nameLen = Le16(h + 28);
    e.extraLen = Le16(h + 30);
    e.commentLen = Le16(h + 32);
    e.disk = Le16(h + 34);
    e.internalAttr = Le16(h + 36);
    e.externalAttr = Le32(h + 38);
    e.localOffset = Le32(h + 42);
    unsigned take = e.nameLen < 255 ? e.nameLen : 255;
    memset(e.name, 0, sizeof(e.name));
    if (src.Read(currentPos + bias + 46, e.name, take) != take) return false;
    currentValid = true;
    return true;
  }
  bool GoFirst() {
    currentNumber = 0;
    currentPos = dirPos;
    return ReadCurrent();
  }
  bool GoNext() {
    if (!currentValid || currentNumber + 1 >= entryCount) return false;
    // Records have no index and follow each other directly. One with an 8 byte name and no extra
    // field or comment is 46 + 8 = 54 bytes long.
    currentPos += 46ull + current.nameLen + current.extraLen + current.commentLen;
    ++currentNumber;
    return ReadCurrent();
  }
  // Walks forward from the cursor and rewinds only for a lower index, so visiting items in rising
  // order reads each record once.
  bool GoTo(int index) {
    if (index < 0 || static_cast<uint32_t>(index) >= entryCount) return false;
    if (!currentValid || static_cast<uint32_t>(index) < currentNumber) {
      if (!GoFirst()) return false;
    }
    while (currentNumber < static_cast<uint32_t>(index)) {
      if (!GoNext()) return false;
    }
    return currentValid;
  }
  // Checks the local header of the current entry; gives the data position
  // and the local extra field's position and length.
  bool CheckLocal(uint64_t* dataPos, uint64_t* extraPos, uint16_t* extraLen) {
    uint8_t h[30];
    uint64_t pos = current.localOffset + bias;
    if (src.Read(pos, h, 30) != 30 || Le32(h) != 0x04034b50) return false;
    uint16_t flags = Le16(h + 6);
    uint16_t method = Le16(h + 8);
    // Only stored (0) and deflated (8) items are accepted, and both headers must agree on which it
    // is.
    if (method != current.method || (current.method != 0 && current.method != 8)) return false;
    // With bit 3 set, checksum and sizes follow the data and the local header need not hold them,
    // so they are compared only when the bit is clear.
    if (!(flags & 8)) {
      if (Le32(h + 14) != current.crc || Le32(h + 18) != current.compSize || Le32(h + 22) != current.uncSize) {
        return false;
      }
    }
    // The name length must match, but the local extra field has a length of its own. With a name
    // of 8 and an extra field of 28, data starts 30 + 8 + 28 = 66 bytes in.
    uint16_t nameLen = Le16(h + 26);
    if (nameLen != current.nameLen) return false;
    *extraLen = Le16(h + 28);
    *extraPos = pos + 30 + nameLen;
    *dataPos = *extraPos + *extraLen;
    return true;
  }
  void CloseOpen() { open.reset(); }
};

// The value 1 marks a reader; the calls refuse a handle of any other kind.
struct UiZipHandle {
  int kind;
  UiZipReaderState* reader;
};

namespace {

// Searches backwards from the end for the end record's signature, because a comment of unknown
// length may follow it. The search covers at most the last 65535 bytes, and the match nearest the
// end wins.
bool FindEndRecord(UiZipReaderState* z, uint64_t* endPos) {
  uint64_t size = z->src.Size();
  if (size < 22) return false;
  uint64_t maxBack = size < 0xFFFF ? size : 0xFFFF;
  uint8_t buf[1028];
  uint64_t back = 4;
  while (back < maxBack) {
    // The window moves by 1024 but holds 1028 bytes, so a signature that straddles two windows is
    // still seen whole in one.
    back = back + 1024 > maxBack ? maxBack : back + 1024;
    uint64_t start = size - back;
    unsigned n = static_cast<unsigned>((back > 1028 ? 1028 : back));
    if (start + n > size) n = static_cast<unsigned>(size - start);
    if (z->src.Read(start, buf, n) != n) return false;
    for (int i = static_cast<int>(n) - 4; i >= 0; --i) {
      if (buf[i] == 0x50 && buf[i + 1] == 0x4B && buf[i + 2] == 0x05 && buf[i + 3] == 0x06) {
        *endPos = start + i;
        return true;
      }
    }
  }
  return false;
}

// Takes over the state. Every early return destroys it and thereby closes an owned file.
UiZipHandle* Open(std::unique_ptr<UiZipReaderState> z, const char* password) {
  if (password) {
    z->password = password;
    z->hasPassword = true;
  }
  uint64_t endPos = 0;
  if (!FindEndRecord(z.get(), &endPos)) return nullptr;
  uint8_t e[22];
  if (z->src.Read(endPos, e, 22) != 22) return nullptr;
  uint16_t disk = Le16(e + 4), dirDisk = Le16(e + 6);
  uint16_t onDisk = Le16(e + 8), total = Le16(e + 10);
  uint32_t dirSize = Le32(e + 12), dirOffset = Le32(e + 16);
  // Archives split over several disks are refused.
  if (onDisk != total || disk != 0 || dirDisk != 0) return nullptr;
  if (endPos < static_cast<uint64_t>(dirOffset) + dirSize) return nullptr;
  z->entryCount = total;
  z->dirSize = dirSize;
  z->dirPos = dirOffset;
  // The directory is taken to end where the end record begins. With the record at 5000, an offset
  // of 3000 and a size of 1500, 500 bytes lie in front of the archive.
  z->bias = static_cast<int64_t>(endPos - (static_cast<uint64_t>(dirOffset) + dirSize));
  // The result is not checked, so an archive without entries still opens; a bad first record shows
  // up when an item is asked for.
  z->GoFirst();
  UiZipHandle* h = new UiZipHandle{1, z.release()};
  return h;
}

UiZipReaderState* Reader(UiZipHandle* zip, DWORD* code) {
  if (zip == nullptr) {
    *code = ZR_ARGS;
    return nullptr;
  }
  if (zip->kind != 1) {
    *code = ZR_NOTINITED;
    return nullptr;
  }
  return zip->reader;
}

// Shortens a stored name in place until a round changes nothing, since one removal can expose the
// next. "C:\a\..\b.txt" loses the drive, then the leading slash, then all up to the last "\..\",
// which leaves "b.txt". Each change makes the name shorter, so the loop ends.
void SafeName(wchar_t* name) {
  bool changed = true;
  while (changed) {
    changed = false;
    if (name[0] != 0 && name[1] == L':') {
      memmove(name, name + 2, (wcslen(name + 2) + 1) * sizeof(wchar_t));
      changed = true;
    }
    if (name[0] == L'/' || name[0] == L'\\') {
      memmove(name, name + 1, wcslen(name) * sizeof(wchar_t));
      changed = true;
    }
    const wchar_t* seqs[] = {L"\\..\\", L"\\../", L"/../", L"/..\\"};
    const wchar_t* last = nullptr;
    for (const wchar_t* s : seqs) {
      for (const wchar_t* p = wcsstr(name, s); p; p = wcsstr(p + 1, s)) {
        if (p > last || last == nullptr) last = p;
      }
    }
    if (last) {
      const wchar_t* rest = last + 4;
      memmove(name, rest, (wcslen(rest) + 1) * sizeof(wchar_t));
      changed = true;
    }
    // A name that starts with "../" climbs out of the target as well.
    if (wcsncmp(name, L"../", 3) == 0 || wcsncmp(name, L"..\\", 3) == 0) {
      memmove(name, name + 3, (wcslen(name + 3) + 1) * sizeof(wchar_t));
      changed = true;
    }
  }
}

FILETIME UnixToFileTime(uint32_t t) {
  // Shifts from 1970 to the FILETIME epoch of 1601, then turns seconds into 100 ns units. The sum
  // is done in 64 bits, as it does not fit in 32.
  uint64_t v = (static_cast<uint64_t>(t) + 11644473600ull) * 10000000ull;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

// Unpacks the DOS bit fields, in which seconds count in steps of two: a time of 0x63C5 is
// 12:30:10. The stamp is local time. An impossible one, such as month 0, gives a zero FILETIME.
FILETIME DosToUtc(uint32_t dosTime) {
  uint16_t time = static_cast<uint16_t>(dosTime & 0xFFFF);
  uint16_t date = static_cast<uint16_t>(dosTime >> 16);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(((date >> 9) & 0x7F) + 1980);
  st.wMonth = static_cast<WORD>((date >> 5) & 0x0F);
  st.wDay = static_cast<WORD>(date & 0x1F);
  st.wHour = static_cast<WORD>((time >> 11) & 0x1F);
  st.wMinute = static_cast<WORD>((time >> 5) & 0x3F);
  st.wSecond = static_cast<WORD>((time & 0x1F) * 2);
  FILETIME local{}, utc{};
  if (!SystemTimeToFileTime(&st, &local)) return utc;
  LocalFileTimeToFileTime(&local, &utc);
  return utc;
}

// Walks the "UT" record of a local extra field. Every size read from the
// file is checked against the bytes that remain, so a hostile record can
// neither run past the field nor make a time read outside it.
void ApplyExtraTimes(const std::vector<uint8_t>& extra, UiZipEntry* ze) {
  size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    uint16_t tag = Le16(&extra[pos]);
    uint16_t size = Le16(&extra[pos + 2]);
    size_t dataStart = pos + 4;
    if (size > extra.size() - dataStart) return;
    if (tag == 0x5455 && size >= 1) {  // "UT"
      uint8_t flags = extra[dataStart];
      size_t p = dataStart + 1;
      size_t end = dataStart + size;
      // Present times are packed without gaps in this order: flags of 5 put mtime first and ctime
      // four bytes later. A time that is absent keeps the value the caller set before.
      if ((flags & 1) && p + 4 <= end) {
        ze->mtime = UnixToFileTime(Le32(&extra[p]));
        p += 4;
      }
      if ((flags & 2) && p + 4 <= end) {
        ze->atime = UnixToFileTime(Le32(&extra[p]));
        p += 4;
      }
      if ((flags & 4) && p + 4 <= end) ze->ctime = UnixToFileTime(Le32(&extra[p]));
      return;
    }
    pos = dataStart + size;
  }
}

}  // namespace

UiZipHandle* UiZipReader::OpenFromMemory(const void* data, unsigned length, const char* password) {
  if (data == nullptr || length == 0) return nullptr;
  auto z = std::make_unique<UiZipReaderState>();
  // The bytes are not copied, so the caller must keep them unchanged in place until Close.
  z->src.mem = static_cast<const uint8_t*>(data);
  z->src.length = length;
  return Open(std::move(z), password);
}

UiZipHandle* UiZipReader::OpenFromFile(const wchar_t* path, const char* password) {
  if (path == nullptr) return nullptr;
  // Others may read the file while the archive is open, but not open it for writing.
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  auto z = std::make_unique<UiZipReaderState>();
  z->src.file = f;
  z->src.ownsFile = true;
  LARGE_INTEGER size{};
  // On failure the size stays 0, and the search for the end record then rejects the archive.
  GetFileSizeEx(f, &size);
  z->src.length = static_cast<uint64_t>(size.QuadPart);
  return Open(std::move(z), password);
}

// An index of -1 asks for the archive as a whole: the number of entries comes back in ze->index.
DWORD UiZipReader::GetItem(UiZipHandle* zip, int index, UiZipEntry* ze) {
  DWORD code = ZR_OK;
  UiZipReaderState* z = Reader(zip, &code);
  if (!z) return code;
  if (ze == nullptr || index < -1 || (index >= 0 && static_cast<uint32_t>(index) >= z->entryCount)) return ZR_ARGS;
  // Ends any unpacking in progress, even when the cache answers; the next UnzipToMemory starts its
  // item from the beginning.
  z->CloseOpen();
  if (index == z->cachedIndex && index >= 0) {
    *ze = z->cached;
    return ZR_OK;
  }
  memset(ze, 0, sizeof(*ze));
  if (index == -1) {
    ze->index = static_cast<int>(z->entryCount);
    return ZR_OK;
  }
  if (!z->GoTo(index)) return ZR_ARGS;
  uint64_t dataPos = 0, extraPos = 0;
  uint16_t extraLen = 0;
  if (!z->CheckLocal(&dataPos, &extraPos, &extraLen)) return ZR_CORRUPT;
  std::vector<uint8_t> extra(extraLen);
  if (extraLen && z->src.Read(extraPos, extra.data(), extraLen) != extraLen) return ZR_READ;

  ze->index = index;
  int n = MultiByteToWideChar(CP_UTF8, 0, z->current.name, -1, ze->name, kMaxName);
  if (n == 0) ze->name[0] = 0;
  ze->name[kMaxName - 1] = 0;
  SafeName(ze->name);

  uint8_t host = static_cast<uint8_t>(z->current.versionMadeBy >> 8);
  uint32_t ext = z->current.externalAttr;
  // For these hosts the low bits of the external attributes already are DOS attributes. Otherwise
  // the high half is read as a Unix mode: a missing owner write bit gives read-only (0x1), the
  // directory bit gives 0x10.
  if (host == 0 || host == 7 || host == 11 || host == 14) {
    ze->attr = ext & (0x1 | 0x2 | 0x4 | 0x10 | 0x20);
  } else {
    ze->attr = 0x20;
    if (!(ext & 0x800000)) ze->attr |= 0x1;
    if (ext & 0x40000000) ze->attr |= 0x10;
  }
  FILETIME ft = DosToUtc(z->current.dosTime);
  // All three times start from the DOS stamp, so the extra field has to be applied afterwards to
  // replace those it carries.
  ze->atime = ze->ctime = ze->mtime = ft;
  ApplyExtraTimes(extra, ze);
  ze->comp_size = static_cast<long>(z->current.compSize);
  ze->unc_size = static_cast<long>(z->current.uncSize);
  // Reached only on success, so a failed lookup leaves the earlier cached item usable.
  z->cachedIndex = index;
  z->cached = *ze;
  return ZR_OK;
}

// Compares UTF-8 bytes with the names as stored, not with the shortened ones GetItem returns. The
// first match in directory order wins, and ignoring case covers only the letters a to z.
DWORD UiZipReader::FindItem(UiZipHandle* zip, const wchar_t* name, bool ignoreCase, int* index, UiZipEntry* ze) {
  DWORD code = ZR_OK;
  UiZipReaderState* z = Reader(zip, &code);
  if (!z) return code;
  if (name == nullptr || index == nullptr) return ZR_ARGS;
  char narrow[kMaxName + 4] = {0};
  int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow, kMaxName, nullptr, nullptr);
  bool found = false;
  int foundIndex = -1;
  if (n > 0 && strlen(narrow) <= 255) {
    uint32_t saveNumber = z->currentNumber;
    uint64_t savePos = z->currentPos;
    bool ok = z->GoFirst();
    const size_t wanted = strlen(narrow);
    while (ok) {
      const char* a = z->current.name;
      // Only the first 255 bytes of a stored name are kept: its full length
      // tells a longer name from one that merely starts the same.
      bool eq = z->current.nameLen == wanted;
      size_t i = 0;
      for (; eq; ++i) {
        char ca = a[i], cb = narrow[i];
        if (ignoreCase) {
          if (ca >= 'a' && ca <= 'z') ca = static_cast<char>(ca - 32);
          if (cb >= 'a' && cb <= 'z') cb = static_cast<char>(cb - 32);
        }
        if (ca != cb) {
          eq = false;
          break;
        }
        if (ca == 0) break;
      }
      if (eq) {
        found = true;
        foundIndex = static_cast<int>(z->currentNumber);
        break;
      }
      ok = z->GoNext();
    }
    // A search without a hit puts the cursor back, because an item still being unpacked relies on
    // the current record.
    if (!found) {
      z->currentNumber = saveNumber;
      z->currentPos = savePos;
      z->ReadCurrent();
    }
  }
  if (!found) {
    *index = -1;
    if (ze) {
      memset(ze, 0, sizeof(*ze));
      ze->index = -1;
    }
    return ZR_NOTFOUND;
  }
  // The cursor now stands on the found entry, so an item opened before no longer belongs to it and
  // is dropped.
  z->CloseOpen();
  *index = foundIndex;
  if (ze) return GetItem(zip, foundIndex, ze);
  return ZR_OK;
}

// Fills the buffer and returns ZR_MORE while data remains, ZR_OK once the item is complete. An
// item of 2500 bytes read with a 1000 byte buffer gives ZR_MORE twice and then ZR_OK for the last
// 500.
DWORD UiZipReader::UnzipToMemory(UiZipHandle* zip, int index, void* buffer, unsigned size) {
  DWORD code = ZR_OK;
  UiZipReaderState* z = Reader(zip, &code);
  if (!z) return code;
  if (buffer == nullptr && size > 0) return ZR_ARGS;
  if (!z->open || z->open->index != index) {
    z->CloseOpen();
    if (index < 0 || static_cast<uint32_t>(index) >= z->entryCount) return ZR_ARGS;
    if (!z->GoTo(index)) return ZR_ARGS;
    uint64_t dataPos = 0, extraPos = 0;
    uint16_t extraLen = 0;
    if (!z->CheckLocal(&dataPos, &extraPos, &extraLen)) return ZR_CORRUPT;
    auto e = std::make_unique<OpenEntry>();
    e->index = index;
    e->input.resize(kBufferSize);
    e->dataPos = dataPos;
    e->compLeft = z->current.compSize;
    e->uncLeft = z->current.uncSize;
    e->method = z->current.method;
    e->crc = crc32(0, nullptr, 0);
    if (e->method == 8) {
      // Negative window bits select raw deflate, since ZIP items have no zlib header.
      if (inflateInit2(&e->zs, -MAX_WBITS) != Z_OK) return ZR_FLATE;
      e->zsActive = true;
    }
    if (z->current.flags & 1) {
      e->encrypted = true;
      e->keys.Init(z->hasPassword ? z->password.c_str() : "");
      // Twelve encrypted bytes come before the data. The last one, once decrypted, must equal the
      // check byte: the checksum's top byte, or the time's high byte when the checksum is stored
      // only after the data.
      e->headerLeft = 12;
      e->checkByte = (z->current.flags & 8) ? static_cast<uint8_t>((z->current.dosTime >> 8) & 0xFF)
                                            : static_cast<uint8_t>(z->current.crc >> 24);
    }
    z->open = std::move(e);
  }
  OpenEntry& e = *z->open;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  unsigned produced = 0;
  bool badPassword = false;
  bool failed = false;
  while (produced < size && e.uncLeft > 0 && !e.finished) {
    // More is read only once the buffer is used up, so bytes left from the previous call are
    // consumed first.
    if (e.inputPos == e.inputLen && e.compLeft > 0) {
      unsigned want = e.compLeft < kBufferSize ? e.compLeft : kBufferSize;
      unsigned got = z->src.Read(e.dataPos, e.input.data(), want);
      if (got == 0) {
        failed = true;
        break;
      }
      e.dataPos += got;
      e.compLeft -= got;
      e.inputPos = 0;
      e.inputLen = got;
      if (e.encrypted) {
        // The whole block is decrypted on arrival, because the keys cannot go back for a second
        // try.
        for (unsigned i = 0; i < got; ++i) e.input[i] = e.keys.Decrypt(e.input[i]);
      }
      while (e.headerLeft > 0 && e.inputPos < e.inputLen) {
        e.lastHeaderByte = e.input[e.inputPos++];
        if (--e.headerLeft == 0 && e.lastHeaderByte != e.checkByte) badPassword = true;
      }
      if (badPassword) break;
    }
    unsigned avail = e.inputLen - e.inputPos;
    unsigned room = size - produced;
    // Output is limited by both the buffer and the declared size, so an item that holds more than
    // it declares is cut off there.
    if (room > e.uncLeft) room = e.uncLeft;
    if (e.method == 0) {
      if (avail == 0) {
        failed = true;
        break;
      }
      unsigned n = avail < room ? avail : room;
      memcpy(out + produced, &e.input[e.inputPos], n);
      e.crc = crc32(e.crc, out + produced, n);
      e.inputPos += n;
      produced += n;
      e.uncLeft -= n;
    } else {
      // inflate is called even without new input, as it may still hold output that did not fit
      // before.
      e.zs.next_in = avail ? &e.input[e.inputPos] : nullptr;
      e.zs.avail_in = avail;
      e.zs.next_out = out + produced;
      e.zs.avail_out = room;
      int rc = inflate(&e.zs, Z_SYNC_FLUSH);
      unsigned usedIn = avail - e.zs.avail_in;
      unsigned made = room - e.zs.avail_out;
      e.inputPos += usedIn;
      e.crc = crc32(e.crc, out + produced, made);
      produced += made;
      e.uncLeft -= made;
      if (rc == Z_STREAM_END) {
        e.finished = true;
        break;
      }
      // Z_BUF_ERROR only means that no progress was possible. The check below turns a round
      // without input or output into a failure, so truncated data cannot loop for ever.
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        failed = true;
        break;
      }
      if (made == 0 && usedIn == 0) {
        failed = true;
        break;
      }
    }
  }
  if (badPassword) {
    z->CloseOpen();
    return ZR_PASSWORD;
  }
  // Tested before ZR_MORE: an item that ends exactly with the buffer is complete, not waiting for
  // another call.
  if (!failed && (e.finished || e.uncLeft == 0) && produced > 0) return ZR_OK;
  if (!failed && (e.finished || e.uncLeft == 0) && z->current.uncSize == 0) {
    z->CloseOpen();
    return ZR_FLATE;
  }
  if (!failed && produced == size && size > 0) return ZR_MORE;
  if (!failed && (e.finished || e.uncLeft == 0)) return ZR_OK;
  // After a failure the half-read state is dropped, so another call starts the item over.
  z->CloseOpen();
  return ZR_FLATE;
}

DWORD UiZipReader::Close(UiZipHandle* zip) {
  if (zip == nullptr) return ZR_ARGS;
  if (zip->kind != 1) return ZR_NOTINITED;
  // Deleting the state also ends an open item and closes an owned file. The handle must not be
  // used afterwards, and a caller's memory block is not freed.
  delete zip->reader;
  delete zip;
  return ZR_OK;
}

}  // namespace Tesva
