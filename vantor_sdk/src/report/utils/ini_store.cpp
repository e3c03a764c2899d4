/*
 * Serves INI values from a map guarded by one lock and reaches the files only on a first read or a
 * Flush. Set changes the map alone, so a value that must survive the process needs a Flush after
 * it. Edits made to a file by others after a key was read go unseen, and a Flush overwrites them.
 * The folder helpers build the paths and create missing folders level by level.
 */
#include "report/utils/ini_store.h"

#include "report/sdk_state.h"
#include "report/utils/vantorutils.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>

namespace {

std::wstring MakeIniPath(const wchar_t* folder_part) {
  const std::wstring key = utils::WideFromUtf8(GetSdkState().config.app_key);
  if (key.empty()) return {};
  // The zeroed buffer is longer than the MAX_PATH characters copied into it, so the text stays
  // terminated even if wcsncpy fills its limit and adds no zero.
  wchar_t folder[MAX_PATH + 64] = {};
  std::wstring appdata = GetAppDataFolder();
  wcsncpy(folder, appdata.c_str(), MAX_PATH);
  ::PathAppendW(folder, folder_part);
  // The key is joined directly because folder_part ends in a backslash; a part without one would
  // run into the file name.
  std::wstring path = std::wstring(folder) + key + L".ini";
  CreateParentFolder(path);
  return path;
}

bool IsDirectory(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  // The error value has all bits set, the directory bit included, so it has to be ruled out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

const std::wstring& GetCounterIniPath() {
  static const std::wstring path = MakeIniPath(L"Morvath\\VantorConfig\\");
  return path;
}

const std::wstring& GetTimestampIniPath() {
  static const std::wstring path = MakeIniPath(L"Morvath\\DtConfig\\");
  return path;
}

IniStore& IniStore::Instance() {
  static IniStore* store = new IniStore();  // lives until the process ends
  return *store;
}

std::wstring IniStore::Get(const std::wstring& file, const std::wstring& section,
                           const std::wstring& key, const std::wstring& default_value) {
  std::lock_guard guard(lock_);
  auto& keys = cache_[file][section];
  if (auto it = keys.find(key); it != keys.end()) return it->second;
  wchar_t buffer[260] = {};
  ::GetPrivateProfileStringW(section.c_str(), key.c_str(), default_value.c_str(), buffer, 259,
                             file.c_str());
  // The default is cached too when the key is missing, so a later Get with a different default
  // still returns the first one.
  keys[key] = buffer;
  return buffer;
}

void IniStore::Set(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                   const std::wstring& value) {
  std::lock_guard guard(lock_);
  cache_[file][section][key] = value;
}

void IniStore::Flush() {
  std::lock_guard guard(lock_);
  for (const auto& [file, sections] : cache_)
    for (const auto& [section, keys] : sections)
      for (const auto& [key, value] : keys)
        ::WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), file.c_str());
}

std::wstring GetAppDataFolder() {
  wchar_t path[MAX_PATH] = {};
  std::wstring folder;
  if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path)))
    folder = path;
  if (!IsDirectory(folder)) CreateFolderTree(folder);
  return folder;
}

void NormalizeSlashes(std::wstring& path) {
  for (auto& c : path)
    if (c == L'/') c = L'\\';
  // Searching again from the start also reduces longer runs: three backslashes become two, then
  // one.
  size_t pos;
  while ((pos = path.find(L"\\\\")) != std::wstring::npos) path.erase(pos, 1);
}

void AddTrailingBackslash(std::wstring& path) {
  NormalizeSlashes(path);
  if (path.empty() || path.back() != L'\\') path += L'\\';
}

bool CreateFolderTree(const std::wstring& path) {
  if (path.empty()) return false;
  std::wstring p = path;
  NormalizeSlashes(p);
  size_t first = p.find(L'\\');
  // The first backslash must be at index 2 or later, as in "C:\a". A path such as "\a" is refused.
  if (first == std::wstring::npos || first < 2) return false;
  // The closing backslash makes the loop reach the last folder: "C:\a\b" is checked as "C:",
  // "C:\a" and "C:\a\b".
  AddTrailingBackslash(p);
  for (size_t pos = p.find(L'\\'); pos != std::wstring::npos; pos = p.find(L'\\', pos + 1)) {
    const std::wstring part = p.substr(0, pos);
    // Also fails when a plain file has the folder's name. Folders created before the failure
    // remain.
    if (!IsDirectory(part) && !::CreateDirectoryW(part.c_str(), nullptr)) return false;
  }
  return true;
}

bool CreateParentFolder(const std::wstring& file_path) {
  std::wstring p = file_path;
  NormalizeSlashes(p);
  size_t last = p.rfind(L'\\');
  p = last == std::wstring::npos ? std::wstring() : p.substr(0, last);
  return CreateFolderTree(p);
}
