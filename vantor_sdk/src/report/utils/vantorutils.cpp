/*
 * Converts text between UTF-8 and UTF-16, checks and repairs it, and supplies ids and times.
 * IsValidUtf8 is the common gate: Utf8String throws on text that fails it, while MakeValidUtf8
 * tries a repair and then falls back to a fixed text. NextLogId counts upward through the INI
 * cache, whereas NewLogId needs no stored state.
 */
#include "report/utils/vantorutils.h"

#include "report/utils/ini_store.h"

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <stdexcept>

Utf8String& Utf8String::operator=(const std::string& text) {
  // Checked before anything is assigned, so a throw leaves the old text and count in place.
  if (!utils::IsValidUtf8(text)) throw std::invalid_argument("Invalid UTF-8 string\n");
  text_ = text;
  code_points_ = 0;
  // Steps from lead byte to lead byte, relying on the check above for complete sequences. For the
  // bytes 61 C3 A9, i goes 0, 1, 3 and the count is 2.
  for (size_t i = 0; i < text_.size(); ++code_points_) {
    const unsigned char lead = static_cast<unsigned char>(text_[i]);
    if ((lead & 0xF8) == 0xF0) i += 4;
    else if ((lead & 0xF0) == 0xE0) i += 3;
    else if ((lead & 0xE0) == 0xC0) i += 2;
    else i += 1;
  }
  return *this;
}

namespace utils {

std::wstring WideFromUtf8(const char* text, int length) {
  if (!text || length == 0) return {};
  int needed = ::MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, length, wide.data(), needed);
  // With a negative length Windows counts the terminator too: "ab" needs 3 characters, and
  // dropping the last leaves 2. With an explicit length no zero is added, so nothing is removed.
  if (length < 0 && !wide.empty()) wide.pop_back();  // the terminating zero
  return wide;
}

std::string Utf8FromWide(const wchar_t* text, int length) {
  if (!text || length == 0) return {};
  int needed = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string narrow(static_cast<size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), needed, nullptr, nullptr);
  if (length < 0 && !narrow.empty()) narrow.pop_back();
  return narrow;
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  auto cont = [&](size_t i, unsigned char lo, unsigned char hi) {
    // The bounds test comes first, so a sequence cut off at the end of the text fails without
    // reading past it.
    return i < n && p[i] >= lo && p[i] <= hi;
  };
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c <= 0x7F) {
      i += 1;
    } else if (c >= 0xC0 && c <= 0xDF) {
      if (!cont(i + 1, 0x80, 0xBF)) return false;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F would
      // encode a UTF-16 surrogate, so both are refused.
      const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      if (!cont(i + 1, lo, hi) || !cont(i + 2, 0x80, 0xBF)) return false;
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      // F0 needs at least 90 to avoid overlong forms, and F4 stops at 8F because code points end
      // at U+10FFFF.
      const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
      if (!cont(i + 1, lo, hi) || !cont(i + 2, 0x80, 0xBF) || !cont(i + 3, 0x80, 0xBF))
        return false;
      i += 4;
    } else {
      // Reached by a stray continuation byte, 80 to BF, and by F5 to FF.
      return false;
    }
  }
  return true;
}

std::string MakeValidUtf8(const std::string& text) {
  if (text.empty() || IsValidUtf8(text)) return text;
  std::wstring wide;
  const int length = static_cast<int>(text.size());
  // Text that fails the check is reread in the system's ANSI code page. Under Windows-1252 a lone
  // E9 becomes "é" and is returned as C3 A9.
  if (int needed = ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0); needed > 0) {
    wide.resize(static_cast<size_t>(needed));
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), needed);
  }
  std::string repaired = Utf8FromWide(wide);
  if (!repaired.empty() && IsValidUtf8(repaired)) return repaired;
  return "Invalid UTF-8 String";
}

void MergeParams(StringMap& target, const StringMap& source, bool repair) {
  // Source values replace target values under the same key. Repair applies to values only; keys
  // are copied as they are.
  for (const auto& [key, value] : source) target[key] = repair ? MakeValidUtf8(value) : value;
}

std::wstring GetProcessFileName() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (path[0] == L'\0') return {};
  // The result points into the local buffer, and the conversion to std::wstring copies it before
  // the buffer goes away.
  return ::PathFindFileNameW(path);
}

std::wstring NextLogId() {
  IniStore& store = IniStore::Instance();
  const std::wstring& file = GetCounterIniPath();
  const std::wstring section = GetProcessFileName();
  const std::wstring current = store.Get(file, section, L"logid", L"0");
  // A stored "41" gives 42. A missing entry reads as "0" and text that is not a number parses as
  // 0, so both give 1.
  const long long next = std::wcstoll(current.c_str(), nullptr, 10) + 1;
  wchar_t text[32];
  std::swprintf(text, 32, L"%lld", next);
  store.Set(file, section, L"logid", text);
  // Written out on every call, so the count carries on after a restart.
  store.Flush();
  return text;
}

std::wstring ReadStoredTimestamp() {
  return IniStore::Instance().Get(GetTimestampIniPath(), L"seq_time", L"timestamp", L"0");
}

LocalTime LocalTimeNow() {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  const uint64_t since_1601 = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // Shifts the start from 1601, used by FILETIME, to 1970, used by time_t.
  const uint64_t since_1970 = since_1601 - 116444736000000000ULL;  // 100-ns units
  const time_t seconds = static_cast<time_t>(since_1970 / 10000000ULL);
  std::tm tm{};
  localtime_s(&tm, &seconds);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  // For 12,345,678 units the seconds above are 1, and here 1234 modulo 1000 leaves 234
  // milliseconds.
  t.millisecond = static_cast<int>((since_1970 / 10000ULL) % 1000ULL);
  return t;
}

void FormatSdkLogTime(std::ostream& out, const LocalTime& t) {
  char text[40];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d:%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  out << text;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string NewLogId() {
  GUID guid;
  // An empty id tells the caller that no GUID could be made. Otherwise the id has 36 characters,
  // in upper case and without braces.
  if (FAILED(::CoCreateGuid(&guid))) return {};
  char text[40];
  std::snprintf(text, sizeof(text), "%08lX-%04hX-%04hX-%02X%02X-%02X%02X%02X%02X%02X%02X",
                guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

}  // namespace utils
