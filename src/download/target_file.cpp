/*
 * Lets several threads write at their own offsets through one shared FILE stream. The mutex makes
 * each seek and write one step, and position_ remembers where the stream stands so that
 * consecutive writes need no seek. The guard is kept in atomics, so it can be raised or queried
 * without waiting for a write in progress.
 */
#include "download/target_file.h"

#include <windows.h>

#include <algorithm>

#include "download/file_util.h"

namespace rangedl {

TargetFile::TargetFile(std::string path) : path_(std::move(path)) {}

TargetFile::~TargetFile() { close(); }

bool TargetFile::open() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (file_) return false;
  // The mode "rb+" keeps existing content and does not create a missing file.
  file_ = open_file(path_, "rb+");
  if (!file_) return false;
  position_ = 0;
  _fseeki64(file_, 0, SEEK_SET);
  return true;
}

void TargetFile::close() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!file_) return;
  std::fflush(file_);
  std::fclose(file_);
  file_ = nullptr;
}

bool TargetFile::is_open() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return file_ != nullptr;
}

int64_t TargetFile::write(int64_t offset, const void* data, int64_t length) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!file_ || !data || length <= 0 || offset < 0) return 0;
  // Only the start offset matters: with a guard at 4096, a write at 4000 sets the flag and one at
  // 4096 does not.
  if (offset < guarded_end_.load()) guarded_rewritten_ = true;
  if (offset != position_) {
    if (_fseeki64(file_, offset, SEEK_SET) != 0) return 0;
    position_ = offset;
  }
  // Pieces of 256 KiB: the runtime's fwrite slows down several times over
  // for blocks of a megabyte and more.
  constexpr int64_t kPiece = 256 * 1024;
  const auto* bytes = static_cast<const char*>(data);
  int64_t written = 0;
  while (written < length) {
    // A write of 600 KiB goes out as 256, 256 and 88 KiB.
    const size_t piece = static_cast<size_t>(std::min(kPiece, length - written));
    const size_t n = std::fwrite(bytes + written, 1, piece, file_);
    written += static_cast<int64_t>(n);
    if (n != piece) break;
  }
  std::fflush(file_);
  position_ += written;
  return written;
}

void TargetFile::guard_below(int64_t end) {
  int64_t current = guarded_end_.load();
  // A failed exchange reloads current, so the loop also ends when another thread has stored a
  // higher mark. The guard is never lowered here.
  while (end > current && !guarded_end_.compare_exchange_weak(current, end)) {
  }
}

int64_t TargetFile::file_size() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (file_) {
    if (_fseeki64(file_, 0, SEEK_END) != 0) return -1;
    const int64_t size = _ftelli64(file_);
    // Puts the stream back where position_ says it is; otherwise the next consecutive write would
    // skip its seek and land at the end.
    _fseeki64(file_, position_, SEEK_SET);
    return size;
  }
  FILE* file = open_file(path_, "rb");
  if (!file) return -1;
  int64_t size = -1;
  if (_fseeki64(file, 0, SEEK_END) == 0) size = _ftelli64(file);
  std::fclose(file);
  return size;
}

bool TargetFile::rename_to(const std::string& target) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // close takes the same mutex again, which works because it is recursive.
  close();
  return ::MoveFileExW(utf8_to_unicode(path_).c_str(), utf8_to_unicode(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace rangedl
