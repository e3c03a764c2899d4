#pragma once
// Reads skin archives: zip entries held in memory or in a file, looked up by
// name and inflated (or copied) into the caller's buffer; entries with the
// traditional PKWARE encryption are decrypted with the archive's password.
#include <windows.h>

namespace Tesva {

enum UiZipResult : DWORD {
  ZR_OK = 0,
  ZR_NOFILE = 0x200,
  ZR_NOTFOUND = 0x500,
  ZR_MORE = 0x600,
  ZR_CORRUPT = 0x700,
  ZR_READ = 0x800,
  ZR_PASSWORD = 0x1000,
  ZR_ARGS = 0x10000,
  ZR_NOTINITED = 0x80000,
  ZR_FLATE = 0x5000000,
};

struct UiZipEntry {
  int index;
  wchar_t name[260];
  DWORD attr;
  FILETIME atime, ctime, mtime;
  long comp_size;
  long unc_size;
};

struct UiZipHandle;

class UiZipReader {
 public:
  static UiZipHandle* OpenFromMemory(const void* data, unsigned length, const char* password);
  static UiZipHandle* OpenFromFile(const wchar_t* path, const char* password);
  static DWORD FindItem(UiZipHandle* zip, const wchar_t* name, bool ignoreCase, int* index, UiZipEntry* entry);
  static DWORD GetItem(UiZipHandle* zip, int index, UiZipEntry* entry);
  static DWORD UnzipToMemory(UiZipHandle* zip, int index, void* buffer, unsigned size);
  static DWORD Close(UiZipHandle* zip);
};

}  // namespace Tesva
