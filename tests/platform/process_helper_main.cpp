// A program for the process tests to start:
//   process_helper write <bytes>     writes that many bytes to stdout, "ERR" to stderr
//   process_helper sleep <ms> <code> sleeps, then exits with the code
//   process_helper exit <code>       exits with the code
#include <windows.h>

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
  return 101;
}
