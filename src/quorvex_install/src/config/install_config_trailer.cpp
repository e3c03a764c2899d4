/*
 * Finds and verifies the JSON at the end of a file by working backwards: the fixed-size trailer
 * gives the length, the length gives the start of the text, and the digest confirms the bytes.
 * Each step relies on the checks before it, and `json_text` is written only after all of them
 * pass.
 */
#include "config/install_config_trailer.h"

#include "platform/md5.h"
#include "platform/scoped_handle.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// The OVERLAPPED structure carries the offset, so no separate seek is needed. It is split in
// halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
bool ReadAt(HANDLE file, uint64_t offset, void* buffer, uint32_t length) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  return ::ReadFile(file, buffer, length, &read, &at) != FALSE;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, which covers hex digits and does not depend on the locale.
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

InstallConfigReadResult ReadInstallConfigTrailer(const std::wstring& path,
                                                 std::string* json_text) {
  platform::ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size = {};
  if (!file || !::GetFileSizeEx(file.Get(), &size))
    return InstallConfigReadResult::kSizeFailed;
  const uint64_t file_size = static_cast<uint64_t>(size.QuadPart);
  // Must come before the subtraction below, which would wrap around for a file under 40 bytes.
  if (file_size < kInstallConfigTrailerSize) return InstallConfigReadResult::kTrailerReadFailed;

  uint8_t trailer[kInstallConfigTrailerSize] = {};
  const uint64_t trailer_offset = file_size - kInstallConfigTrailerSize;
  if (!ReadAt(file.Get(), trailer_offset, trailer, sizeof(trailer)))
    return InstallConfigReadResult::kTrailerReadFailed;

  const uint16_t magic = static_cast<uint16_t>(trailer[0] | (trailer[1] << 8));
  uint32_t length = 0;
  // Goes from the highest byte down: bytes 00 01 00 00 at offsets 2 to 5 give 256.
  for (int i = 3; i >= 0; --i) length = (length << 8) | trailer[2 + i];
  if (magic != kInstallConfigMagic || length == 0) return InstallConfigReadResult::kMagicMismatch;

  // Guards both the allocation and the unsigned subtraction below. In a 1000-byte file the trailer
  // starts at 960, so a length of 200 reads from 760, and 961 is refused.
  if (length > kMaxInstallConfigLength || length > trailer_offset)
    return InstallConfigReadResult::kJsonReadFailed;
  std::vector<char> bytes(length, '\0');
  if (!ReadAt(file.Get(), trailer_offset - length, bytes.data(), length))
    return InstallConfigReadResult::kJsonReadFailed;

  // The digest field is NUL-terminated within its 34 bytes.
  const char* digest_field = reinterpret_cast<const char*>(trailer + 6);
  const std::string expected(digest_field, strnlen(digest_field, 34));
  if (!EqualsIgnoringCase(Md5Hex(bytes.data(), static_cast<int32_t>(length)), expected))
    return InstallConfigReadResult::kMd5Mismatch;

  // The digest covers all the bytes, but the text handed out stops at the first NUL.
  json_text->assign(bytes.data(), strnlen(bytes.data(), bytes.size()));
  return InstallConfigReadResult::kOk;
}
