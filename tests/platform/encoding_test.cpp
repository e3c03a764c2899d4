/*
 * Pins the text conversions at their edges: input that is not valid text becomes U+FFFD, an
 * embedded null survives, and whatever is not a letter, digit or one of - . _ ~ is percent-encoded
 * byte by byte.
 */
#include "platform/encoding.h"

#include <gtest/gtest.h>

#include <regex>

TEST(Encoding, Utf8ToWide) {
  EXPECT_EQ(Utf8ToWide("\xE5\xAE\x89\xE8\xA3\x85\xE5\xAE\x8C\xE6\x88\x90"), L"\u5B89\u88C5\u5B8C\u6210");
  EXPECT_EQ(Utf8ToWide("\xFF"), std::wstring(1, L'\uFFFD'));
  // The lengths are given because a plain literal would end at the null and leave only "a" to
  // compare.
  EXPECT_EQ(Utf8ToWide(std::string_view("a\0b", 3)), std::wstring(L"a\0b", 3));
  EXPECT_EQ(Utf8ToWide(""), L"");
}

TEST(Encoding, WideToUtf8) {
  EXPECT_EQ(WideToUtf8(L""), "");
  EXPECT_EQ(WideToUtf8(L"\u00FC\u4E2D"), "\xC3\xBC\xE4\xB8\xAD");
  EXPECT_EQ(WideToUtf8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
  // F0 9F 98 80 is U+1F600, beyond 16 bits, so on Windows it crosses as the surrogate pair D83D
  // DE00.
  EXPECT_EQ(WideToUtf8(Utf8ToWide("round trip \xF0\x9F\x98\x80")), "round trip \xF0\x9F\x98\x80");
}

TEST(Encoding, WideToAnsiKeepsAscii) { EXPECT_EQ(WideToAnsi(L"C:\\Temp"), "C:\\Temp"); }

TEST(Encoding, UrlEncode) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a b&c=\xC3\xBC", "a%20b%26c%3D%C3%BC"},
      {"A-Z.a_z~09", "A-Z.a_z~09"},
      {"/?#+", "%2F%3F%23%2B"},
      {std::string("\0\xFF", 2), "%00%FF"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UrlEncode(in), out) << in;
}

TEST(Encoding, NewGuidStringLayout) {
  const std::string a = NewGuidString();
  const std::string b = NewGuidString();
  const std::regex layout("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  EXPECT_TRUE(std::regex_match(a, layout)) << a;
  EXPECT_TRUE(std::regex_match(b, layout)) << b;
  EXPECT_NE(a, b);
}
