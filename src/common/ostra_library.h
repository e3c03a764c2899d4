#pragma once
// The maker's device-identifier library "ostra.dll", loaded at run time and
// called through its exports "a1" (start with an app key) and "b" (copy the
// 70-byte id record). The library is never unloaded.
#include <windows.h>

#include <array>
#include <map>
#include <mutex>
#include <string>

inline constexpr char kOstraAppKey[] = "7QKD2M9XW4TRB1LZ";
inline constexpr size_t kOstraRecordSize = 70;
inline constexpr size_t kOstraSecondIdOffset = 37;

// Result codes of Load and InitWithKey.
enum OstraError : int {
  kOstraOk = 0,
  kOstraNoProgramPath = 1,
  kOstraNoBackslash = 2,
  kOstraMissing = 3,
  kOstraLoadFailed = 4,
  kOstraNoStartExport = 5,
  kOstraStartFailed = 6,
  kOstraNoFolder = 7,
};

class OstraLibrary {
 public:
  // The process's copy.
  static OstraLibrary& Instance();

  OstraLibrary();
  OstraLibrary(const OstraLibrary&) = delete;
  OstraLibrary& operator=(const OstraLibrary&) = delete;

  // folder: null (error 7), empty (the running program's folder) or a folder.
  HMODULE Load(int& error, const wchar_t* folder);
  int InitWithKey(const std::string& app_key, const std::map<std::string, std::string>& params,
                  bool flag, const wchar_t* folder);
  // Always the same buffer; empty (first byte 0) until the library filled it.
  const char* ReadIdRecord();

 private:
  HMODULE LoadLocked(int& error, const wchar_t* folder);  // caller holds init_mutex_

  bool initialised_ = false;
  std::mutex init_mutex_;
  std::mutex record_mutex_;
  HMODULE module_ = nullptr;
  std::array<char, kOstraRecordSize> record_{};
  std::string app_key_;
};

// The parameter text handed to "a1": a JSON object built from the map, or an
// empty text for an empty map.
std::string BuildOstraParamText(const std::map<std::string, std::string>& params);
