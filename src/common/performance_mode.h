#pragma once
// The client's performance setting as the diagnosis report shows it.
#include <cstdint>
#include <optional>
#include <string>

std::wstring GetPerformanceModeText();
// 0 "高", 1 "中", 2 "低", 3 "自定义"; anything else (or nothing) the empty text.
std::wstring PerformanceModeText(std::optional<uint64_t> mode);
