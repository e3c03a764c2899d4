/*
 * Converts UTF-8 paths to UTF-16 for each Windows or filesystem call, and prepares target files on
 * disk. create_fixed_size_file builds on the other helpers: it takes the parent folder, creates it
 * if needed, then sizes the file. Failures come back as an empty string, nullptr or false, without
 * an error code.
 */
#include "download/file_util.h"

#include <windows.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace rangedl {

std::wstring utf8_to_unicode(const std::string& text) {
  if (text.empty()) return {};
  // The explicit length means n counts no terminator: the two bytes C3 A9 give n = 1. The first
  // call only measures, the second fills.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string unicode_to_utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

FILE* open_file(const std::string& path, const std::string& mode) {
  if (path.empty() || mode.empty()) return nullptr;
  FILE* file = nullptr;
  if (_wfopen_s(&file, utf8_to_unicode(path).c_str(), utf8_to_unicode(mode).c_str()) != 0) return nullptr;
  return file;
}

// Only backslashes separate here, so a path with forward slashes must go through
// normalize_target_path first.
std::string parent_dir(const std::string& path) {
  const auto pos = path.rfind('\\');
  if (pos == std::string::npos) return {};
  return path.substr(0, pos);
}

bool create_directories(const std::string& path) {
  if (path.empty()) return true;
  std::error_code ec;
  const std::filesystem::path folder(utf8_to_unicode(path));
  std::filesystem::create_directories(folder, ec);
  // The answer comes from this check because create_directories also returns false for a folder
  // that already exists.
  return std::filesystem::is_directory(folder, ec);
}

bool create_fixed_size_file(const std::string& path, int64_t size) {
  const std::string dir = parent_dir(path);
  if (!dir.empty() && !create_directories(dir)) return false;
  HANDLE handle = ::CreateFileW(utf8_to_unicode(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    LARGE_INTEGER distance;
    distance.QuadPart = size;
    // SetEndOfFile cuts or extends the file at the current pointer, so the pointer has to move
    // first.
    const bool sized = ::SetFilePointerEx(handle, distance, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
    ::CloseHandle(handle);
    if (sized) return true;
  }
  FILE* file = open_file(path, "wb+");
  if (!file) return false;
  bool ok = false;
  // An empty file needs its own branch, since size - 1 would be a seek to -1. Otherwise one byte
  // at the last offset stretches the file: for size 10, a zero at offset 9.
  if (size == 0) {
    ok = std::fflush(file) == 0;
  } else if (_fseeki64(file, size - 1, SEEK_SET) == 0) {
    const char zero = 0;
    std::fwrite(&zero, 1, 1, file);
    std::fflush(file);
    ok = _fseeki64(file, 0, SEEK_END) == 0 && _ftelli64(file) == size;
  }
  std::fclose(file);
  return ok;
}

std::string normalize_target_path(const std::string& path) {
  std::string backslashed = path;
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  const auto pos = backslashed.rfind('\\');
  const std::string name = pos == std::string::npos ? backslashed : backslashed.substr(pos + 1);
  // Backslashes are already split off, so this mainly catches the other characters; a
  // drive-relative "C:a.bin" fails on its colon.
  if (name.empty() || name.find_first_of("\"*/:<>?\\|") != std::string::npos) return {};
  const std::wstring wide = utf8_to_unicode(backslashed);
  if (wide.empty()) return {};
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::vector<wchar_t> full(needed + 1, L'\0');
  const DWORD written = ::GetFullPathNameW(wide.c_str(), needed + 1, full.data(), nullptr);
  // The measuring call counts the terminator and the filling call does not: "C:\a.bin" gives
  // needed 9 and written 8. A larger result means the path no longer fits what was measured.
  if (written == 0 || written > needed) return {};
  return unicode_to_utf8(std::wstring(full.data(), written));
}

}  // namespace rangedl
