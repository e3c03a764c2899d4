// Test stand-in of the client's assistant program "QuorvexAssistant.exe": on
// "--check-opengl-process" it writes the OpenGL values it was told to (the
// environment QV_ASSISTANT_VENDOR, _RENDERER, _VERSION, _MAJOR, _MINOR) into
// the user hive's graphics cache, appends its command line to
// QV_ASSISTANT_LOG and exits with QV_ASSISTANT_EXIT (default 1000).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr wchar_t kKey[] =
    L"SOFTWARE\\Morvath\\Quorvex\\Env\\GraphicInfo\\QuorvexAssistant.exe";

std::wstring Env(const wchar_t* name) {
  wchar_t buffer[1024] = {};
  const DWORD length = ::GetEnvironmentVariableW(name, buffer, 1024);
  return length > 0 && length < 1024 ? std::wstring(buffer, length) : std::wstring();
}

void WriteText(HKEY key, const wchar_t* name, const wchar_t* variable) {
  const std::wstring value = Env(variable);
  if (value.empty()) return;
  ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void WriteNumber(HKEY key, const wchar_t* name, const wchar_t* variable) {
  const std::wstring value = Env(variable);
  if (value.empty()) return;
  const unsigned long long number = std::wcstoull(value.c_str(), nullptr, 10);
  ::RegSetValueExW(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof(number));
}

}  // namespace

int main() {
  const std::wstring log = Env(L"QV_ASSISTANT_LOG");
  if (!log.empty()) {
    if (FILE* file = _wfopen(log.c_str(), L"ab")) {
      std::fprintf(file, "%ls\n", ::GetCommandLineW());
      std::fclose(file);
    }
  }
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY,
                        nullptr, &key, nullptr) == ERROR_SUCCESS) {
    WriteText(key, L"OpenglVendor", L"QV_ASSISTANT_VENDOR");
    WriteText(key, L"OpenglRenderer", L"QV_ASSISTANT_RENDERER");
    WriteText(key, L"OpenglVersion", L"QV_ASSISTANT_VERSION");
    WriteNumber(key, L"OpenglMajorVersion", L"QV_ASSISTANT_MAJOR");
    WriteNumber(key, L"OpenglMinorVersion", L"QV_ASSISTANT_MINOR");
    ::RegCloseKey(key);
  }
  const std::wstring code = Env(L"QV_ASSISTANT_EXIT");
  return code.empty() ? 1000 : std::wcstol(code.c_str(), nullptr, 10);
}
