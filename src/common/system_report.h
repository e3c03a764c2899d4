#pragma once
// The name/value system report of the diagnosis log.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using SystemReport = std::vector<std::pair<std::wstring, std::wstring>>;

SystemReport CollectSystemReport();

// "<available>GB（可用）/ <total>GB（总内存）": available rounded down and
// total rounded up to whole GiB; empty when the total is 0.
std::wstring FormatMemoryText(uint64_t available_bytes, uint64_t total_bytes);
