#pragma once
// Whether a file or folder lies on another machine. A share's file cannot be
// held: the server may hand out other bytes on each read, and whoever may
// write the share may change the file while this side holds it open.
#include <windows.h>

#include <string>

#include "platform/disk_system.h"

namespace platform {

// True for a UNC name in any spelling ("\\server\share", "//server/share",
// "\\?\UNC\server\share") and for a path on a drive that the system reports
// as a network drive; a relative path is judged where it leads.
bool IsNetworkPath(const std::wstring& path, const DiskSystem& disks = RealDiskSystem());

// The same for where an open handle really points: a local name can lead to
// a share through a link.
bool IsNetworkHandle(HANDLE file, const DiskSystem& disks = RealDiskSystem());

}  // namespace platform
