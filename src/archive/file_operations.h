#pragma once
// File operations of the extraction and creation. They answer success and
// leave the Windows last error for the caller.
#include <windows.h>

#include "archive/compact_wstring.h"

namespace arc {

// Creates the folder and every missing parent.
bool CreateDirectoryChain(const CompactWString& path);
// Deletes a file, clearing a read-only attribute first.
bool DeleteFileForce(const CompactWString& path);
bool SetAttributes(const CompactWString& path, DWORD attributes);
DWORD GetAttributes(const CompactWString& path);

}  // namespace arc
