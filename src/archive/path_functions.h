#pragma once
// Small path functions of the extraction and creation. "\" and "/" both
// separate components.
#include <string>
#include <string_view>

namespace arc {

// Text before the last separator; empty when there is none.
std::wstring ParentPath(std::wstring_view path);
// The last component; without the extension it ends before the last point of
// the path when that point lies in the last component.
std::wstring FileName(std::wstring_view path, bool keep_extension);
bool IsDirectory(const std::wstring& path);
bool PathExists(const std::wstring& path);
// Appends a backslash unless the path is empty or ends in a separator.
void AppendSeparator(std::wstring& path);
bool RenameFile(const std::wstring& old_path, const std::wstring& new_path);
// Empty, or not starting with a separator and without ":" as second character.
bool IsRelativePath(std::wstring_view path);
// A point directly followed by a separator (also finds the ".." forms).
bool ContainsDotSlash(std::wstring_view path);
// One file or folder name that Windows keeps as it stands, inside the folder
// it is joined to: not empty, no separator, no ":" (which would name an
// alternate stream or a drive), no character Windows refuses in names, no
// trailing point or blank (Windows drops them, so "Engine." names Engine and
// ".." climbs) and no device name (CON, NUL.txt, lpt0, CONIN$ and the like).
bool IsSafePathComponent(std::wstring_view part);
// An archive item path that stays inside the output folder: relative, and
// every component empty, "." or a safe path component.
bool IsSafeItemPath(std::wstring_view path);

// Why an archive item path cannot be written as it stands: it would leave
// the output folder (absolute, a drive, a component of points and blanks
// only, a device), or a name in it is not one that Windows keeps as written
// (a trailing point or blank, which Windows drops; "<>:\"|?*" or a control
// character, which name a stream or are refused).
enum class ItemPathProblem { kNone, kLeavesFolder, kNameNotKept };
ItemPathProblem CheckItemPath(std::wstring_view path);

}  // namespace arc
