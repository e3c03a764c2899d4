#pragma once
// A process-wide cache in front of the Windows profile functions for the
// SDK's two INI values, and the SDK's folder helpers.
#include <windows.h>

#include <map>
#include <mutex>
#include <string>

// "<appdata>\Morvath\VantorConfig\<app key>.ini" and the same under
// "Morvath\DtConfig\"; fixed by the first call, empty without an app key.
const std::wstring& GetCounterIniPath();
const std::wstring& GetTimestampIniPath();

class IniStore {
 public:
  static IniStore& Instance();

  std::wstring Get(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                   const std::wstring& default_value);
  void Set(const std::wstring& file, const std::wstring& section, const std::wstring& key,
           const std::wstring& value);
  // Writes every cached value back, changed or not.
  void Flush();

 private:
  IniStore() = default;
  std::mutex lock_;
  std::map<std::wstring, std::map<std::wstring, std::map<std::wstring, std::wstring>>> cache_;
};

std::wstring GetAppDataFolder();
bool CreateFolderTree(const std::wstring& path);
bool CreateParentFolder(const std::wstring& file_path);
void AddTrailingBackslash(std::wstring& path);
void NormalizeSlashes(std::wstring& path);
