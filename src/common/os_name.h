#pragma once
// A readable name of the running Windows, such as "Microsoft Windows 10 64位 22H2".
#include <cstdint>
#include <string>

std::wstring GetOsName();

// The same from its parts: version numbers, the processor architecture of
// GetNativeSystemInfo and the registry's display version and release id.
std::wstring FormatOsName(uint32_t major, uint32_t minor, uint32_t build, uint16_t architecture,
                          const std::wstring& display_version, const std::wstring& release_id);
