#include "download/target_file.h"

#include <windows.h>

#include "download/file_util.h"

namespace rangedl {

TargetFile::TargetFile(std::string path) : path_(std::move(path)) {}

TargetFile::~TargetFile() { close(); }

bool TargetFile::open() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (file_) return false;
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
  if (offset != position_) {
    if (_fseeki64(file_, offset, SEEK_SET) != 0) return 0;
    position_ = offset;
  }
  const size_t written = std::fwrite(data, 1, static_cast<size_t>(length), file_);
  std::fflush(file_);
  position_ += static_cast<int64_t>(written);
  return static_cast<int64_t>(written);
}

int64_t TargetFile::file_size() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (file_) {
    if (_fseeki64(file_, 0, SEEK_END) != 0) return -1;
    const int64_t size = _ftelli64(file_);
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
  close();
  return ::MoveFileExW(utf8_to_unicode(path_).c_str(), utf8_to_unicode(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace rangedl
