#pragma once
// The client's desktop and Start-menu shortcuts.
#include <functional>
#include <string>

struct ShellLinkInfo {
  std::wstring target;
  std::wstring link_path;
  std::wstring arguments;
  std::wstring description;
  std::wstring icon_location;
};

inline constexpr wchar_t kDefaultLinkName[] =
    L"MorvathPellory-\u7545\u73A9\u624B\u673A\u8F6F\u4EF6\u6E38\u620F";

// Origin codes the launcher is told.
inline constexpr int kDesktopLinkOrigin = 2;
inline constexpr int kStartMenuLinkOrigin = 4;

// Writes one .lnk file; the calling thread must already have COM.
bool CreateShellLink(const ShellLinkInfo& info);

// Put the record's link file into the user's desktop or all users' Start-menu
// programs and write it, replacing a file or link of that name (a folder there
// makes them fail).
bool GetDesktopLinkPath(ShellLinkInfo& info);
bool GetStartMenuLinkPath(ShellLinkInfo& info);

using LinkPlacement = std::function<bool(ShellLinkInfo&)>;

// Builds the client's shortcut for the origin and hands it to the placement.
bool CreateDesktopLink(const LinkPlacement& placement, int origin);
// The desktop shortcut, then the desktop-link mark when it was written.
void CreateDesktopLinkOnce();

// The desktop shortcut's display name for the current client type.
std::wstring GetDesktopLinkName();
void SaveLastLinkName(const std::wstring& name);
