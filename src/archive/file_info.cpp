/*
 * Looks up one path and fills a record with its size, times, attributes and name. Find tries the
 * special forms first (a stream suffix, a drive root, a share root, a lone separator), because a
 * plain directory search does not answer for them, and falls back to FindFirstFileW. For a stream
 * it calls itself on the file part, then walks that file's streams until one matches. The stream
 * functions are looked up at run time and kept in two globals that must be set before a
 * StreamFinder is used.
 */
#include "archive/file_info.h"

#include "archive/path_prefix.h"

#include <cstring>

namespace arc {

namespace {

// WIN32_FIND_STREAM_DATA, declared here to keep to the documented layout.
struct FindStreamData {
  LARGE_INTEGER stream_size;
  // Windows is not told the size of this buffer, so the length must match the documented structure
  // exactly.
  WCHAR stream_name[MAX_PATH + 36];
};

using FindFirstStreamFn = HANDLE(WINAPI*)(LPCWSTR, int, void*, DWORD);
using FindNextStreamFn = BOOL(WINAPI*)(HANDLE, void*);

// Stays null when the export is missing; StreamFinder tests for that before it calls.
FindFirstStreamFn g_find_first_stream = nullptr;
FindNextStreamFn g_find_next_stream = nullptr;

constexpr int kFindStreamInfoStandard = 0;

// The initialiser is run for its side effect, before main in a plain program. The two pointers
// above are constant-initialised, so their null values cannot overwrite what it stores.
const bool g_stream_finders_resolved = (ResolveStreamFinders(), true);

bool IsFolder(const CompactWString& path, DWORD& attributes) {
  attributes = ::GetFileAttributesW(path.Ptr());
  // The invalid value has every bit set, the directory bit too, so it must be ruled out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void FillStream(const FindStreamData& data, StreamInfo& info) {
  info.name = data.stream_name;
  info.size = static_cast<uint64_t>(data.stream_size.QuadPart);
}

}  // namespace

void ResolveStreamFinders() {
  HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
  if (!kernel) return;
  g_find_first_stream =
      reinterpret_cast<FindFirstStreamFn>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "FindFirstStreamW")));
  g_find_next_stream =
      reinterpret_cast<FindNextStreamFn>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "FindNextStreamW")));
}

void FileInfo::Clear() {
  size = 0;
  creation_time = access_time = last_write_time = FILETIME{};
  attributes = 0;
  is_alt_stream = false;
  is_device = false;
  name.Empty();
}

void FileInfo::FillFrom(const WIN32_FIND_DATAW& data) {
  // Windows splits the size in two halves: high 1 and low 5 give 4294967301.
  size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  creation_time = data.ftCreationTime;
  access_time = data.ftLastAccessTime;
  last_write_time = data.ftLastWriteTime;
  attributes = data.dwFileAttributes;
  is_alt_stream = false;
  is_device = false;
  name = data.cFileName;
}

bool FindHandle::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return true;
  // On failure the handle is kept, so IsOpen-style tests on it still hold and Close can be called
  // again.
  if (!::FindClose(handle_)) return false;
  handle_ = INVALID_HANDLE_VALUE;
  return true;
}

bool FindHandle::FindFirst(const CompactWString& pattern, FileInfo& info) {
  // An earlier search is ended first; otherwise its handle would be overwritten and leaked.
  if (!Close()) return false;
  WIN32_FIND_DATAW data;
  handle_ = ::FindFirstFileW(pattern.Ptr(), &data);
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  info.FillFrom(data);
  return true;
}

bool StreamFinder::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return true;
  if (!::FindClose(handle_)) return false;
  handle_ = INVALID_HANDLE_VALUE;
  return true;
}

bool StreamFinder::FindFirst(const CompactWString& path, StreamInfo& info) {
  if (!Close()) return false;
  if (!g_find_first_stream) {
    ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
  FindStreamData data;
  handle_ = g_find_first_stream(path.Ptr(), kFindStreamInfoStandard, &data, 0);
  // Null is turned into INVALID_HANDLE_VALUE because Close tests for that value alone.
  if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) {
    handle_ = INVALID_HANDLE_VALUE;
    return false;
  }
  FillStream(data, info);
  return true;
}

