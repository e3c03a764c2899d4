#pragma once
// Points the UI framework at the program's skins: the zip held in the
// program's resources ("ZIPRES" 102). A missing resource is no error here;
// a window that needs a skin fails later.
#include <windows.h>

// True when the skin zip was found and handed over.
bool LoadSkinResources(HINSTANCE instance);
