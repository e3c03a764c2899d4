#pragma once
// Where the elevated installer keeps what it writes from its own resources
// and then loads or runs (the 7-Zip library). The user's temporary folder is
// the user's to change: a file there can be replaced, and a link planted on
// its path, between the check and the load. So the installer makes one
// folder per process for them, new, with a random name and an access list
// that only administrators and the system may write (a private folder, as
// self update's), holds it so that neither it nor a folder above it can be
// renamed while the process runs, and removes it at shut-down.
#include <string>

namespace platform {

// The folder, made on the first call; empty when it cannot be made (the last
// error tells why).
std::wstring WorkFolder();

// The folder when this process has made it, else empty; makes nothing.
std::wstring ExistingWorkFolder();

// Lets go of the folder and removes it with everything in it; the next
// WorkFolder makes a new one.
void RemoveWorkFolder();

}  // namespace platform
