#pragma once
// Text at the Windows border: UTF-8 inside, UTF-16 at system calls.
#include <string>
#include <string_view>

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
std::string WideToAnsi(std::wstring_view text);

// Percent-encodes every byte outside RFC 3986's unreserved set; blank is "%20".
std::string UrlEncode(std::string_view text);

// A new GUID as "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (upper case, no braces).
std::string NewGuidString();
