#pragma once
// Points the UI framework at the installer's skins: the skin zip is a
// resource of the program, read from memory.
#include <windows.h>

void PointUiFrameworkAtResources(HINSTANCE instance);
