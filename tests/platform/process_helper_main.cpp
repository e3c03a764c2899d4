// A program for the process tests to start:
//   process_helper write <bytes>     writes that many bytes to stdout, "ERR" to stderr
//   process_helper sleep <ms> <code> sleeps, then exits with the code
//   process_helper exit <code>       exits with the code
//   process_helper parent <file>     writes the id of the process that started it into the file
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  if (std::strcmp(argv[1], "write") == 0) {
    const long count = std::atol(argv[2]);
    std::string text;
    for (long i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    std::fputs("ERR", stderr);
    std::fflush(stderr);
    return 0;
  }
  if (std::strcmp(argv[1], "sleep") == 0 && argc >= 4) {
    std::fputs("started", stdout);
    std::fflush(stdout);
    ::Sleep(static_cast<DWORD>(std::atol(argv[2])));
    return std::atoi(argv[3]);
  }
  if (std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
  if (std::strcmp(argv[1], "parent") == 0) {
    DWORD parent = 0;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
      if (entry.th32ProcessID == ::GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    }
    ::CloseHandle(snapshot);
    const std::string partial = std::string(argv[2]) + ".tmp";
    if (FILE* out = std::fopen(partial.c_str(), "w")) {
      std::fprintf(out, "%lu", static_cast<unsigned long>(parent));
      std::fclose(out);
    }
    ::MoveFileExA(partial.c_str(), argv[2], MOVEFILE_REPLACE_EXISTING);
    return 0;
  }
  return 101;
}
