/*
 * Splits paths, asks Windows about files, and judges whether a path from an archive may be joined
 * to an output folder. CheckItemPath does the judging: it rules out rooted paths, then tests one
 * component after another with IsSafePathComponent, and uses NamesDevice to tell a dangerous name
 * from one that Windows would merely change or refuse. The text checks do not touch the disk.
 */
#include "archive/path_functions.h"

#include <windows.h>

#include <cwctype>

#include "archive/path_prefix.h"

namespace arc {

namespace {

size_t LastSeparatorIndex(std::wstring_view path) { return path.find_last_of(L"\\/"); }

// Windows opens a device for CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-COM9
// and LPT0-LPT9 in any folder and any case, whatever extension follows and
// with blanks before it ("nul .txt"); COM and LPT also take the superscript
// digits 1 to 3.
bool NamesDevice(std::wstring_view part) {
  // Cut at the first point, not the last, so "nul.tar.gz" is reduced to "nul".
  std::wstring_view base = part.substr(0, part.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  std::wstring name;
  for (wchar_t c : base) name += static_cast<wchar_t>(std::towupper(c));
  if (name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL" ||
      name == L"CONIN$" || name == L"CONOUT$")
    return true;
  if (name.size() != 4 || !(name.starts_with(L"COM") || name.starts_with(L"LPT"))) return false;
  const wchar_t digit = name[3];
  return (digit >= L'0' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' ||
         digit == L'\u00b3';
}

}  // namespace

// The separator itself is dropped: "C:\x" gives "C:".
std::wstring ParentPath(std::wstring_view path) {
  const size_t separator = LastSeparatorIndex(path);
  if (separator == std::wstring_view::npos) return {};
  return std::wstring(path.substr(0, separator));
}

std::wstring FileName(std::wstring_view path, bool keep_extension) {
  const size_t separator = LastSeparatorIndex(path);
  const size_t start = separator == std::wstring_view::npos ? 0 : separator + 1;
  std::wstring_view name = path.substr(start);
  if (!keep_extension) {
    const size_t point = path.find_last_of(L'.');
    // A point in a folder name must not count: in "a.b\c" the last point is at 1 and the name
    // starts at 4, so "c" stays whole. The name ".txt" without its extension is empty.
    if (point != std::wstring_view::npos && point >= start) name = path.substr(start, point - start);
  }
  return std::wstring(name);
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void AppendSeparator(std::wstring& path) {
  if (!path.empty() && !IsSeparator(path.back())) path += L'\\';
}

bool RenameFile(const std::wstring& old_path, const std::wstring& new_path) {
  // An existing target is replaced, and write-through makes the call return only once the move is
  // on disk.
  return ::MoveFileExW(old_path.c_str(), new_path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool IsRelativePath(std::wstring_view path) {
  if (path.empty()) return true;
  if (IsSeparator(path[0])) return false;
  return !(path.size() >= 2 && path[1] == L':');
}

bool ContainsDotSlash(std::wstring_view path) {
  // Written as i + 1 < size so that an empty path does not wrap around, as size - 1 would.
  for (size_t i = 0; i + 1 < path.size(); ++i)
    if (path[i] == L'.' && IsSeparator(path[i + 1])) return true;
  return false;
}

bool IsSafePathComponent(std::wstring_view part) {
  if (part.empty()) return false;
  for (wchar_t c : part) {
    // Control characters are refused along with separators, so a string of several components
    // fails here too.
    if (c < 0x20 || c == 0x7f || IsSeparator(c)) return false;
    if (std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos) return false;
  }
  // Windows drops trailing points and blanks, so "Engine." names Engine and
  // "..", ". ." and "..." all climb.
  if (part.back() == L'.' || part.back() == L' ') return false;
  return !NamesDevice(part);
}

bool IsSafeItemPath(std::wstring_view path) { return CheckItemPath(path) == ItemPathProblem::kNone; }

// Leaving the folder outranks a name that is not kept: in "a.\..\b" the first component only sets
// the milder problem, the scan goes on, and ".." then returns kLeavesFolder.
ItemPathProblem CheckItemPath(std::wstring_view path) {
  if (path.empty() || IsSeparator(path[0])) return ItemPathProblem::kLeavesFolder;
  // "C:name" and "C:\name" name a drive.
  const wchar_t first = path[0];
  // Only ASCII letters make a drive; "1:x" passes here and is reported as kNameNotKept because of
  // its colon.
  if (path.size() >= 2 && path[1] == L':' &&
      ((first >= L'A' && first <= L'Z') || (first >= L'a' && first <= L'z'))) {
    return ItemPathProblem::kLeavesFolder;
  }
  ItemPathProblem problem = ItemPathProblem::kNone;
  size_t start = 0;
  // start may equal the size, which gives a last empty component after a trailing separator; the
  // step to end + 1 then ends the loop.
  while (start <= path.size()) {
    size_t end = path.find_first_of(L"\\/", start);
    if (end == std::wstring_view::npos) end = path.size();
    const std::wstring_view part = path.substr(start, end - start);
    start = end + 1;
    // An empty component or "." stays where it is.
    if (part.empty() || part == L"." || IsSafePathComponent(part)) continue;
    // "..", "...", ". ." climb once Windows has dropped their trailing
    // points and blanks.
    if (part.find_first_not_of(L". ") == std::wstring_view::npos || NamesDevice(part)) {
      return ItemPathProblem::kLeavesFolder;
    }
    problem = ItemPathProblem::kNameNotKept;
  }
  return problem;
}

}  // namespace arc
