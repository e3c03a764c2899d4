#pragma once
// Small wrappers over Windows process, token, security and service calls.
#include <windows.h>

#include <optional>
#include <string>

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

// Attributes whose NULL DACL lets every user open a named object made with
// them; null when they could not be built (create with default security then).
SECURITY_ATTRIBUTES* GetNullDaclSecurityAttributes();

// Switches a privilege of the process token; failures change nothing and say
// nothing.
void EnablePrivilege(bool enable, const std::wstring& name);
void DisablePrivilege(const std::wstring& name);

// Stops and marks for deletion the driver service of the virtualisation
// probe; true when the service existed.
bool StopAndDeleteVtService();
