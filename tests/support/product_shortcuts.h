#pragma once
// The client's desktop and Start-menu shortcuts as the installer names them,
// and what a link file says. Every program that makes them holds the
// product_registry lock: the names are the product's own.
#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>
#include <string>

#include "platform/scoped_handle.h"
#include "platform/shell_link.h"

namespace testsupport {

struct ShellLinkContents {
  bool loaded = false;  // the file was read as a link
  std::wstring target;  // as the link holds it (SLGP_RAWPATH)
  std::wstring arguments;
  std::wstring description;
  std::wstring icon;
};

// Empty fields when the file cannot be read as a link.
inline ShellLinkContents ReadShellLink(const std::filesystem::path& file) {
  platform::ScopedComInitializer com(COINIT_APARTMENTTHREADED);
  ShellLinkContents contents;
  IShellLinkW* link = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
    return contents;
  const platform::ComPtr<IShellLinkW> held(link);
  IPersistFile* persist = nullptr;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))))
    return contents;
  const platform::ComPtr<IPersistFile> held_persist(persist);
  if (FAILED(persist->Load(file.c_str(), STGM_READ))) return contents;
  contents.loaded = true;
  wchar_t text[1024] = {};
  if (SUCCEEDED(link->GetPath(text, 1024, nullptr, SLGP_RAWPATH))) contents.target = text;
  text[0] = 0;
  if (SUCCEEDED(link->GetArguments(text, 1024))) contents.arguments = text;
  text[0] = 0;
  if (SUCCEEDED(link->GetDescription(text, 1024))) contents.description = text;
  text[0] = 0;
  int index = -1;
  if (SUCCEEDED(link->GetIconLocation(text, 1024, &index))) contents.icon = text;
  return contents;
}

// The product's two shortcuts, gone when made and when destroyed. The
// clients these tests install are never of type 4: the desktop shortcut has
// the default name.
class ProductShortcuts {
 public:
  ProductShortcuts() { Remove(); }
  ~ProductShortcuts() { Remove(); }
  ProductShortcuts(const ProductShortcuts&) = delete;
  ProductShortcuts& operator=(const ProductShortcuts&) = delete;

  static std::filesystem::path Desktop() { return Folder(CSIDL_DESKTOP) / LinkFileName(); }
  static std::filesystem::path StartMenu() {
    return Folder(CSIDL_COMMON_PROGRAMS) / LinkFileName();
  }
  static void Remove() {
    std::error_code ec;
    std::filesystem::remove(Desktop(), ec);
    std::filesystem::remove(StartMenu(), ec);
  }

 private:
  static std::wstring LinkFileName() { return std::wstring(kDefaultLinkName) + L".lnk"; }
  static std::filesystem::path Folder(int csidl) {
    wchar_t folder[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
  }
};

}  // namespace testsupport
