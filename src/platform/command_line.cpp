/*
 * Turns option maps into one command-line text, through templates that serve narrow and wide
 * strings alike. Names are written as they are; values are escaped and quoted. The narrow versions
 * escape in UTF-8 and convert afterwards. Name and value each end in a blank, so pieces are
 * appended without a separator.
 */
#include "platform/command_line.h"

#include "platform/encoding.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace {

template <typename Char>
std::basic_string<Char> ReplaceAllImpl(const std::basic_string<Char>& text, const Char* search,
                                       const Char* replacement) {
  std::basic_string<Char> result = text;
  const std::basic_string<Char> from(search);
  const std::basic_string<Char> to(replacement);
  // An empty search text matches at every position, so the loop below would never end.
  if (from.empty()) return result;
  size_t pos = result.find(from);
  while (pos != std::basic_string<Char>::npos) {
    result.replace(pos, from.size(), to);
    // Going on behind the inserted text is what ends the loop when a backslash becomes two: in a\b
    // the match is at 1 and the search goes on at 3.
    pos = result.find(from, pos + to.size());
  }
  return result;
}

// Backslashes are doubled before quotes are escaped, so a backslash that was
// already in the value stays doubled even where no quote follows it; the
// programs we start read their options that way.
template <typename Char>
std::basic_string<Char> QuoteImpl(const std::basic_string<Char>& value) {
  const Char quote[] = {Char('"'), Char(0)};
  const Char slash[] = {Char('\\'), Char(0)};
  const Char slash2[] = {Char('\\'), Char('\\'), Char(0)};
  const Char escaped_quote[] = {Char('\\'), Char('"'), Char(0)};
  std::basic_string<Char> result;
  if (value.empty()) {
    result = {Char('"'), Char('"'), Char(' ')};
    return result;
  }
  std::basic_string<Char> body = ReplaceAllImpl(value, slash, slash2);
  // Escaping quotes first would get the added backslash doubled too: a"b must become a\"b, not
  // a\\"b, where the quote would close the value.
  body = ReplaceAllImpl(body, quote, escaped_quote);
  result.reserve(body.size() + 3);
  result += Char('"');
  result += body;
  result += Char('"');
  result += Char(' ');
  return result;
}

}  // namespace

std::wstring QuoteArgument(const std::string& value) { return Utf8ToWide(QuoteImpl(value)); }

std::wstring QuoteArgumentW(const std::wstring& value) { return QuoteImpl(value); }

std::wstring BuildCommandLine(const std::map<std::string, std::string>& options) {
  std::wstring result;
  // The options a = 1 and b = empty give --a "1" --b "" and a blank at the end.
  for (const auto& [name, value] : options) {
    result += fmt::format(L"--{} ", Utf8ToWide(name));
    result += QuoteArgument(value);
  }
  return result;
}

std::wstring BuildCommandLineW(const std::map<std::wstring, std::wstring>& options) {
  std::wstring result;
  for (const auto& [name, value] : options) {
    result += fmt::format(L"--{} ", name);
    result += QuoteArgumentW(value);
  }
  return result;
}

std::string ReplaceAll(const std::string& text, const char* search, const char* replacement) {
  return ReplaceAllImpl(text, search, replacement);
}

std::wstring ReplaceAllW(const std::wstring& text, const wchar_t* search,
                         const wchar_t* replacement) {
  return ReplaceAllImpl(text, search, replacement);
}
