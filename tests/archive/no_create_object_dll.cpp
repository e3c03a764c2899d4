// A library that loads but lacks the 7-Zip entry point.
#include <windows.h>

extern "C" __declspec(dllexport) int NotCreateObject() { return 0; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
