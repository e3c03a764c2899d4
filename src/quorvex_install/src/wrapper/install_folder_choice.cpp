#include "wrapper/install_folder_choice.h"

#include <shlobj.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/disk_probe.h"

InstallFolderCheck CheckInstallFolder(const std::wstring& picked, wchar_t ssd_letter,
                                      const std::vector<wchar_t>& ssd_letters, const DiskSystem& disks) {
  InstallFolderCheck check;
  check.install_folder = (std::filesystem::path(picked) / L"Quorvex").wstring();
  wchar_t letter = picked.empty() ? 0 : picked[0];
  // The drive probes know only upper-case letters; "d:\apps" is drive D.
  if (letter >= L'a' && letter <= L'z') letter = static_cast<wchar_t>(letter - L'a' + L'A');
  check.letter = letter;
  if (IsUsbDrive(letter, disks) || !IsNtfsOrRefs(letter, disks)) {
    check.advice = FolderAdvice::kRemovable;
    return check;
  }
  check.accepted = true;
  const bool on_ssd = std::find(ssd_letters.begin(), ssd_letters.end(), letter) != ssd_letters.end();
  if (ssd_letter != 0 && ssd_letter != letter && !on_ssd) check.advice = FolderAdvice::kSolidState;
  return check;
}

std::wstring SolidStateAdviceText(wchar_t picked_letter, wchar_t ssd_letter) {
  return fmt::format(L"该目录位于机械硬盘{}盘，可能会导致应用出现卡顿、无响应，建议选择固态硬盘{}盘，以获得更流畅的体验",
                     picked_letter, ssd_letter);
}

std::wstring RemovableAdviceText(wchar_t picked_letter) {
  return fmt::format(L"该目录所在的{}盘是移动硬盘或者不是 NTFS 格式分区，可能会导致安装失败，建议选择其他硬盘分区（NTFS 格式且为本地硬盘）",
                     picked_letter);
}

bool EnsureFolder(const std::wstring& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

std::optional<std::wstring> PickFolderWithShell(HWND owner) {
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = L"";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE items = ::SHBrowseForFolderW(&info);
  if (items == nullptr) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  const bool ok = ::SHGetPathFromIDListW(items, path) != FALSE;
  ::CoTaskMemFree(items);
  if (!ok) return std::nullopt;
  return std::wstring(path);
}
