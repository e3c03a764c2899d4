#pragma once
// The engine's small file helpers: UTF-8 paths at the edge, UTF-16 at the
// Windows calls.
#include <cstdint>
#include <cstdio>
#include <string>

namespace rangedl {

// _wfopen_s with both texts converted; nullptr when either is empty or it fails.
FILE* open_file(const std::string& path, const std::string& mode);
// The text before the last backslash; "" when there is none.
std::string parent_dir(const std::string& path);
// Creates the folder and its missing parents; true when it exists afterwards.
bool create_directories(const std::string& path);
// Creates (or resizes) the file to exactly `size` bytes, keeping existing
// content up to that size; creates missing folders first.
bool create_fixed_size_file(const std::string& path, int64_t size);

std::wstring utf8_to_unicode(const std::string& text);
std::string unicode_to_utf8(const std::wstring& text);

// The absolute, backslashed form of a target path, or "" when the file name
// is empty or holds a character Windows refuses.
std::string normalize_target_path(const std::string& path);

}  // namespace rangedl
