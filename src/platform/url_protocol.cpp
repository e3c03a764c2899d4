/*
 * Writes the registry entries that make Windows start a program for a URL scheme and the launcher
 * for .apk files. For .apk, the extension's key names a ProgID, and that ProgID's keys hold the
 * icon and the commands. RegisterApkAssociation writes both parts for the user and the machine,
 * then reports a changed ProgID to the shell.
 */
#include "platform/url_protocol.h"

#include "platform/client_paths.h"
#include "platform/command_line.h"
#include "platform/encoding.h"
#include "platform/registry.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <shlobj.h>

#include <map>

namespace {

// These paths are relative to a root, so the same ones serve both hives. The ProgID spelled inside
// them must match kApkProgId, or .apk would point at a class without commands.
constexpr wchar_t kApkKey[] = L"Software\\Classes\\.apk";
constexpr wchar_t kIconKey[] = L"Software\\Classes\\Quorvex.apk\\DefaultIcon";
constexpr wchar_t kOpenKey[] = L"Software\\Classes\\Quorvex.apk\\shell\\open\\command";
// The second verb's menu text is its key name.
constexpr wchar_t kOpenWithKey[] =
    L"Software\\Classes\\Quorvex.apk\\shell\\\u4F7F\u7528MorvathPellory\u6253\u5F00\\command";

std::filesystem::path LauncherPath() {
  return std::filesystem::path(
             ClientPaths::Instance().GetComponentDir(ComponentKind::kApplication)) /
         L"QuorvexLauncher.exe";
}

void NotifyAssociationsChanged() {
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_DWORD | SHCNF_FLUSH, nullptr, nullptr);
}

}  // namespace

bool RegisterUrlProtocol(const std::wstring& scheme, const std::wstring& description,
                         const std::wstring& program) {
  const std::wstring icon_key = scheme + L"\\DefaultIcon";
  const std::wstring shell_key = scheme + L"\\shell";
  const std::wstring open_key = shell_key + L"\\open";
  const std::wstring command_key = open_key + L"\\command";
  bool ok = RegWriteString(HKEY_CLASSES_ROOT, scheme, L"", description);
  // Windows takes the key for a URL scheme because a value of this name exists. Each write stands
  // left of "&& ok"; the other way round, one failure would skip the rest.
  ok = RegWriteString(HKEY_CLASSES_ROOT, scheme, L"URL Protocol", program) && ok;
  ok = RegWriteString(HKEY_CLASSES_ROOT, icon_key, L"", program + L",1") && ok;
  ok = RegWriteString(HKEY_CLASSES_ROOT, shell_key, L"", L"") && ok;
  ok = RegWriteString(HKEY_CLASSES_ROOT, open_key, L"", L"") && ok;
  // A program C:\Apps\a.exe gives "C:\Apps\a.exe" "%1", and Windows puts the clicked link in place
  // of %1.
  ok = RegWriteString(HKEY_CLASSES_ROOT, command_key, L"",
                      fmt::format(L"\"{}\" \"%1\"", program)) &&
       ok;
  return ok;
}

bool SetApkDefaultProgId(HKEY root, const std::wstring& prog_id, bool& changed) {
  // The fallback text differs from the ProgID, so a missing value leads to a write.
  if (RegReadString(root, kApkKey, L"", L"DEFAULT_VALUE") == prog_id) return true;
  const bool written = RegWriteString(root, kApkKey, L"", prog_id);
  // Set but never cleared, so one flag can collect the result of several calls.
  changed = true;
  return written;
}

std::pair<std::wstring, std::wstring> MakeLocalInstallOption() {
  // The shell replaces %1 with the path of the opened file.
  return {L"local-install", L"%1"};
}

std::wstring BuildApkOpenCommand() {
  const auto [option, value] = MakeLocalInstallOption();
  // The map sorts by option name, which fixes the order on the command line.
  const std::map<std::string, std::string> options = {
      {"from", "13"},
      {"launch-proc-name", "QuorvexStore.exe"},
      {WideToUtf8(option), WideToUtf8(value)},
  };
  // Quoted like the URL scheme's command: the default install folder has a
  // blank in it.
  return fmt::format(L"\"{}\" {}", LauncherPath().wstring(), BuildCommandLine(options));
}

std::filesystem::path GetApkIconPath() {
  return std::filesystem::path(
             ClientPaths::Instance().GetComponentDir(ComponentKind::kApplication)) /
         L"apk.ico";
}

bool RegisterApkAssociation() { return RegisterApkAssociation(NotifyAssociationsChanged); }

bool RegisterApkAssociation(const std::function<void()>& on_changed) {
  const int32_t client_type = ClientPaths::Instance().GetClientType();
  if (client_type != 0 && client_type != 2) return false;

  bool changed = false;
  bool ok = SetApkDefaultProgId(HKEY_CURRENT_USER, kApkProgId, changed);
  ok = SetApkDefaultProgId(HKEY_LOCAL_MACHINE, kApkProgId, changed) && ok;
  const std::wstring icon = GetApkIconPath().wstring();
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    ok = RegWriteString(root, kIconKey, L"", icon) && ok;
  // Both menu verbs run the same command, which makes four writes over the two roots.
  const std::wstring command = BuildApkOpenCommand();
  for (const wchar_t* key : {kOpenKey, kOpenWithKey}) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      ok = RegWriteString(root, key, L"", command) && ok;
  }
  // Comes last so that the shell finds the icon and commands in place when it looks again.
  // Rewriting only those does not trigger it.
  if (changed && on_changed) on_changed();
  return ok;
}
