// Test stand-in of the maker's device-identifier library "ostra.dll".
// Environment of the calling process:
//   OSTRA_STANDIN_LOG       file that gets one line per call of "a1" and "b"
//   OSTRA_STANDIN_A1_FAILS  number of first "a1" calls that fail (answer 1)
//   OSTRA_STANDIN_DELAY_MS  "b" answers an empty record until this long after "a1"
//   OSTRA_STANDIN_B_RESULT  answer of "b" (default 0)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

ULONGLONG g_started_at = 0;
int g_a1_calls = 0;

std::string Env(const char* name) {
  char buffer[1024] = {};
  const DWORD length = ::GetEnvironmentVariableA(name, buffer, sizeof(buffer));
  return length > 0 && length < sizeof(buffer) ? std::string(buffer, length) : std::string();
}

int EnvNumber(const char* name, int fallback) {
  const std::string text = Env(name);
  return text.empty() ? fallback : std::atoi(text.c_str());
}

void LogLine(const std::string& line) {
  const std::string path = Env("OSTRA_STANDIN_LOG");
  if (path.empty()) return;
  if (FILE* file = std::fopen(path.c_str(), "ab")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

}  // namespace

extern "C" __declspec(dllexport) int a1(const char* app_key, void* zero, const char* empty1,
                                        const char* params, const char* empty2, bool flag) {
  ++g_a1_calls;
  LogLine(std::string("a1|") + app_key + "|" + (zero ? "ptr" : "null") + "|" + empty1 + "|" +
          params + "|" + empty2 + "|" + (flag ? "true" : "false"));
  if (g_a1_calls <= EnvNumber("OSTRA_STANDIN_A1_FAILS", 0)) return 1;
  g_started_at = ::GetTickCount64();
  return 0;
}

extern "C" __declspec(dllexport) int b(const char* app_key, char* buffer, int size) {
  LogLine(std::string("b|") + app_key + "|" + std::to_string(size));
  const int result = EnvNumber("OSTRA_STANDIN_B_RESULT", 0);
  if (result != 0 || size < 70) return result;
  std::memset(buffer, 0, static_cast<size_t>(size));
  const ULONGLONG delay = static_cast<ULONGLONG>(EnvNumber("OSTRA_STANDIN_DELAY_MS", 0));
  if (::GetTickCount64() - g_started_at < delay) return 0;  // not ready: empty record
  std::strcpy(buffer, "0f8e2c4a-1b3d-4e5f-9a7b-6c5d4e3f2a1b");
  std::strcpy(buffer + 37, "5d41402abc4b2a76b9719d911017c592");
  return 0;
}
