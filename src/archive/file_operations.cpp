/*
 * Wraps Windows file calls and adds two that need several steps: making a folder with its parents,
 * and deleting a read-only file. The folder chain first climbs from the full path to the nearest
 * folder that exists or can be made, then descends again creating the rest.
 */
#include "archive/file_operations.h"

#include "archive/file_info.h"
#include "archive/path_prefix.h"

namespace arc {

namespace {

bool NamesFolder(const CompactWString& path) {
  const DWORD attributes = GetAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool SetAttributes(const CompactWString& path, DWORD attributes) {
  return ::SetFileAttributesW(path.Ptr(), attributes) != FALSE;
}

DWORD GetAttributes(const CompactWString& path) { return ::GetFileAttributesW(path.Ptr()); }

bool CreateDirectoryChain(const CompactWString& path) {
  if (NamesFolder(path)) return true;
  // A drive root that was not found above is a missing drive, which no call here can create.
  if (IsBareDriveRoot(path.View())) return false;
  const unsigned prefix = RootPrefixLength(path.View());

  CompactWString s = path;
  const int last = s.LastSeparator();
  if (last >= 0 && static_cast<uint32_t>(last) + 1 == s.Len()) {
    if (s.Len() == 1) return true;
    s.DeleteBack();
  }
  // The full path without its trailing separator, kept as the goal while s is shortened.
  const CompactWString s2 = s;

  // Up: cut components off until a folder can be made or is found.
  for (;;) {
    if (::CreateDirectoryW(s.Ptr(), nullptr)) break;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
      // The name is taken, but perhaps by a file, so the lookup decides.
      FileInfo info;
      const bool found = info.Find(s);
      if (found && info.IsDir()) break;
      // Something that is not a folder is in the way.
      if (found) {
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return false;
      }
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return false;
    const int p = s.LastSeparator();
    if (p < 1) return false;
    if (p == 1 && IsSeparator(s[0])) return false;
    // Stops before the root is cut into. For "C:\a" the separator is at 2, so a root prefix of 3
    // ends the climb instead of trying "C:".
    if (prefix >= static_cast<unsigned>(p) + 1) return false;
    s.DeleteFrom(static_cast<uint32_t>(p));
  }

  // Down: make every folder from there to the full path.
  uint32_t position = s.Len();
  // With "C:\a" made and "C:\a\b\c" wanted, position goes from 4 to 6 and then 8, creating
  // "C:\a\b" and "C:\a\b\c". A failure leaves the folders made so far.
  while (position < s2.Len()) {
    ++position;
    while (position < s2.Len() && !IsSeparator(s2[position])) ++position;
    const CompactWString part(s2.Ptr(), position);
    if (!::CreateDirectoryW(part.Ptr(), nullptr)) return false;
  }
  return true;
}

bool DeleteFileForce(const CompactWString& path) {
  const DWORD attributes = GetAttributes(path);
  // DeleteFileW refuses read-only files. If the deletion then fails for another reason, the
  // attribute stays cleared.
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & FILE_ATTRIBUTE_READONLY)) {
    if (!SetAttributes(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
      return false;
  }
  return ::DeleteFileW(path.Ptr()) != FALSE;
}

}  // namespace arc
