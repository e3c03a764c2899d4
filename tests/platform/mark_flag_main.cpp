// Sets or tests one mark in a process of its own: mark_flag <set|test> <name>.
// Exit code: 0 set / 1 not set for "test", 0 after "set".
#include "platform/client_paths.h"
#include "platform/mark_flag.h"

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  ClientPaths::Instance().Init(L"Quorvex");
  const MarkFlag mark(argv[2]);
  if (std::wcscmp(argv[1], L"set") == 0) {
    mark.Set();
    return 0;
  }
  return mark.IsSet() ? 0 : 1;
}
