/*
 * Hashes a file with MD5 while it is still growing. offer raises offered_, the worker in run reads
 * and hashes up to that mark and raises digested_, and finish waits for the two to meet before it
 * joins the worker and produces the text. One mutex guards both counters and the flags, and one
 * condition variable wakes both sides. Once failed_ is set it stays set, and finish then gives an
 * empty text.
 */
#include "download/stream_digest.h"

#include <openssl/evp.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "download/digests.h"
#include "download/file_util.h"
#include "download/task_launch.h"

namespace rangedl {

namespace {

constexpr int64_t kReadSize = 1 << 20;

}  // namespace

StreamDigest::StreamDigest(const std::string& path) {
  file_ = ::CreateFileW(utf8_to_unicode(path).c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  context_ = context;
  if (file_ == INVALID_HANDLE_VALUE || !context || EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1) {
    // No thread is started on this path, which is why the later joins first test joinable().
    failed_ = true;
    return;
  }
  try {
    detail::before_task_start();
    thread_ = std::thread([this] { run(); });
  } catch (...) {
    // Without its thread the digest is only unusable: the caller then reads
    // the finished file instead.
    failed_ = true;
  }
}

StreamDigest::~StreamDigest() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  cond_.notify_all();
  // finish may have joined already. The join has to come before the handle and the context are
  // released, because run uses both.
  if (thread_.joinable()) thread_.join();
  if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
}

void StreamDigest::offer(int64_t end) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A repeated or lower mark is dropped, so offered_ only grows and a block size computed from
    // it stays valid without the lock.
    if (end <= offered_) return;
    offered_ = end;
  }
  cond_.notify_all();
}

void StreamDigest::run() {
  std::vector<unsigned char> block(static_cast<size_t>(kReadSize));
  auto* context = static_cast<EVP_MD_CTX*>(context_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cond_.wait(lock, [this] { return stopping_ || failed_ || offered_ > digested_; });
    // finish() stops the thread only once everything offered is digested;
    // the destructor stops it at once.
    if (failed_ || stopping_) break;
    // With 2,500,000 bytes offered, the rounds take 1,048,576, 1,048,576 and 402,848 bytes.
    const int64_t want = std::min(kReadSize, offered_ - digested_);
    // Reading and hashing run unlocked so that offer never waits for the disk.
    lock.unlock();
    // The handle is read in order from offset 0, so its position is always
    // the number of bytes digested.
    DWORD read = 0;
    const bool ok = ::ReadFile(static_cast<HANDLE>(file_), block.data(), static_cast<DWORD>(want), &read, nullptr) &&
                    read == static_cast<DWORD>(want) && EVP_DigestUpdate(context, block.data(), read) == 1;
    lock.lock();
    if (!ok) {
      failed_ = true;
    } else {
      digested_ += want;
    }
    cond_.notify_all();
  }
  cond_.notify_all();
}

std::string StreamDigest::finish(int64_t size) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // A size other than the offered mark fails at once instead of waiting; failed_ also ends the
    // worker's wait.
    if (failed_ || offered_ != size) {
      failed_ = true;
    } else {
      cond_.wait(lock, [this] { return failed_ || digested_ == offered_; });
    }
    stopping_ = true;
  }
  cond_.notify_all();
  if (thread_.joinable()) thread_.join();
  // No lock is needed here: the worker has been joined.
  if (failed_ || digested_ != size) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &length) != 1 || length != 16) return {};
  return hex_lower(digest, length);
}

}  // namespace rangedl
