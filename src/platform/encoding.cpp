/*
 * Converts between UTF-8, UTF-16 and the ANSI code page, and writes percent-encoded and GUID
 * texts. Each conversion calls Windows twice, first for the length and then for the text. A
 * failure gives an empty string, which a caller cannot tell from empty input.
 */
#include "platform/encoding.h"

#include <windows.h>
#include <objbase.h>

#include <fmt/format.h>

#include <climits>

namespace {

std::string WideToCodePage(std::wstring_view text, UINT code_page) {
  // The Windows call takes its length as an int and rejects 0. With the length given, zeros inside
  // the text are converted too and no terminator is added.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int needed =
      ::WideCharToMultiByte(code_page, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string result(static_cast<size_t>(needed), '\0');
  const int written = ::WideCharToMultiByte(code_page, 0, text.data(), length, result.data(),
                                            needed, nullptr, nullptr);
  return written == needed ? result : std::string();
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring result(static_cast<size_t>(needed), L'\0');
  const int written = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.data(), needed);
  return written == needed ? result : std::wstring();
}

std::string WideToUtf8(std::wstring_view text) { return WideToCodePage(text, CP_UTF8); }

// Characters that the ANSI code page lacks are replaced, so converting back may give another text.
std::string WideToAnsi(std::wstring_view text) { return WideToCodePage(text, CP_ACP); }

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // char may be signed, and a negative value shifted right would be no index into kHex. As
    // unsigned, byte C3 gives 12 and 3, so C3 A9 becomes %C3%A9.
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string NewGuidString() {
  GUID g{};
  // On failure the text keeps its form, with 0 for every digit.
  if (FAILED(::CoCreateGuid(&g))) g = GUID{};
  return fmt::format("{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}",
                     g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                     g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}
