/*
 * Loads the device-identifier library, starts it with an app key and reads its id record into a
 * buffer that lives as long as the object. InitWithKey has to succeed before ReadIdRecord can
 * return anything but an empty text. init_mutex_ guards loading and starting, record_mutex_ the
 * record; where both are needed, record_mutex_ is taken first.
 */
#include "common/ostra_library.h"

#include <shlwapi.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace {

using StartFn = int(__cdecl*)(const char*, void*, const char*, const char*, const char*, bool);
using ReadFn = int(__cdecl*)(const char*, char*, int);

template <typename Fn>
Fn FindExport(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

std::string EscapeValue(const std::string& value) {
  const bool plain = std::none_of(value.begin(), value.end(), [](char c) {
    return c == '"' || c == '\\' || (c >= 0x01 && c <= 0x1F);
  });
  if (plain)
    return value;
  std::string escaped;
  for (char c : value) {
    if (c == '\0') break;
    switch (c) {
      case '"': escaped += "\\\""; break;
      case '\\': escaped += "\\\\"; break;
      case '\b': escaped += "\\b"; break;
      case '\f': escaped += "\\f"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\t': escaped += "\\t"; break;
      default:
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be
        // negative and be escaped as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          escaped += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

}  // namespace

// The map yields its keys in sorted order, so A=1 and B=2 give {"A":"1","B":"2"}. Keys are written
// unescaped and must not contain quotes or backslashes.
std::string BuildOstraParamText(const std::map<std::string, std::string>& params) {
  if (params.empty()) return {};
  std::string text = "{";
  bool first = true;
  for (const auto& [key, value] : params) {
    if (!first) text += ",";
    first = false;
    text += "\"" + key + "\":\"" + EscapeValue(value) + "\"";
  }
  return text + "}";
}

OstraLibrary& OstraLibrary::Instance() {
  static OstraLibrary library;
  return library;
}

OstraLibrary::OstraLibrary() = default;

HMODULE OstraLibrary::Load(int& error, const wchar_t* folder) {
  std::lock_guard lock(init_mutex_);
  return LoadLocked(error, folder);
}

HMODULE OstraLibrary::LoadLocked(int& error, const wchar_t* folder) {
  error = kOstraOk;
  // Once loaded, the module is reused and folder is no longer looked at, not even for null.
  if (module_) return module_;
  if (!folder) {
    error = kOstraNoFolder;
    return nullptr;
  }
  wchar_t path[MAX_PATH * 4] = {};
  if (*folder) {
    ::lstrcpynW(path, folder, 1024);
  } else {
    if (::GetModuleFileNameW(nullptr, path, 1024) == 0) {
      error = kOstraNoProgramPath;
      return nullptr;
    }
    // Cuts the program's name off its path, so that C:\App\x.exe leaves C:\App for the library's
    // name to be appended to.
    wchar_t* last = ::StrRChrW(path, nullptr, L'\\');
    if (!last) {
      error = kOstraNoBackslash;
      return nullptr;
    }
    *last = L'\0';
  }
  ::PathAppendW(path, L"ostra.dll");
  // Checked first so that an absent file and one that fails to load give different codes, 3 and 4.
  if (!::PathFileExistsW(path)) {
    error = kOstraMissing;
    return nullptr;
  }
  module_ = ::LoadLibraryW(path);
  if (!module_) error = kOstraLoadFailed;
  return module_;
}

int OstraLibrary::InitWithKey(const std::string& app_key,
                              const std::map<std::string, std::string>& params, bool flag,
                              const wchar_t* folder) {
  std::lock_guard lock(init_mutex_);
  if (initialised_) return kOstraOk;
  int error = kOstraOk;
  // Load would lock init_mutex_ a second time and hang, hence the variant for callers that already
  // hold it.
  LoadLocked(error, folder);
  if (error != kOstraOk) return error;
  auto start = FindExport<StartFn>(module_, "a1");
  if (!start) return kOstraNoStartExport;
  const std::string param_text = BuildOstraParamText(params);
  if (start(app_key.c_str(), nullptr, "", param_text.c_str(), "", flag) != 0)
    return kOstraStartFailed;
  // Set only after a successful start, so a failed one can be tried again. From then on the early
  // return above keeps app_key_ from changing, which lets ReadIdRecord read it without
  // init_mutex_.
  app_key_ = app_key;
  initialised_ = true;
  return kOstraOk;
}

const char* OstraLibrary::ReadIdRecord() {
  std::lock_guard lock(record_mutex_);
  bool initialised = false;
  HMODULE module = nullptr;
  {
    std::lock_guard init_lock(init_mutex_);
    initialised = initialised_;
    module = module_;
  }
  // The library is asked only while the record is empty. It fills a local buffer first, so a
  // failed read leaves record_ empty and the next call tries again.
  if (initialised && record_[0] == '\0' && module) {
    if (auto read = FindExport<ReadFn>(module, "b")) {
      char buffer[kOstraRecordSize] = {};
      if (read(app_key_.c_str(), buffer, static_cast<int>(kOstraRecordSize)) == 0)
        std::memcpy(record_.data(), buffer, kOstraRecordSize);
    }
  }
  return record_.data();
}
