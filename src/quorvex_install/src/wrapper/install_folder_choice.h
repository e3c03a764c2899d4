#pragma once
// Whether a folder the user picked may hold the installation: not on a USB
// disk and on NTFS or ReFS, with a word of advice when a solid-state drive
// was available instead. The choice itself is made by the shell's folder
// dialog behind a seam, so that tests pick without a dialog.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk_system.h"

enum class FolderAdvice { kNone, kSolidState, kRemovable };

struct InstallFolderCheck {
  bool accepted = false;
  std::wstring install_folder;  // the picked folder with "Quorvex" appended
  wchar_t letter = 0;
  FolderAdvice advice = FolderAdvice::kNone;
};

// `ssd_letter` is the configuration's chosen solid-state drive (0 for none),
// `ssd_letters` the solid-state drives it found.
InstallFolderCheck CheckInstallFolder(const std::wstring& picked, wchar_t ssd_letter,
                                      const std::vector<wchar_t>& ssd_letters,
                                      const DiskSystem& disks = RealDiskSystem());

std::wstring SolidStateAdviceText(wchar_t picked_letter, wchar_t ssd_letter);
std::wstring RemovableAdviceText(wchar_t picked_letter);

// Makes sure the picked folder exists as a folder, creating it with its
// parents when missing.
bool EnsureFolder(const std::wstring& folder);

// The shell's folder dialog, owned by `owner`: the picked file-system
// folder, or nothing on cancel.
using FolderPicker = std::function<std::optional<std::wstring>(HWND owner)>;
std::optional<std::wstring> PickFolderWithShell(HWND owner);
