// Test stand-in of the client's OpenGL demo "opengl_checker.exe": exits with
// QV_DEMO_EXIT (default 0).
#include <windows.h>

#include <cstdlib>

int main() {
  char buffer[32] = {};
  const DWORD length = ::GetEnvironmentVariableA("QV_DEMO_EXIT", buffer, sizeof(buffer));
  return length > 0 && length < sizeof(buffer) ? std::atoi(buffer) : 0;
}
