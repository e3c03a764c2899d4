#pragma once
// Small helpers of the analytics SDK: UTF-8 and UTF-16 conversion, the UTF-8
// repair of caller values, local time, and the values that event preparation
// reads from the process and the INI files.
#include "report/sdk_state.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

// A text that is known to be valid UTF-8, with its number of code points.
class Utf8String {
 public:
  Utf8String() = default;
  // Throws std::invalid_argument("Invalid UTF-8 string\n") and keeps the old text.
  Utf8String& operator=(const std::string& text);
  const std::string& str() const { return text_; }
  size_t code_points() const { return code_points_; }

 private:
  std::string text_;
  size_t code_points_ = 0;
};

namespace utils {

// MultiByteToWideChar and WideCharToMultiByte with code page 65001; a length
// of -1 reads up to the terminating zero.
std::wstring WideFromUtf8(const char* text, int length = -1);
std::string Utf8FromWide(const wchar_t* text, int length = -1);
inline std::wstring WideFromUtf8(const std::string& text) {
  return WideFromUtf8(text.data(), static_cast<int>(text.size()));
}
inline std::string Utf8FromWide(const std::wstring& text) {
  return Utf8FromWide(text.data(), static_cast<int>(text.size()));
}

bool IsValidUtf8(std::string_view text);
// Valid text as it is; otherwise the bytes read in the ANSI code page, or
// "Invalid UTF-8 String" when even that gives nothing usable.
std::string MakeValidUtf8(const std::string& text);
void MergeParams(StringMap& target, const StringMap& source, bool repair);

// The persistent event counter, raised by one and written back.
std::wstring NextLogId();
std::wstring ReadStoredTimestamp();
// File name of the running executable ("installer.exe").
std::wstring GetProcessFileName();

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime LocalTimeNow();
// "YYYY-MM-DD hh:mm:ss:mmm"
void FormatSdkLogTime(std::ostream& out, const LocalTime& time);

// Milliseconds since 1970-01-01 UTC.
int64_t NowMs();
// A new upper-case GUID without braces; empty when none can be made.
std::string NewLogId();

}  // namespace utils
