// Plays the newer installer that self update starts: it records the command
// line it was given in "<its own path>.cmdline" and exits.
#include <windows.h>

#include <fstream>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring target = std::wstring(path) + L".cmdline";
  const std::wstring partial = target + L".tmp";
  {
    std::wofstream out(partial.c_str());
    out << GetCommandLineW();
  }
  MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
  return 0;
}
