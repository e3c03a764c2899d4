/*
 * Makes a randomly named folder whose access list is handed over with the creation request, so it
 * need not be tightened afterwards. The temporary-folder variant only finds the parent and passes
 * on to the general one. The caller gets the path as result and the folder's handle through
 * `hold`.
 */
#include "platform/private_folder.h"

#include "platform/protected_files.h"
#include "platform/scoped_handle.h"
#include "platform/windows_helpers.h"

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <vector>

namespace platform {

std::wstring PrivateFolderAccessList(bool elevated, const std::wstring& user_sid) {
  const std::wstring writer = elevated ? L"S-1-5-32-544" : user_sid;
  // "P" keeps out entries inherited from the parent; "OICI" hands each entry on to files and
  // sub-folders made inside.
  return L"D:P(A;OICI;FA;;;" + writer + L")(A;OICI;FA;;;S-1-5-18)(A;OICI;0x1200a9;;;S-1-3-4)";
}

namespace {

std::wstring CurrentUserSid() {
  std::vector<BYTE> sid = ProcessUserSid();
  LPWSTR text = nullptr;
  if (sid.empty() || !::ConvertSidToStringSidW(sid.data(), &text)) return {};
  // The conversion allocates the text with LocalAlloc; the guard keeps it until the result has
  // been copied.
  const ScopedLocalMemory text_guard(text);
  return std::wstring(text);
}

}  // namespace

std::wstring CreatePrivateFolder(const std::wstring& parent, const std::wstring& prefix,
                                 ScopedHandle& hold) {
  unsigned char random[16] = {};
  // Without random bytes the call fails; there is no fallback to a name that could be foretold.
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, random, sizeof(random),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    return {};
  std::wstring name = prefix;
  for (unsigned char byte : random) name += fmt::format(L"{:02x}", byte);
  const bool elevated = IsProcessElevated();
  const std::wstring user_sid = elevated ? std::wstring() : CurrentUserSid();
  // Without a SID the list would have no writer to name.
  if (!elevated && user_sid.empty()) return {};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          PrivateFolderAccessList(elevated, user_sid).c_str(), SDDL_REVISION_1, &descriptor,
          nullptr))
    return {};
  const ScopedLocalMemory descriptor_guard(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  const bool separated = !parent.empty() && (parent.back() == L'\\' || parent.back() == L'/');
  const std::wstring folder = parent + (separated ? L"" : L"\\") + name;
  hold = CreateHeldFolder(folder, &attributes);
  return hold ? folder : std::wstring();
}

std::wstring CreatePrivateTempFolder(const std::wstring& prefix, ScopedHandle& hold) {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0) return {};
  // A result above MAX_PATH is the size needed, not a path. The error is set by hand because
  // GetTempPathW has not failed as such.
  if (n > MAX_PATH) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return {};
  }
  return CreatePrivateFolder(temp, prefix, hold);
}

}  // namespace platform
