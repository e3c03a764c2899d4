#pragma once
// Where an open handle really leads. A path that the elevated installer opens
// in a folder others can write may pass a junction, a symbolic link or a
// mount point on the way; the handle's final path says where it ended up.
#include <windows.h>

#include <string>

namespace platform {

// The normalised path of the open file or folder with its links resolved,
// in the plain form "C:\dir\file" ("\\server\share\..." for a network path,
// "\\?\..." for one on no drive letter); empty when the system cannot tell.
std::wstring FinalPathOf(HANDLE handle);

// True when the handle does not lead to the path asked for: a link on the
// way took it elsewhere, or its final path cannot be read. Short names,
// letter case, "/" and trailing separators of the path asked for do not
// count as a difference.
bool FinalPathDiffers(HANDLE handle, const std::wstring& asked);

}  // namespace platform
