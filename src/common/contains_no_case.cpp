/*
 * Tests for a substring by lowering copies of both strings and searching one in the other.
 * Characters outside A to Z are compared as they are, and an empty part is found in any text.
 */
#include "common/contains_no_case.h"

#include <string>

namespace {

template <typename Char>
std::basic_string<Char> LowerAscii(std::basic_string_view<Char> text) {
  std::basic_string<Char> lowered(text);
  for (Char& c : lowered) {
    // Compares against a fixed range because tolower would follow the locale.
    if (c >= Char('A') && c <= Char('Z')) c = static_cast<Char>(c - Char('A') + Char('a'));
  }
  return lowered;
}

template <typename Char>
bool ContainsLowered(std::basic_string_view<Char> text, std::basic_string_view<Char> part) {
  return LowerAscii(text).find(LowerAscii(part)) != std::basic_string<Char>::npos;
}

}  // namespace

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return ContainsLowered(text, part);
}

bool ContainsNoCase(std::wstring_view text, std::wstring_view part) {
  return ContainsLowered(text, part);
}
