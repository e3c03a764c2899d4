#include "archive/file_handle.h"

#include <algorithm>

namespace arc {

bool FileHandle::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return true;
  if (!::CloseHandle(handle_)) return false;
  handle_ = INVALID_HANDLE_VALUE;
  return true;
}

bool FileHandle::Create(const wchar_t* name, DWORD access, DWORD share, DWORD disposition,
                        DWORD flags) {
  if (!Close()) return false;
  handle_ = ::CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
  return handle_ != INVALID_HANDLE_VALUE;
}

bool FileHandle::OpenForRead(const wchar_t* name, bool share_for_write) {
  const DWORD share = FILE_SHARE_READ | (share_for_write ? FILE_SHARE_WRITE : 0);
  return Create(name, GENERIC_READ, share, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

bool FileHandle::ReopenForRead(HANDLE open_file) {
  if (!Close()) return false;
  // A duplicate reaches the very file object; ReOpenFile may look the file
  // up by its name again (Wine does). The duplicate shares the file position
  // with `open_file`, so it starts at 0 and `open_file` must stay unused.
  if (open_file == nullptr || open_file == INVALID_HANDLE_VALUE) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  HANDLE duplicate = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), open_file, ::GetCurrentProcess(), &duplicate,
                         GENERIC_READ, FALSE, 0))
    return false;
  handle_ = duplicate;
  LARGE_INTEGER start{};
  return ::SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) != FALSE;
}

bool FileHandle::CreateForWrite(const wchar_t* name, bool create_always, DWORD attributes) {
  return Create(name, GENERIC_WRITE, FILE_SHARE_READ, create_always ? CREATE_ALWAYS : CREATE_NEW,
                attributes);
}

bool FileHandle::OpenForWrite(const wchar_t* name, DWORD disposition) {
  return Create(name, GENERIC_WRITE, FILE_SHARE_READ, disposition, FILE_ATTRIBUTE_NORMAL);
}

bool FileHandle::Read(void* buffer, uint32_t size, uint32_t& read) {
  DWORD done = 0;
  const BOOL ok = ::ReadFile(handle_, buffer, std::min(size, kMaxChunk), &done, nullptr);
  read = done;
  return ok != FALSE;
}

bool FileHandle::WriteFull(const void* buffer, uint32_t size, uint32_t& written) {
  written = 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (written < size) {
    DWORD done = 0;
    const BOOL ok =
        ::WriteFile(handle_, bytes + written, std::min(size - written, kMaxChunk), &done, nullptr);
    written += done;
    if (!ok) return false;
    if (done == 0) break;
  }
  return true;
}

// SetFilePointerEx and GetFileSizeEx report failure directly; the older calls
// needed a last-error check that a stale error from an earlier call could
// fool on files of 4 GiB and more.
bool FileHandle::Seek(int64_t distance, DWORD origin, uint64_t& position) {
  LARGE_INTEGER move;
  move.QuadPart = distance;
  LARGE_INTEGER result{};
  if (!::SetFilePointerEx(handle_, move, &result, origin)) return false;
  position = static_cast<uint64_t>(result.QuadPart);
  return true;
}

bool FileHandle::SetLength(uint64_t length) {
  uint64_t position = 0;
  if (!Seek(static_cast<int64_t>(length), FILE_BEGIN, position)) return false;
  if (position != length) return false;
  return ::SetEndOfFile(handle_) != FALSE;
}

bool FileHandle::GetLength(uint64_t& length) const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_, &size)) return false;
  length = static_cast<uint64_t>(size.QuadPart);
  return true;
}

bool FileHandle::SetModificationTime(const FILETIME& time) {
  return ::SetFileTime(handle_, nullptr, nullptr, &time) != FALSE;
}

}  // namespace arc
