#pragma once
// Where the root of a path ends: drive letters, the long-path prefix "\\?\"
// and its UNC form, network shares and the device prefix "\\.\". Both "\" and
// "/" count as separators; positions are character indices.
#include <string_view>

namespace arc {

inline bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

int FirstSeparator(std::wstring_view text);
bool StartsWithDriveLetter(std::wstring_view path);
bool StartsWithDriveRoot(std::wstring_view path);
bool HasLongPathPrefix(std::wstring_view path);
bool HasLongUncPrefix(std::wstring_view path);
bool IsBareDriveRoot(std::wstring_view path);
// Index of the colon that starts an alternate data stream, -1 when none.
int StreamColonPosition(std::wstring_view path);
unsigned ServerPrefixLength(std::wstring_view path);
unsigned NetworkRootPrefixLength(std::wstring_view text);
unsigned LongPathRootPrefixLength(std::wstring_view path);
unsigned RootPrefixLength(std::wstring_view path);

}  // namespace arc
