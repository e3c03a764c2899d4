#pragma once
// Libraries come from the system folder only. The installer runs elevated
// from a folder its user can write (Downloads), and Windows looks for a
// library named without a folder in the program's own folder (and the
// current one) before the system folder: a file another program put there
// would run with the installer's rights.
#include <windows.h>

namespace platform {

// Limits the library search of the whole process to the system folder, for
// loads by name and the libraries those loads pull in. Calls nothing but
// kernel32, so that it can run before the C runtime starts. False where the
// system cannot do it (Windows 7 without KB2533623); the current folder then
// at least leaves the search.
bool RestrictLibrarySearchToSystemFolder();

// Loads a library named without a folder from the system folder only, one
// named with its full path from there; what either pulls in comes from the
// system folder. Null when it is not there (the last error tells why).
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace platform
