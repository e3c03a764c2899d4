// Another program on the desktop that sends a window message numbers of its
// choosing:
//   window_message_sender [--lparam=<value>] <window handle, hex> <message> <wParam>...
// posts the message once with every wParam, then sends it once with the
// first one (waiting up to 10 s for the window); lParam is 0 unless given
// (decimal, or hex with 0x). Exits with 0 when the send was answered, 1 when
// it was not, 2 on bad arguments.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  LPARAM lparam = 0;
  int first = 1;
  if (argc > 1 && std::strncmp(argv[1], "--lparam=", 9) == 0) {
    lparam = static_cast<LPARAM>(std::strtoull(argv[1] + 9, nullptr, 0));
    first = 2;
  }
  if (argc < first + 3) return 2;
  const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(argv[first], nullptr, 16)));
  const UINT msg = static_cast<UINT>(std::strtoul(argv[first + 1], nullptr, 10));
  std::vector<WPARAM> values;
  for (int i = first + 2; i < argc; ++i) values.push_back(static_cast<WPARAM>(std::strtoull(argv[i], nullptr, 10)));
  for (WPARAM value : values) ::PostMessageW(window, msg, value, lparam);
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutW(window, msg, values.front(), lparam, SMTO_NORMAL, 10000, &result) != 0 ? 0 : 1;
}
