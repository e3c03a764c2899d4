// Started from a folder that also holds "probe_planted.dll", as the
// installer is started from a Downloads folder that holds what another
// program put there. It asks for that library by name twice: from a static
// initialiser of ordinary priority (the installer's own, GlobalConfig's
// among them, run at that priority) and from WinMain. The exit code has bit 0
// set when the first found it and bit 1 when the second did: 0 means the
// program's start-up limited the search to the system folder before either.
#include <windows.h>

namespace {

bool FindsPlantedLibrary() { return ::LoadLibraryW(L"probe_planted.dll") != nullptr; }

const bool g_found_by_static_initialiser = FindsPlantedLibrary();

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return (g_found_by_static_initialiser ? 1 : 0) | (FindsPlantedLibrary() ? 2 : 0);
}
