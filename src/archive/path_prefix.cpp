/*
 * Measures by text alone how many leading characters of a path form its root, without asking the
 * file system. The small tests recognise drive letters and the "\\?\" forms, and the length
 * functions build on them, with RootPrefixLength choosing among them by prefix. Lengths include
 * the separator that closes the root, and 0 means there is no complete root.
 */
#include "archive/path_prefix.h"

namespace arc {

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

constexpr unsigned kLongPrefix = 4;     // "\\\\?\\"
constexpr unsigned kLongUncPrefix = 8;  // "\\\\?\\UNC\\"

}  // namespace

int FirstSeparator(std::wstring_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (IsSeparator(text[i])) return static_cast<int>(i);
  return -1;
}

bool StartsWithDriveLetter(std::wstring_view path) {
  return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == L':';
}

bool StartsWithDriveRoot(std::wstring_view path) {
  return path.size() >= 3 && StartsWithDriveLetter(path) && IsSeparator(path[2]);
}

bool HasLongPathPrefix(std::wstring_view path) {
  return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == L'?' &&
         IsSeparator(path[3]);
}

bool HasLongUncPrefix(std::wstring_view path) {
  // The size test comes first because the characters up to index 7 are read below.
  if (!HasLongPathPrefix(path) || path.size() < kLongUncPrefix) return false;
  return (path[4] == L'U' || path[4] == L'u') && (path[5] == L'N' || path[5] == L'n') &&
         (path[6] == L'C' || path[6] == L'c') && IsSeparator(path[7]);
}

bool IsBareDriveRoot(std::wstring_view path) {
  if (HasLongPathPrefix(path)) path.remove_prefix(kLongPrefix);
  return path.size() == 3 && StartsWithDriveRoot(path);
}

// Looks only in the last component and skips a drive's own colon: "C:\a\b.txt:s" gives 10, while
// "C:b" gives -1.
int StreamColonPosition(std::wstring_view path) {
  size_t start = 0;
  if (StartsWithDriveLetter(path)) start = 2;
  for (size_t i = path.size(); i > start; --i) {
    if (IsSeparator(path[i - 1])) {
      start = i;
      break;
    }
  }
  for (size_t i = start; i < path.size(); ++i)
    if (path[i] == L':') return static_cast<int>(i);
  return -1;
}

// Counts up to and including the separator after the server: "\\srv\share" gives 6, and
// "\\?\UNC\srv\share" gives 12.
unsigned ServerPrefixLength(std::wstring_view path) {
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
  size_t start = 2;
  if (HasLongUncPrefix(path)) {
    start = kLongUncPrefix;
  } else if (path.size() > 2 && (path[2] == L'.' || path[2] == L'?')) {
    // "\\.\" and "\\?\" are not servers, although they too begin with two separators.
    return 0;
  }
  for (size_t i = start; i < path.size(); ++i)
    if (IsSeparator(path[i])) return static_cast<unsigned>(i + 1);
  return 0;
}

// Expects the text after the leading separators: in "srv\share\x" the separators are at 3 and,
// counted from 4, at 5, so the result is 3 + 1 + 5 + 1 = 10. Without a separator after the share
// it is 0.
unsigned NetworkRootPrefixLength(std::wstring_view text) {
  const int server_end = FirstSeparator(text);
  if (server_end < 0) return 0;
  const int share_end = FirstSeparator(text.substr(static_cast<size_t>(server_end) + 1));
  if (share_end < 0) return 0;
  return static_cast<unsigned>(server_end + 1 + share_end + 1);
}

unsigned LongPathRootPrefixLength(std::wstring_view path) {
  if (HasLongUncPrefix(path)) {
    const unsigned network = NetworkRootPrefixLength(path.substr(kLongUncPrefix));
    return network == 0 ? 0 : kLongUncPrefix + network;
  }
  // The caller must have checked for the long prefix, as substr throws on a shorter path.
  // "\\?\C:\x" has its separator at 2 after the prefix, which gives 7.
  const int separator = FirstSeparator(path.substr(kLongPrefix));
  return separator < 0 ? 0 : kLongPrefix + 1 + static_cast<unsigned>(separator);
}

unsigned RootPrefixLength(std::wstring_view path) {
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == L'.' &&
      IsSeparator(path[3]))
    return 4;
  // Has to come before the network case, which would take "?" for a server name.
  if (HasLongPathPrefix(path)) return LongPathRootPrefixLength(path);
  if (StartsWithDriveRoot(path)) return 3;
  if (path.empty() || !IsSeparator(path[0])) return 0;
  if (path.size() < 2 || !IsSeparator(path[1])) return 1;
  const unsigned network = NetworkRootPrefixLength(path.substr(2));
  return network == 0 ? 0 : 2 + network;
}

}  // namespace arc
