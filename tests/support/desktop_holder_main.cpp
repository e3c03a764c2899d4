// Keeps the Wine desktop of a test run open until the run ends.
//
// Wine closes the default desktop about a second after the last program that
// uses it (other than its own window's owner) has gone, and unlinks its name.
// In a test run that happens whenever no test happens to be running for a
// moment (between serialised tests, say). The next program then finds no
// desktop: it starts a new desktop process itself, which inherits that test's
// stdout and stderr and so keeps ctest waiting until the test's timeout
// although the test passed, and programs that create windows meanwhile fail.
// scripts/wine-run starts this program once per run (with its output on
// /dev/null): it is a user of the desktop for as long as the wineserver runs.
#include <windows.h>

#include <cstdio>

int main() {
  // The first call starts the desktop process when there is none and waits
  // until its window exists.
  if (!::GetDesktopWindow()) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  ::Sleep(INFINITE);
  return 0;
}
