#include "platform/file_tree.h"

#include "platform/scoped_handle.h"

#include <windows.h>

#include <cstdint>
#include <mutex>

namespace platform {

namespace {

std::mutex g_probe_mutex;
std::function<bool(const std::wstring&)> g_probe;

bool ProbeSaysReparsePoint(const std::wstring& path) {
  std::function<bool(const std::wstring&)> probe;
  {
    std::lock_guard lock(g_probe_mutex);
    probe = g_probe;
  }
  return probe && probe(path);
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
  return folder + L"\\" + name;
}

// The entry itself, not what it leads to. Without FILE_SHARE_DELETE nobody
// can rename it away (and put a link in its place) while it is open, nor
// rename a folder above it.
ScopedHandle OpenEntry(const std::wstring& path, DWORD access) {
  return ScopedHandle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
}

DWORD AttributesOf(HANDLE handle) {
  FILE_BASIC_INFO info{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof(info)))
    return INVALID_FILE_ATTRIBUTES;
  return info.FileAttributes;
}

bool HasReparseFlag(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Windows says it of the opened entry; Wine only in the attributes of the
// path and of folder listings (a handle on its links is their target).
bool IsReparse(const std::wstring& path, DWORD listed, HANDLE handle) {
  if (HasReparseFlag(listed)) return true;
  if (handle && HasReparseFlag(AttributesOf(handle))) return true;
  return ProbeSaysReparsePoint(path);
}

struct Listed {
  std::wstring path;
  DWORD attributes = 0;
};

// Lists the open folder itself, not whatever its path names by now.
std::vector<Listed> List(HANDLE folder, const std::wstring& path) {
  std::vector<Listed> entries;
  std::vector<uint64_t> buffer(8 * 1024);  // 64 KiB, aligned as the records need
  const auto bytes = reinterpret_cast<const char*>(buffer.data());
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (::GetFileInformationByHandleEx(folder, kind, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(uint64_t)))) {
    kind = FileIdBothDirectoryInfo;
    for (size_t offset = 0;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + offset);
      const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") entries.push_back({Join(path, name), info->FileAttributes});
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
  }
  return entries;
}

// Opens a folder for listing; none when it is a link itself.
ScopedHandle OpenFolderToList(const std::wstring& path, DWORD listed) {
  ScopedHandle folder = OpenEntry(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES);
  if (!folder || IsReparse(path, listed, folder.Get())) return ScopedHandle();
  const DWORD attributes = AttributesOf(folder.Get());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return ScopedHandle();
  return folder;
}

bool Gone(const std::wstring& path) {
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void RemoveEntry(const std::wstring& path, DWORD listed) {
  const bool listed_folder =
      listed != INVALID_FILE_ATTRIBUTES && (listed & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const DWORD listing = listed_folder ? FILE_LIST_DIRECTORY : 0;
  ScopedHandle entry =
      OpenEntry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | listing);
  const bool deletable = entry.IsValid();
  // A folder that cannot go itself (open elsewhere, say) still loses what
  // can go inside it.
  if (!deletable) entry = OpenEntry(path, FILE_READ_ATTRIBUTES | listing);
  if (!entry) return;
  const bool link = IsReparse(path, listed, entry.Get());
  const DWORD attributes = AttributesOf(entry.Get());
  // A link whose handle is not the link itself (Wine opens what its links
  // lead to) cannot be removed without removing that: it stays.
  if (link && !HasReparseFlag(attributes) && !ProbeSaysReparsePoint(path)) return;
  // The held folder is what its path names while its contents go.
  if (!link && listed_folder && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    for (const Listed& child : List(entry.Get(), path)) RemoveEntry(child.path, child.attributes);
  }
  if (!deletable) return;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    FILE_BASIC_INFO info{};
    info.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(entry.Get(), FileBasicInfo, &info, sizeof(info));
  }
  // Through the handle: what goes is the entry opened, a link as the link.
  FILE_DISPOSITION_INFO disposition{TRUE};
  ::SetFileInformationByHandle(entry.Get(), FileDispositionInfo, &disposition,
                               sizeof(disposition));
}

}  // namespace

void SetReparsePointProbeForTesting(std::function<bool(const std::wstring& path)> probe) {
  std::lock_guard lock(g_probe_mutex);
  g_probe = std::move(probe);
}

bool IsReparsePoint(const std::wstring& path) {
  const DWORD listed = ::GetFileAttributesW(path.c_str());
  if (listed == INVALID_FILE_ATTRIBUTES) return false;
  const ScopedHandle entry = OpenEntry(path, FILE_READ_ATTRIBUTES);
  return IsReparse(path, listed, entry.Get());
}

bool RemoveTree(const std::wstring& path) {
  if (path.empty()) return false;
  const DWORD listed = ::GetFileAttributesW(path.c_str());
  if (listed == INVALID_FILE_ATTRIBUTES) return Gone(path);
  RemoveEntry(path, listed);
  return Gone(path);
}

namespace {

std::vector<TreeEntry> ListHeld(HANDLE folder, const std::wstring& path) {
  std::vector<TreeEntry> entries;
  for (const Listed& entry : List(folder, path)) {
    if (IsReparse(entry.path, entry.attributes, nullptr)) continue;
    entries.push_back({entry.path, (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  }
  return entries;
}

void WalkHeld(HANDLE folder, const std::wstring& path,
              const std::function<bool(const TreeEntry&)>& visit) {
  for (const TreeEntry& entry : ListHeld(folder, path)) {
    if (!visit(entry) || !entry.folder) continue;
    // Checked again as opened: it may have been swapped for a link since it
    // was listed.
    const ScopedHandle held = OpenFolderToList(entry.path, INVALID_FILE_ATTRIBUTES);
    if (held) WalkHeld(held.Get(), entry.path, visit);
  }
}

}  // namespace

std::vector<TreeEntry> ListFolder(const std::wstring& folder) {
  const ScopedHandle held = OpenFolderToList(folder, ::GetFileAttributesW(folder.c_str()));
  if (!held) return {};
  return ListHeld(held.Get(), folder);
}

void WalkTree(const std::wstring& folder, const std::function<bool(const TreeEntry&)>& visit) {
  const ScopedHandle held = OpenFolderToList(folder, ::GetFileAttributesW(folder.c_str()));
  if (held) WalkHeld(held.Get(), folder, visit);
}

bool CopyFileData(HANDLE from, HANDLE to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
      return false;
    if (read == 0) return true;
    DWORD written = 0;
    if (!::WriteFile(to, buffer.data(), read, &written, nullptr) || written != read) return false;
  }
}

bool CopyFileNoFollow(const std::wstring& source, const std::wstring& target) {
  const DWORD listed = ::GetFileAttributesW(source.c_str());
  if (listed == INVALID_FILE_ATTRIBUTES || (listed & FILE_ATTRIBUTE_DIRECTORY)) return false;
  ScopedHandle from(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                                  nullptr));
  if (!from || IsReparse(source, listed, from.Get())) return false;
  const DWORD opened = AttributesOf(from.Get());
  if (opened == INVALID_FILE_ATTRIBUTES || (opened & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // A new file only: a name already there (a planted link included) is
  // neither replaced nor followed.
  ScopedHandle to(::CreateFileW(target.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!to) return false;
  const bool ok = CopyFileData(from.Get(), to.Get());
  if (!ok) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    ::SetFileInformationByHandle(to.Get(), FileDispositionInfo, &disposition,
                                 sizeof(disposition));
  }
  return ok;
}

}  // namespace platform
