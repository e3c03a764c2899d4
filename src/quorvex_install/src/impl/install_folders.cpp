/*
 * Makes or vets the folders the install uses, and records the Windows error behind a refusal in
 * the global config. The Prepare functions choose the folders and the access Users get. TakeFolder
 * does the shared work of holding, checking, creating and protecting one folder. The failure
 * helpers all return false, so a caller can pass their result straight up. The data folder has to
 * be prepared before the component root, which lies inside it.
 */
#include "impl/install_folders.h"

#include "config/global_config.h"
#include "impl/install_comps.h"
#include "impl/install_impl.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "platform/protected_files.h"

#include <windows.h>

#include <filesystem>
#include <vector>

namespace {

using platform::FolderTrust;

bool Fail(uint32_t error) {
  SetFailureExitCode(5);
  g_global_config->SetDetailCode(0, static_cast<int32_t>(error));
  return false;
}

// A trust state carries no Windows error of its own, so one is chosen here for the detail code: a
// foreign owner, for example, is reported as ERROR_INVALID_OWNER (1307).
bool Refuse(const std::wstring& folder, FolderTrust trust, const std::wstring& owner) {
  INSTALL_LOG("folder refused, {}, {}", WideToUtf8(folder),
              platform::FolderTrustText(trust, owner));
  switch (trust) {
    case FolderTrust::kLink: return Fail(platform::kErrorStoppedOnLink);
    case FolderTrust::kNotAFolder: return Fail(ERROR_DIRECTORY);
    case FolderTrust::kForeignOwner: return Fail(ERROR_INVALID_OWNER);
    default: return Fail(ERROR_ACCESS_DENIED);
  }
}

bool Unprotected(const std::wstring& folder, uint32_t error) {
  INSTALL_LOG("protect folder fail, {}, error {}", WideToUtf8(folder), error);
  return Fail(error);
}

// Makes the folder protected, or takes the one there when it may be trusted
// (and then gives it the list again when asked). Held from the check on, so
// that what was checked is what gets the list, not a link put in its place.
bool TakeFolder(const std::wstring& folder, bool protect_existing,
                platform::UsersAccess users = platform::UsersAccess::kReadExecute) {
  platform::ScopedHandle held = platform::HoldFolder(folder);
  std::wstring owner;
  FolderTrust trust = platform::CheckFolderTrust(folder, &owner);
  if (trust == FolderTrust::kAbsent) {
    bool created = false;
    if (const uint32_t error = platform::CreateProtectedFolder(folder, false, &created, users))
      return Unprotected(folder, error);
    // A folder created here already got its list from the creating call, so `protect_existing` no
    // longer matters.
    if (created) return true;
    // The first hold was tried while nothing was there, so the folder that has appeared since must
    // be held before it is judged.
    held = platform::HoldFolder(folder);
    trust = platform::CheckFolderTrust(folder, &owner);  // somebody was faster
  }
  // A folder that has vanished again by the second check is still kAbsent and ends here too, as
  // ERROR_ACCESS_DENIED.
  if (trust != FolderTrust::kTrusted) return Refuse(folder, trust, owner);
  if (!protect_existing) return true;
  if (const uint32_t error = platform::ProtectFolder(folder, users))
    return Unprotected(folder, error);
  return true;
}

}  // namespace

bool PrepareDataFolder() {
  const std::wstring root = g_global_config->data_dir;
  if (!TakeFolder(root, true)) return false;
  for (const wchar_t* name : {L"app", L"mivra_data"}) {
    const std::wstring folder = root + L"\\" + name;
    const FolderTrust trust = platform::CheckFolderTrust(folder);
    // Not entered and not changed: it is the client's, and the installer
    // writes nothing there.
    if (trust == FolderTrust::kLink || trust == FolderTrust::kNotAFolder) {
      INSTALL_LOG("user folder left as it is, {}, {}", WideToUtf8(folder),
                  platform::FolderTrustText(trust, L""));
      continue;
    }
    // Unlike in TakeFolder, an existing folder with a foreign owner is accepted here and given the
    // Modify list.
    const uint32_t error =
        trust == FolderTrust::kAbsent
            ? platform::CreateProtectedFolder(folder, true, nullptr, platform::UsersAccess::kModify)
            : platform::ProtectFolder(folder, platform::UsersAccess::kModify);
    if (error != 0) return Unprotected(folder, error);
  }
  return true;
}

bool PrepareComponentRoot() { return TakeFolder(ComponentRootPath(), true); }

bool PrepareInstallFolder() {
  const std::wstring configured = g_global_config->install_dir;
  if (configured.empty() || platform::IsInsideProgramFiles(configured)) return true;
  std::filesystem::path target = std::filesystem::path(configured).lexically_normal();
  // With a trailing separator, "D:\Apps\Client\" has an empty file name; the parent path drops it,
  // so that the last step of the walk can equal the target.
  if (!target.has_filename()) target = target.parent_path();
  std::filesystem::path folder = target.root_path();
  // Each folder above stays held while those below it are made.
  std::vector<platform::ScopedHandle> held;
  for (const std::filesystem::path& part : target.relative_path()) {
    if (part.empty()) continue;
    folder /= part;
    // For D:\Apps\Client, D:\Apps is handled below as a folder above, and the next part matches
    // here and gets the full check and the list.
    if (folder == target) return TakeFolder(folder.wstring(), true);
    const std::wstring above = folder.wstring();
    held.push_back(platform::HoldFolder(above));
    const FolderTrust trust = platform::CheckFolderTrust(above);
    if (trust == FolderTrust::kAbsent) {
      if (!TakeFolder(above, false)) return false;
      // The hold taken before the folder existed is replaced, because TakeFolder's own hold ended
      // when it returned.
      held.back() = platform::HoldFolder(above);
    } else if (trust == FolderTrust::kLink || trust == FolderTrust::kNotAFolder) {
      return Refuse(above, trust, L"");
    }
  }
  // Reached for a bare drive root such as D:\, which has no parts to walk.
  return true;
}
