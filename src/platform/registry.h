#pragma once
// Product values in the registry. Numbers are always REG_QWORD, readers take
// a default, writers answer bool; every access uses the 64-bit view. Any
// predefined root may be passed (HKLM, HKCU, HKCR, ...).
#include <windows.h>

#include <cstdint>
#include <string>

std::wstring RegReadString(HKEY root, const std::wstring& key, const std::wstring& name,
                           const std::wstring& default_value);
int64_t RegReadQword(HKEY root, const std::wstring& key, const std::wstring& name,
                     int64_t default_value);
bool RegWriteString(HKEY root, const std::wstring& key, const std::wstring& name,
                    const std::wstring& value);
bool RegWriteQword(HKEY root, const std::wstring& key, const std::wstring& name, int64_t value);
bool RegQwordExistsHklm(const std::wstring& key, const std::wstring& name);
// Deletes one value; true also when it (or its key) did not exist.
bool RegDeleteValueOf(HKEY root, const std::wstring& key, const std::wstring& name);
// Deletes the key with everything below it; true also when it did not exist.
bool RegDeleteTreeRecursive(HKEY root, const std::wstring& key);
