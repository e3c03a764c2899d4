#pragma once
// Looking one path up: files, folders, drive roots, share roots and
// alternate data streams ("name:stream").
#include <windows.h>

#include <cstdint>

#include "archive/compact_wstring.h"

namespace arc {

struct FileInfo {
  uint64_t size = 0;
  FILETIME creation_time{};
  FILETIME access_time{};
  FILETIME last_write_time{};
  DWORD attributes = 0;
  bool is_alt_stream = false;
  bool is_device = false;  // never set here
  CompactWString name;

  bool IsDir() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  void Clear();
  // Fills the record for the path; false with the Windows last error set.
  bool Find(const CompactWString& path);

 private:
  void FillFrom(const WIN32_FIND_DATAW& data);
  friend class FindHandle;
};

class FindHandle {
 public:
  FindHandle() = default;
  ~FindHandle() { Close(); }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  bool Close();
  // FindFirstFileW of the pattern; the first entry fills the record.
  bool FindFirst(const CompactWString& pattern, FileInfo& info);

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct StreamInfo {
  CompactWString name;  // ":name:$DATA", as Windows lists it
  uint64_t size = 0;
};

// FindFirstStreamW / FindNextStreamW, resolved once at start-up; either may be
// missing on older systems (last error ERROR_CALL_NOT_IMPLEMENTED then).
class StreamFinder {
 public:
  StreamFinder() = default;
  ~StreamFinder() { Close(); }
  StreamFinder(const StreamFinder&) = delete;
  StreamFinder& operator=(const StreamFinder&) = delete;
  bool FindFirst(const CompactWString& path, StreamInfo& info);
  bool FindNext(StreamInfo& info);
  bool Close();

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

class StreamEnumerator {
 public:
  explicit StreamEnumerator(const CompactWString& path) : path_(path) {}
  // found = false at the end of the list (true returned), false on failure.
  bool Next(StreamInfo& info, bool& found);

 private:
  StreamFinder finder_;
  CompactWString path_;
  bool started_ = false;
};

// Resolves the stream-listing functions; run during static initialisation.
void ResolveStreamFinders();

}  // namespace arc
