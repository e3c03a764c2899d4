// The floor that extracting many small files is measured against: the same
// folders and files made by a bare loop of create, write and close.
//   bare_write <listing> <folder>
// Each line of the listing is "D <path>" (a folder) or "F <size> <path>" (a
// file of that many bytes), paths relative with "\" separators, parents
// listed before what they hold. Prints "seconds=<s>", the loop alone.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

struct Entry {
  bool folder = false;
  DWORD size = 0;
  std::wstring path;
};

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_write <listing> <folder>\n");
    return 2;
  }
  std::ifstream listing(argv[1]);
  std::wstring root = argv[2];
  if (!root.empty() && root.back() != L'\\') root += L'\\';
  std::vector<Entry> entries;
  DWORD largest = 0;
  for (std::string line; std::getline(listing, line);) {
    std::istringstream fields(line);
    std::string kind;
    Entry entry;
    fields >> kind;
    entry.folder = kind == "D";
    if (!entry.folder) fields >> entry.size;
    fields.get();
    std::string path;
    std::getline(fields, path);
    entry.path = root + Widen(path);
    if (entry.size > largest) largest = entry.size;
    entries.push_back(std::move(entry));
  }
  const std::vector<char> bytes(largest, 'x');

  const auto start = std::chrono::steady_clock::now();
  for (const Entry& entry : entries) {
    if (entry.folder) {
      if (!::CreateDirectoryW(entry.path.c_str(), nullptr)) return 1;
      continue;
    }
    const HANDLE file = ::CreateFileW(entry.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, bytes.data(), entry.size, &written, nullptr);
    ::CloseHandle(file);
    if (!ok || written != entry.size) return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seconds=%.3f\n", seconds);
  return 0;
}
