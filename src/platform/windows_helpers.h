#pragma once
// Small wrappers over Windows process, token, security and service calls.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// True on Windows 7 (kernel 6.1), whatever the executable's manifest says.
bool IsWindows7();
bool IsProcessElevated();
// Tests reach the unelevated branches through this (Wine's token is always
// elevated); no value lets the token answer again.
void SetProcessElevatedForTesting(std::optional<bool> elevated);

// The running executable's full path (cut at 260 characters) and file name.
std::wstring GetCurrentModuleFile();
std::wstring GetCurrentModuleName();
// The file-name part of a path; empty when the path ends in a separator.
std::wstring ModuleNameFromPath(const std::wstring& path);

// The SID of this process's own user (its token's); empty when it cannot be
// read.
std::vector<BYTE> ProcessUserSid();

// The SID of the user at the desktop: the user of this process's session (of
// the console session for a process in session 0), or this process's own
// user when the system does not say. Empty when neither can be read.
std::vector<BYTE> InteractiveUserSid();

// Attributes of the named objects the installer shares with the client and
// the host applications (the single-instance mutex, the presence mutexes, the
// channels' mappings, mutexes and semaphores): full access for the
// interactive user, SYSTEM, Administrators and this process's own user, and
// for nobody else, so that another user can neither open them nor take them
// over. Built once; null when they could not be built (create with default
// security then).
SECURITY_ATTRIBUTES* GetSharedObjectSecurityAttributes();

// Whether an existing named object may be one of ours: its owner is SYSTEM,
// Administrators, the interactive user, or this process's user or default
// owner. An object whose owner cannot be read counts as ours.
bool HasTrustedOwner(HANDLE object);

// Switches a privilege of the process token; failures change nothing and say
// nothing.
void EnablePrivilege(bool enable, const std::wstring& name);
void DisablePrivilege(const std::wstring& name);

// Stops and marks for deletion the driver service of the virtualisation
// probe; true when the service existed.
bool StopAndDeleteVtService();
