// A shell-extension stand-in: when a program registers it, it writes
// "<its own path>.registered" with the registering program's path and
// command line, one per line, so a test sees who registered it and how.
#include <windows.h>

#include <string>

namespace {

HMODULE g_self = nullptr;

void Append(std::wstring& text, const wchar_t* line) {
  text += line;
  text += L"\n";
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  wchar_t self[MAX_PATH] = {};
  wchar_t host[MAX_PATH] = {};
  ::GetModuleFileNameW(g_self, self, MAX_PATH);
  ::GetModuleFileNameW(nullptr, host, MAX_PATH);
  std::wstring text;
  Append(text, host);
  Append(text, ::GetCommandLineW());
  const std::wstring out = std::wstring(self) + L".registered";
  HANDLE file = ::CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return E_FAIL;
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
  DWORD written = 0;
  ::WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  ::CloseHandle(file);
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() { return S_OK; }
