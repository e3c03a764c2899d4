#pragma once
// The folders the elevated install unpacks into and runs programs from,
// where ordinary users could otherwise be there first: the data folder (at
// a drive's root, where every authenticated user may create folders and
// rename the installer's, and a folder made there inherits their write
// access), its "Component" folder, and an install folder outside the
// system's Program Files. Each is made with the protected list (SYSTEM and
// Administrators full control, Users read and execute); one that is there
// already is taken only when it is a real folder of the administrators (see
// platform::CheckFolderTrust) and is given the list again. A refused or
// unmade folder fails the run with exit code 5, the Windows error as detail
// code 0 and a log line of its own.

// The data folder. The client, which runs as the user, writes its data in
// two folders in it ("app", its application data and logs, and
// "mivra_data", the runtime's data and logs): these get Users modify rights
// of their own, made when missing (a link there is left alone).
bool PrepareDataFolder();

// The data folder's "Component" folder.
bool PrepareComponentRoot();

// The install folder when it lies outside the system's Program Files: the
// missing folders from the drive's root down to it are made with the
// protected list, those already there above it must be no links, and the
// install folder itself is checked and given the list like the data folder.
bool PrepareInstallFolder();
