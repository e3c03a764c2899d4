// Stand-in for a component's "Setup.exe": records its arguments beside
// itself, takes as long as "wait_ms.txt" beside it says (no time when there
// is none) and ends with the code that "exit_code.txt" beside it names (0 when
// there is none). A windowless GUI program, as a real setup is: a console
// program started by the installer would open a console window that takes
// the foreground from whatever else runs on the test display.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self);
  folder = folder.substr(0, folder.find_last_of(L'\\'));
  // Everything after the program name as the system passed it.
  std::wstring line = ::GetCommandLineW();
  size_t start = 0;
  if (!line.empty() && line[0] == L'"') {
    start = line.find(L'"', 1);
    start = start == std::wstring::npos ? line.size() : start + 1;
  } else {
    start = line.find(L' ');
    if (start == std::wstring::npos) start = line.size();
  }
  if (start < line.size() && line[start] == L' ') ++start;
  const std::wstring args = line.substr(start);
  int size = ::WideCharToMultiByte(CP_UTF8, 0, args.c_str(), static_cast<int>(args.size()),
                                   nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, args.c_str(), static_cast<int>(args.size()), utf8.data(),
                        size, nullptr, nullptr);
  std::ofstream(std::filesystem::path(folder + L"\\setup_args.txt"), std::ios::binary | std::ios::app) << utf8 << "\n";
  DWORD wait_ms = 0;
  std::ifstream wait_file(std::filesystem::path(folder + L"\\wait_ms.txt"));
  if (wait_file) wait_file >> wait_ms;
  ::Sleep(wait_ms);
  int code = 0;
  std::ifstream exit_file(std::filesystem::path(folder + L"\\exit_code.txt"));
  if (exit_file) exit_file >> code;
  return code;
}
