#pragma once
// What another program of the user can put where an elevated installer
// looks for code: the planted library (tests/bin/planted/planted_library.dll)
// leaves "<its path>.loaded" when anything loads it, the planted program
// (planted_program.exe) "<its path>.ran" when anything runs it. Test programs
// that use them depend on the targets planted_library and planted_program.
#include <windows.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace testsupport {

inline std::filesystem::path PlantedFixture(const wchar_t* file) {
  return ProgramDir() / L"planted" / file;
}

// Copies the planted library (a .dll name) or program (a .exe name) into
// `folder` under `name`; returns the copy's path.
inline std::filesystem::path Plant(const std::filesystem::path& folder, const std::wstring& name) {
  const bool program = name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0;
  const std::filesystem::path target = folder / name;
  std::filesystem::create_directories(folder);
  std::error_code ec;
  std::filesystem::remove(target, ec);
  std::filesystem::copy_file(
      PlantedFixture(program ? L"planted_program.exe" : L"planted_library.dll"), target);
  return target;
}

// Whether something loaded (a library) or ran (a program) the planted copy.
inline bool PlantedWasUsed(const std::filesystem::path& planted) {
  std::error_code ec;
  return std::filesystem::exists(planted.wstring() + L".loaded", ec) ||
         std::filesystem::exists(planted.wstring() + L".ran", ec);
}

// A folder of planted libraries on this process's library search path
// (SetDllDirectoryW): like the program's own folder, it is searched before
// the system folder. Removed from the path when the guard ends.
class PlantedSearchFolder {
 public:
  PlantedSearchFolder() { ::SetDllDirectoryW(dir_.path().c_str()); }
  ~PlantedSearchFolder() { ::SetDllDirectoryW(nullptr); }
  PlantedSearchFolder(const PlantedSearchFolder&) = delete;
  PlantedSearchFolder& operator=(const PlantedSearchFolder&) = delete;
  std::filesystem::path Plant(const std::wstring& name) { return testsupport::Plant(dir_.path(), name); }
  bool Loaded(const std::wstring& name) const { return PlantedWasUsed(dir_ / name); }

 private:
  TempDir dir_;
};

}  // namespace testsupport
