#pragma once
// Registry values around the unpacking of the components, and the client's
// registration with Windows (uninstall entry, URL protocol, autostart).
#include <string>

class InstallImpl;

bool SetPreRegistry();
bool SetPostRegistry(const InstallImpl& impl);
void RegisterUninstallAndProtocol(const std::wstring& version);
void SetAutoStartSwitches();

// The publisher shown in the uninstall entry.
inline constexpr wchar_t kPublisherName[] = L"Morvath Technology Co., Ltd.";
inline constexpr wchar_t kDisplayName[] = L"MorvathPellory";
