#pragma once
// One Windows file handle. Every read or write call to Windows moves at most
// 4 MiB; every operation answers success and leaves the last error set.
#include <windows.h>

#include <cstdint>

namespace arc {

class FileHandle {
 public:
  static constexpr uint32_t kMaxChunk = 0x400000;

  FileHandle() = default;
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

  bool Close();
  bool Create(const wchar_t* name, DWORD access, DWORD share, DWORD disposition, DWORD flags);
  bool OpenForRead(const wchar_t* name, bool share_for_write);
  // A duplicate of `open_file` (opened for reading), at the start of the
  // file; the path is not looked up again. It shares the file position with
  // `open_file`, which must not be read meanwhile.
  bool ReopenForRead(HANDLE open_file);
  // A new file carries the attributes it is created with (FILE_ATTRIBUTE_NORMAL
  // when none are given); the handle writes even when they hold read-only.
  bool CreateForWrite(const wchar_t* name, bool create_always,
                      DWORD attributes = FILE_ATTRIBUTE_NORMAL);
  bool OpenForWrite(const wchar_t* name, DWORD disposition);

  bool Read(void* buffer, uint32_t size, uint32_t& read);
  bool WriteFull(const void* buffer, uint32_t size, uint32_t& written);
  bool Seek(int64_t distance, DWORD origin, uint64_t& position);
  bool SetLength(uint64_t length);
  bool GetLength(uint64_t& length) const;
  bool SetModificationTime(const FILETIME& time);

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace arc
