#pragma once
// The MD5 of the temporary file, computed while the file is being written:
// the job says how far the file is final from its first byte, and a thread
// of its own reads and digests up to there. The caller then needs no second
// pass over the finished file, most of which was digested during the
// transfer.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace rangedl {

class StreamDigest {
 public:
  // Opens its own read handle on `path`; a file that does not open leaves
  // the digest unusable (finish gives an empty text).
  explicit StreamDigest(const std::string& path);
  // Stops the thread (a read in progress ends first) and closes the file.
  ~StreamDigest();
  StreamDigest(const StreamDigest&) = delete;
  StreamDigest& operator=(const StreamDigest&) = delete;

  // Bytes [0, end) hold their final content; never moves backwards.
  void offer(int64_t end);
  // Waits until everything offered is digested and gives the lower-case hex
  // MD5 of the first `size` bytes; empty when they were not all offered or
  // a read failed. Ends the thread.
  std::string finish(int64_t size);

 private:
  void run();

  void* file_;  // HANDLE
  void* context_ = nullptr;  // EVP_MD_CTX
  std::mutex mutex_;
  std::condition_variable cond_;
  int64_t offered_ = 0;
  int64_t digested_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
  std::thread thread_;
};

}  // namespace rangedl
