#pragma once
// Substring tests that ignore the case of the ASCII letters only, so that
// vendor and product names compare the same whatever the locale.
#include <string_view>

bool ContainsNoCase(std::string_view text, std::string_view part);
bool ContainsNoCase(std::wstring_view text, std::wstring_view part);
