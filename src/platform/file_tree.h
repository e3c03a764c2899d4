#pragma once
// Removing, walking and copying file trees without ever following a link.
// The elevated installer deletes and reads folders that ordinary users can
// write (its temporary folders, the diagnosis sources); a junction or
// symbolic link planted there must not take a delete or a copy into the
// folder it names. std::filesystem cannot be used for this: on Windows this
// toolchain's symlink_status is status, so it walks into junctions.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

// True when the entry at the path is itself a reparse point (a junction, a
// symbolic link, a mount point), whatever it leads to; false when nothing is
// there.
bool IsReparsePoint(const std::wstring& path);

// Removes the file or folder at the path with everything in it. A reparse
// point, the path itself or one met below it, is removed as the link it is
// and never entered, so nothing outside the tree is touched. Read-only files
// go as well. True when nothing is left at the path (also when nothing was
// there).
bool RemoveTree(const std::wstring& path);

struct TreeEntry {
  std::wstring path;
  bool folder = false;
};

// The entries directly in a folder, without reparse points; empty when it
// cannot be listed.
std::vector<TreeEntry> ListFolder(const std::wstring& folder);

// Every entry below the folder, a folder before its contents, reparse points
// left out and never entered. `visit` answers whether to go into a folder it
// was given (its answer for a file does not count).
void WalkTree(const std::wstring& folder, const std::function<bool(const TreeEntry&)>& visit);

// Copies the rest of the open file `from`, from where its file pointer
// stands, to the open file `to` where its pointer stands; false when a read
// or a write fails.
bool CopyFileData(HANDLE from, HANDLE to);

// Copies a file that is not a reparse point into a new file `target`, which
// must not exist yet. False when the source is a link or not a plain file,
// cannot be read, or the target exists or cannot be written (a partly
// written target is removed again).
bool CopyFileNoFollow(const std::wstring& source, const std::wstring& target);

// Tests only (Wine makes no junctions): entries for which the probe answers
// true count as reparse points. An empty probe ends it.
void SetReparsePointProbeForTesting(std::function<bool(const std::wstring& path)> probe);

}  // namespace platform
