/*
 * Builds the client's shortcut record and saves it as a .lnk file through the shell's COM link
 * object. CreateDesktopLink fills the record with a bare file name in link_path; the placement
 * function it is handed puts the folder in front, clears that path and calls CreateShellLink. The
 * desktop link's name depends on the client type and is also kept in the registry.
 */
#include "platform/shell_link.h"

#include "platform/client_paths.h"
#include "platform/command_line.h"
#include "platform/mark_flag.h"
#include "platform/registry.h"
#include "platform/scoped_handle.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>
#include <map>
#include <system_error>

using platform::ComPtr;

namespace {

namespace fs = std::filesystem;

// Clears the way for a new link: only a file or a link may be replaced.
bool ClearLinkPath(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // symlink_status looks at a link itself, so a dangling link is still found and removed. A path
  // whose status cannot be read counts as clear, and the save then decides.
  if (ec || !fs::exists(status)) return true;
  if (fs::is_directory(status)) return false;
  return fs::remove(path, ec) && !ec;
}

bool PlaceAndWrite(const std::wstring& folder, ShellLinkInfo& info) {
  // Turns the bare file name into a full path in the caller's own record.
  info.link_path = (fs::path(folder) / info.link_path).wstring();
  if (!ClearLinkPath(info.link_path)) return false;
  return CreateShellLink(info);
}

}  // namespace

bool CreateShellLink(const ShellLinkInfo& info) {
  ComPtr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.ReceiveVoid())) ||
      !link)
    return false;
  link->SetPath(info.target.c_str());
  link->SetDescription(info.description.c_str());
  if (!info.arguments.empty()) link->SetArguments(info.arguments.c_str());
  if (!info.icon_location.empty()) link->SetIconLocation(info.icon_location.c_str(), 0);
  ComPtr<IPersistFile> file;
  // The link object saves itself through its IPersistFile interface; a failed query stays in hr,
  // so the final test covers both steps.
  HRESULT hr = link->QueryInterface(IID_IPersistFile, file.ReceiveVoid());
  if (SUCCEEDED(hr) && file) hr = file->Save(info.link_path.c_str(), TRUE);
  return hr == S_OK;
}

bool GetDesktopLinkPath(ShellLinkInfo& info) {
  wchar_t folder[MAX_PATH] = {};
  // TRUE creates the desktop folder when it is missing.
  if (!::SHGetSpecialFolderPathW(nullptr, folder, CSIDL_DESKTOP, TRUE)) return false;
  return PlaceAndWrite(folder, info);
}

bool GetStartMenuLinkPath(ShellLinkInfo& info) {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT,
                                folder)))
    return false;
  return PlaceAndWrite(folder, info);
}

std::wstring GetDesktopLinkName() {
  static const std::map<int32_t, std::wstring> names = {
      {4, L"Pellory\uFF1A\u5C0F\u6E38\u620F\u76D2\u5B50"},
  };
  auto it = names.find(ClientPaths::Instance().GetClientType());
  return it == names.end() ? std::wstring(kDefaultLinkName) : it->second;
}

void SaveLastLinkName(const std::wstring& name) {
  RegWriteString(HKEY_CURRENT_USER, ClientPaths::Instance().GetEnvKey() + L"\\Values",
                 L"LastLnk", name);
}

bool CreateDesktopLink(const LinkPlacement& placement, int origin) {
  ShellLinkInfo info;
  const std::map<std::string, std::string> options = {
      {"launch-proc-name", "QuorvexStore.exe"},
      {"from", std::to_string(origin)},
  };
  info.arguments = BuildCommandLine(options);
  info.link_path = std::wstring(kDefaultLinkName) + L".lnk";
  info.target = (fs::path(ClientPaths::Instance().GetComponentDir(ComponentKind::kApplication)) /
                 L"QuorvexLauncher.exe")
                    .wstring();
  // Other origins keep the default name and leave the stored one alone. The name is stored before
  // the link is written.
  if (origin == kDesktopLinkOrigin) {
    const std::wstring name = GetDesktopLinkName();
    info.link_path = name + L".lnk";
    SaveLastLinkName(name);
  }
  return placement(info);
}

void CreateDesktopLinkOnce() {
  // A failed link leaves the mark unset.
  if (CreateDesktopLink(GetDesktopLinkPath, kDesktopLinkOrigin))
    MarkFlag(kDesktopLinkMark).Set();
}
