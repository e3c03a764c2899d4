#pragma once
// The window messages through which other threads reach an installer
// window. wParam carries a heap record that belongs to the message from the
// post on: the UI thread handles it and frees it.
#include <windows.h>

inline constexpr UINT WM_INSTALL_EVENT = WM_USER + 16;         // InstallEvent*
inline constexpr UINT WM_APP_STATE = WM_USER + 17;             // AppInstallState*
inline constexpr UINT WM_INSTALL_WINDOW_READY = WM_USER + 18;  // no record
inline constexpr UINT WM_INSTALLER_PARAMS = WM_USER + 19;      // InstallerParams*
// The install window's own: the client store it handed an app to is gone.
inline constexpr UINT WM_STORE_EXITED = WM_USER + 20;           // one-time token
// A stop asked for on another thread, handed to the window's own thread.
inline constexpr UINT WM_INSTALL_STOP = WM_USER + 21;           // one-time token
// The host window's own: the app icon it fetches on another thread is there
// (or failed); the window takes it from its own store, not from the message.
inline constexpr UINT WM_APP_ICON_READY = WM_USER + 22;         // no record
