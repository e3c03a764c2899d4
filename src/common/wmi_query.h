#pragma once
// One property of the first object a WQL query in ROOT\CIMV2 finds.
#include <optional>
#include <string>

// Initialises COM on the calling thread as a single-threaded apartment and
// leaves it so; a thread already in another apartment gets no value.
std::optional<std::wstring> WmiQueryFirstString(const std::wstring& query,
                                                const std::wstring& property);
