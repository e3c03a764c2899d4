// The installer's first instruction, ahead of the C runtime and of every
// static initialiser (GlobalConfig parses the command line in one): it runs
// elevated from a folder its user can write, so from here on libraries come
// from the system folder only. What the loader resolved before this point is
// the import table alone, which names KnownDLLs only (the build checks it);
// every other library the program imports is delay-loaded, and its first
// call lands in LoadDelayedLibrary below.
#include "platform/system_library.h"

#include <windows.h>

#include <delayimp.h>

extern "C" int WinMainCRTStartup();  // the C runtime's start of a windows program

namespace {

FARPROC WINAPI LoadDelayedLibrary(unsigned notify, PDelayLoadInfo info) {
  if (notify != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  wchar_t name[MAX_PATH] = {};
  for (size_t i = 0; i + 1 < MAX_PATH && info->szDll[i]; ++i)
    name[i] = static_cast<unsigned char>(info->szDll[i]);
  // Null leaves the load to the runtime's own LoadLibraryA, under the search
  // restricted at start.
  return reinterpret_cast<FARPROC>(platform::LoadSystemLibrary(name));
}

}  // namespace

extern "C" {
// Read by the C runtime's delay-load helper before each delay-loaded library.
PfnDliHook __pfnDliNotifyHook2 = LoadDelayedLibrary;
}

extern "C" int QuorvexProgramStart() {
  platform::RestrictLibrarySearchToSystemFolder();
  return WinMainCRTStartup();
}
