#pragma once
// Option texts for the programs the installer starts: every option is written
// as two dashes, the name, a blank, the value in double quotes and a blank.
#include <map>
#include <string>

std::wstring QuoteArgument(const std::string& value);
std::wstring QuoteArgumentW(const std::wstring& value);

// Options come out in the map's (byte-wise ascending) order of names.
std::wstring BuildCommandLine(const std::map<std::string, std::string>& options);
std::wstring BuildCommandLineW(const std::map<std::wstring, std::wstring>& options);

// Replaces every occurrence of `search` (never empty); text that a replacement
// inserted is not searched again. An empty replacement removes.
std::string ReplaceAll(const std::string& text, const char* search, const char* replacement);
std::wstring ReplaceAllW(const std::wstring& text, const wchar_t* search,
                         const wchar_t* replacement);
