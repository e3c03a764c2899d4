/*
 * Makes and removes a symbolic link by one of two ways, chosen at run time by whether kernel32 has
 * Wine's path export. With it, both paths are turned into host paths and the host's ln and rm do
 * the work, after which the code polls until the link appears or is gone. Without it, the Win32
 * calls do the same directly.
 */
#include "support/unix_link.h"

#include "support/test_support.h"

#include <windows.h>

#include <string>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

using UnixNameFn = char*(CDECL*)(const wchar_t*);

// Wine's own export: the host path of a Windows path; null outside Wine.
UnixNameFn UnixNameOf() {
  return reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

// Empty when the path has no host form, which callers take as a reason to give up. Wine allocates
// the text on the process heap, so it is freed there.
std::wstring UnixPath(UnixNameFn unix_name, const fs::path& path) {
  char* text = unix_name(path.wstring().c_str());
  if (!text) return {};
  // A length of -1 makes the count include the NUL: "/a" gives 3, and pop_back leaves 2.
  std::wstring wide(::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), static_cast<int>(wide.size()));
  ::HeapFree(::GetProcessHeap(), 0, text);
  if (!wide.empty()) wide.pop_back();  // the terminating NUL
  return wide;
}

bool Exists(const fs::path& path) {
  return ::GetFileAttributesW(path.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Wine starts a host program named by its "\\?\unix\" path; its process
// handle cannot be waited on, so the caller waits for what it does.
void RunHostProgram(const std::wstring& arguments) {
  // The arguments begin with the program's own name, such as "ln -s ...", which completes the path
  // under /bin.
  ChildProcess program(L"\\\\?\\unix\\bin\\" + arguments);
}

}  // namespace

UnixLink::UnixLink(const fs::path& link, const fs::path& target) : link_(link) {
  const DWORD attributes = ::GetFileAttributesW(target.wstring().c_str());
  // Remembered because a folder link needs its own flag when made and its own call when removed.
  folder_ = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (UnixNameFn unix_name = UnixNameOf()) {
    const std::wstring from = UnixPath(unix_name, target);
    const std::wstring to = UnixPath(unix_name, link);
    if (from.empty() || to.empty()) return;
    RunHostProgram(L"ln -s \"" + from + L"\" \"" + to + L"\"");
    made_ = WaitUntil([&] { return Exists(link_); }, std::chrono::seconds(10));
    return;
  }
  made_ = ::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(),
                                (folder_ ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                                    SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != FALSE;
}

UnixLink::~UnixLink() {
  if (!made_ || !Exists(link_)) return;
  if (UnixNameFn unix_name = UnixNameOf()) {
    const std::wstring path = UnixPath(unix_name, link_);
    if (path.empty()) return;
    // rm takes away the link itself, whereas DeleteFileW under Wine would follow a file link to
    // its target.
    RunHostProgram(L"rm -f \"" + path + L"\"");
    WaitUntil([&] { return !Exists(link_); }, std::chrono::seconds(10));
    return;
  }
  // RemoveDirectoryW on a folder link removes the link and leaves the target's contents alone.
  if (folder_) {
    ::RemoveDirectoryW(link_.wstring().c_str());
  } else {
    ::DeleteFileW(link_.wstring().c_str());
  }
}

}  // namespace testsupport
