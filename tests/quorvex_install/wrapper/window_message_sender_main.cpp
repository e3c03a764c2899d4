// Another program on the desktop that sends a window message numbers of its
// choosing:
//   window_message_sender <window handle, hex> <message> <wParam>...
// posts the message once with every wParam, then sends it once with the
// first one (waiting up to 10 s for the window). Exits with 0 when the send
// was answered, 1 when it was not, 2 on bad arguments.
#include <windows.h>

#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(argv[1], nullptr, 16)));
  const UINT msg = static_cast<UINT>(std::strtoul(argv[2], nullptr, 10));
  std::vector<WPARAM> values;
  for (int i = 3; i < argc; ++i) values.push_back(static_cast<WPARAM>(std::strtoull(argv[i], nullptr, 10)));
  for (WPARAM value : values) ::PostMessageW(window, msg, value, 0);
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutW(window, msg, values.front(), 0, SMTO_NORMAL, 10000, &result) != 0 ? 0 : 1;
}
