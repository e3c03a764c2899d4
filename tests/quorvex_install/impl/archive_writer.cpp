// Tries, from a process of its own, what an ordinary user would do to an
// archive the installer is about to unpack:
//   archive_writer <path>
// Exit code: bit 0 when it could open the file for writing, bit 1 when it
// could rename it away (it is then put back); 0 when both were refused;
// 100 on a bad command line.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 100;
  const std::wstring path = argv[1];
  int result = 0;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    result |= 1;
    ::CloseHandle(file);
  }
  const std::wstring moved = path + L".moved";
  if (::MoveFileExW(path.c_str(), moved.c_str(), 0)) {
    result |= 2;
    ::MoveFileExW(moved.c_str(), path.c_str(), 0);
  }
  return result;
}