bool StreamFinder::FindNext(StreamInfo& info) {
  if (!g_find_next_stream) {
    ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
  FindStreamData data;
  if (!g_find_next_stream(handle_, &data)) return false;
  FillStream(data, info);
  return true;
}

bool StreamEnumerator::Next(StreamInfo& info, bool& found) {
  // The first call opens the search and later calls continue it.
  const bool ok = started_ ? finder_.FindNext(info) : finder_.FindFirst(path_, info);
  started_ = true;
  if (ok) {
    found = true;
    return true;
  }
  found = false;
  // Running out of streams also arrives as a failed call, and only the last error tells it from a
  // real one. Nothing that could change the last error may come between the call and this test.
  return ::GetLastError() == ERROR_HANDLE_EOF;
}

bool FileInfo::Find(const CompactWString& path) {
  const std::wstring_view view = path.View();
  const int colon = StreamColonPosition(view);
  // A colon at the very end names no stream, so such a path is treated as an ordinary one.
  if (colon >= 0 && static_cast<uint32_t>(colon) + 1 < path.Len()) {
    CompactWString stream(path.Ptr(colon), path.Len() - static_cast<uint32_t>(colon));
    const CompactWString file(path.Ptr(), static_cast<uint32_t>(colon));
    // Windows lists streams with their type, so "a.txt:s" has to be compared as ":s:$DATA". The
    // length test also keeps Len() - 6 from wrapping below zero.
    if (!(stream.Len() >= 7 && EqualsAsciiNoCase(stream.Ptr(stream.Len() - 6), ":$DATA")))
      stream.AppendAscii(":$DATA");

    // "C::s" has its stream colon at 2 and "C:\:s" at 3. A drive root has no directory entry to
    // find, so the record is cleared instead of looked up.
    const bool bare_drive = (colon == 2 && StartsWithDriveLetter(view)) ||
                            (colon == 3 && StartsWithDriveRoot(view));
    if (bare_drive) {
      Clear();
      if (colon == 2) name = file;
    } else if (!Find(file)) {
      return false;
    }
    // A stream on a folder is still plain data, so IsDir must answer false for it. From here on a
    // failed lookup leaves the record changed.
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    size = 0;

    StreamEnumerator enumerator(file);
    for (;;) {
      StreamInfo entry;
      bool found = false;
      if (!enumerator.Next(entry, found)) return false;
      if (!found) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
      }
      if (!CompareNoCase(entry.name.Ptr(), stream.Ptr())) continue;
      CompactWString stream_name = entry.name;
      // Drops the type again: ":s:$DATA" has 8 characters and is cut at 2, so the name becomes
      // "a.txt:s". The unnamed stream "::$DATA" has 7 and stays whole.
      if (stream_name.Len() > 7) stream_name.DeleteFrom(stream_name.Len() - 6);
      name += stream_name;
      size = entry.size;
      is_alt_stream = true;
      return true;
    }
  }

  if (IsBareDriveRoot(view)) {
    DWORD attrs = 0;
    if (IsFolder(path, attrs)) {
      Clear();
      attributes = attrs;
      // The long path prefix takes 4 characters, so "\\?\C:\" gives the name "C:".
      const uint32_t drive = HasLongPathPrefix(view) ? 4 : 0;
      name = CompactWString(path.Ptr(drive), 2);
      return true;
    }
  }

  if (path.Len() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    const unsigned server = ServerPrefixLength(view);
    if (server > 0 && server < path.Len()) {
      const std::wstring_view share = view.substr(server);
      // A further separator means the path goes below the share, and the ordinary search can
      // handle it.
      if (FirstSeparator(share) < 0) {
        CompactWString pattern = path;
        pattern += L'\\';
        pattern += L'*';
        FindHandle finder;
        FileInfo found;
        const bool listed = finder.FindFirst(pattern, found);
        // The "." entry describes the share's root folder itself, so its times and attributes are
        // taken and only the name is replaced.
        if (listed && found.name.View() == L".") {
          *this = std::move(found);
          name = CompactWString(share);
          return true;
        }
        DWORD attrs = 0;
        if (listed || IsFolder(path, attrs)) {
          attrs = ::GetFileAttributesW(path.Ptr());
          Clear();
          // The listing has shown that the folder exists, so unreadable attributes still yield a
          // folder.
          attributes = attrs == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_DIRECTORY : attrs;
          name = CompactWString(share);
          return true;
        }
      }
    }
  }

  // A lone separator is the root of the current drive; its name stays empty.
  if (path.Len() == 1 && IsSeparator(path[0])) {
    DWORD attrs = 0;
    if (IsFolder(path, attrs)) {
      Clear();
      attributes = attrs;
      return true;
    }
  }

  FindHandle finder;
  return finder.FindFirst(path, *this);
}

}  // namespace arc
