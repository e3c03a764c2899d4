#pragma once
// One byte range of the file, transferred by one libcurl easy handle into
// the shared temporary file, through a memory cache.
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "download/download_options.h"

namespace rangedl {

class SliceManager;

// libcurl's receive buffer per transfer. Under Wine every socket read is a
// costly call, so the buffer is large; but Wine also touches every page of
// the buffer it is given before each read, so libcurl's largest (10 MiB)
// costs more per read than it saves and is fresh memory for every slice.
// 512 KiB lets one read take what loopback delivers at a time.
inline constexpr long kReceiveBufferSize = 512 * 1024;

// The only protocols a download speaks, redirects included: libcurl would
// also read file://, smb:// and the like.
inline constexpr char kWebProtocols[] = "http,https";

enum class SliceStatus : int32_t {
  NOT_STARTED = 0,
  STARTING = 1,
  DOWNLOADING = 2,
  FAILED = 3,
  COMPLETED = 4,
  ENDED = 5,  // an open-ended transfer that ended without error
};

class Slice {
 public:
  Slice(int32_t index, int64_t begin, int64_t end, int64_t capacity, std::shared_ptr<SliceManager> manager);
  virtual ~Slice();
  Slice(const Slice&) = delete;
  Slice& operator=(const Slice&) = delete;

  Result start(CURLM* multi, int64_t cache_size, int64_t max_speed);
  Result release_handle(CURLM* multi);
  bool flush_to_disk();
  bool write_body(const char* data, int64_t length);

  int32_t index() const { return index_; }
  int64_t begin() const { return begin_; }
  int64_t end() const { return end_; }
  bool open_ended() const { return end_ == -1; }
  int64_t capacity() const { return capacity_.load(); }
  int64_t cached() const { return cached_.load(); }
  // Bytes received so far: written plus still cached.
  int64_t received() const { return capacity_.load() + cached_.load(); }
  // True for a closed range whose bytes are all received.
  bool full() const { return end_ != -1 && received() == end_ - begin_ + 1; }
  bool has_cache() const { return buffer_ != nullptr; }
  CURL* curl_handle() const { return curl_; }
  // The HTTP status of the last transfer (0 when none arrived).
  long response_code() const { return response_code_; }

  SliceStatus status() const { return status_.load(); }
  void set_status(SliceStatus status) { status_.store(status); }
  int32_t failed_times() const { return failed_times_; }
  void increase_failed_times() { ++failed_times_; }

  // Drops the data of this slice (written and cached) so that the next
  // start fetches it from its first byte.
  void discard();
  // Makes this slice the one open-ended slice of the whole file, with the
  // transfer in progress (a whole-file answer) as its data from byte 0 and
  // a failure count of its own. Job thread, after the manager took this
  // slice as the file's one stream (SliceManager::note_ranges_ignored).
  void become_whole_file();

  // True when this slice's last transfer was ended on purpose because the
  // server answered its range with something else (the server ignores
  // ranges): not a failure of the slice.
  bool stopped_for_ranges() const { return stopped_for_ranges_; }
  // Where the last transfer asked to start (begin + capacity at its start).
  int64_t request_offset() const { return request_offset_; }
  // True when the last transfer started after the job had found that the
  // server ignores ranges.
  bool knew_ranges_ignored() const { return knew_ranges_ignored_; }

 private:
  static size_t __SliceWriteBodyCallback(char* data, size_t size, size_t count, void* slice);
  static size_t __SliceHeaderCallback(char* data, size_t size, size_t count, void* slice);
  // Checks the first block of a reply against what this slice asked for.
  bool accept_response();
  // Writes the cache at begin + capacity; false when not all of it landed.
  bool flush_locked(bool report);
  Result fail_start(Result result);
  // Counts bytes that reached the temporary file.
  void add_capacity(int64_t written);
  // Hands the cache buffer back to the manager (or frees it) and forgets it.
  void drop_buffer();
  // Forgets the bytes received (written and cached), under the slice's lock.
  void drop_data_locked();

  // Fixed from construction, except when the slice takes over a whole-file
  // answer (become_whole_file); job thread only.
  int32_t index_;
  int64_t begin_;
  int64_t end_;
  std::atomic<int64_t> capacity_;
  CURL* curl_ = nullptr;
  curl_slist* header_chunk_ = nullptr;
  int64_t cache_size_ = 0;
  std::atomic<int64_t> cached_{0};
  char* buffer_ = nullptr;
  int64_t buffer_allocated_ = 0;
  std::atomic<SliceStatus> status_{SliceStatus::NOT_STARTED};
  int32_t failed_times_ = 0;
  std::shared_ptr<SliceManager> manager_;
  std::mutex lock_;

  // Per transfer: where the request started and what the reply said.
  int64_t request_offset_ = 0;
  int64_t content_range_start_ = -1;
  int64_t content_range_last_ = -1;
  int64_t content_range_total_ = -1;  // -1: not given, or "*"
  bool knew_ranges_ignored_ = false;
  bool stopped_for_ranges_ = false;
  long response_code_ = 0;
  bool response_checked_ = false;
};

}  // namespace rangedl
