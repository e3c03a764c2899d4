#pragma once
// The temporary file that every slice writes into at its own offset, and
// that is finally moved onto the target.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace rangedl {

class TargetFile {
 public:
  explicit TargetFile(std::string path);
  virtual ~TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // Opens the file for update; true only when this call opened it.
  bool open();
  void close();
  bool is_open() const;
  // Writes at `offset`; returns the bytes written.
  int64_t write(int64_t offset, const void* data, int64_t length);
  // The file's length, or -1.
  int64_t file_size();
  // Closes the file and moves it onto `target` (replacing it).
  bool rename_to(const std::string& target);

  // Bytes below `end` have been handed to the stream digest and must not
  // change any more; a later write there (a slice fetched again) is noted.
  void guard_below(int64_t end);
  bool guarded_bytes_rewritten() const { return guarded_rewritten_.load(); }
  // A new digest begins from the first byte: nothing is guarded any more.
  void reset_guard() {
    guarded_end_ = 0;
    guarded_rewritten_ = false;
  }

  const std::string& path() const { return path_; }
  // The open file for hashing; hold lock() meanwhile.
  FILE* handle() const { return file_; }
  std::recursive_mutex& lock() { return mutex_; }

 private:
  mutable std::recursive_mutex mutex_;
  int64_t position_ = 0;
  std::string path_;
  FILE* file_ = nullptr;
  std::atomic<int64_t> guarded_end_{0};
  std::atomic<bool> guarded_rewritten_{false};
};

}  // namespace rangedl
