#pragma once
// The client's URL scheme and its .apk file association.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

inline constexpr wchar_t kApkProgId[] = L"Quorvex.apk";

// Registers `scheme` under HKEY_CLASSES_ROOT so that its links start
// `program`; true when every write succeeded (each is attempted).
bool RegisterUrlProtocol(const std::wstring& scheme, const std::wstring& description,
                         const std::wstring& program);

// Associates .apk files with the launcher in the user's and the machine's
// classes; only for client types 0 and 2 (false and no write otherwise).
// `on_changed` runs once, after every write, when a default ProgID changed.
bool RegisterApkAssociation();
bool RegisterApkAssociation(const std::function<void()>& on_changed);

// Points the default value of "Software\Classes\.apk" under `root` at the
// ProgID unless it already names it; sets `changed` when it wrote.
bool SetApkDefaultProgId(HKEY root, const std::wstring& prog_id, bool& changed);

// "\"<launcher>\" --from \"13\" --launch-proc-name \"QuorvexStore.exe\" --local-install \"%1\" "
std::wstring BuildApkOpenCommand();
std::filesystem::path GetApkIconPath();
std::pair<std::wstring, std::wstring> MakeLocalInstallOption();
