#pragma once
// The one kind of link that Wine shows to programs: a Unix symbolic link in
// the prefix. Wine makes no junctions and its CreateSymbolicLinkW makes
// nothing, so tests that need a link make it with the host's ln. Wine 8
// reports such a link to a folder as a reparse point in GetFileAttributesW
// and in folder listings, while a handle opened on it (also with
// FILE_FLAG_OPEN_REPARSE_POINT) is its target; a link to a file looks like
// the file itself, and deleting it deletes the target. On Windows the same
// guard makes a symbolic link.
#include <filesystem>

namespace testsupport {

class UnixLink {
 public:
  // Makes `link` lead to `target` (a folder or a file that exists).
  UnixLink(const std::filesystem::path& link, const std::filesystem::path& target);
  // Removes the link itself, never its target, when it is still there.
  ~UnixLink();
  UnixLink(const UnixLink&) = delete;
  UnixLink& operator=(const UnixLink&) = delete;

  // True once the link is visible to this program.
  bool made() const { return made_; }
  const std::filesystem::path& path() const { return link_; }

 private:
  std::filesystem::path link_;
  bool folder_ = false;
  bool made_ = false;
};

}  // namespace testsupport
