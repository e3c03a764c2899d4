#pragma once
// One download job: file information, slice plan, the transfer loop over a
// libcurl multi handle, and the final check and move.
#include <winsock2.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "download/download_options.h"

namespace rangedl {

class SliceManager;
class ProgressHandler;
class SpeedHandler;

// Header data of the file-information request.
struct FileInfo {
  bool accept_ranges = true;
  int64_t file_size = -1;
  std::string content_md5;
  std::string redirect_url;  // the effective URL after redirects
};

// Owns one easy handle.
class ScopedCurl {
 public:
  ScopedCurl() : handle_(curl_easy_init()) {}
  ~ScopedCurl() {
    if (handle_) curl_easy_cleanup(handle_);
  }
  ScopedCurl(const ScopedCurl&) = delete;
  ScopedCurl& operator=(const ScopedCurl&) = delete;
  CURL* get() const { return handle_; }

 private:
  CURL* handle_;
};

class EntryHandler {
 public:
  EntryHandler();
  virtual ~EntryHandler();
  EntryHandler(const EntryHandler&) = delete;
  EntryHandler& operator=(const EntryHandler&) = delete;

  // An invalid future when the job's task could not start: the job has then
  // ended (STOPPED) without calling the result callback.
  std::shared_future<Result> start(DownloadOptions* options);

  // Safe from any thread, the job's own callback threads included: they
  // only touch atomics and the stop event, never a libcurl handle.
  void stop();
  void pause();
  void resume();
  DownloadState state() const { return static_cast<DownloadState>(state_.load()); }
  bool has_plan() const { return has_plan_.load(); }
  // The MD5 of the file of a successful job, digested while it was written;
  // empty otherwise. Read once the job has ended.
  const std::string& streamed_md5() const { return streamed_md5_; }
  // True once the job's task has returned.
  bool finished() const;
  void wait() const;

 private:
  Result run();
  Result download();
  bool fetch_file_info(const std::string& url, FileInfo& info);
  void check_done_slices();
  bool stop_requested() const;
  void release_all_handles();
  // After an exception in the job: reports it and frees the transfers that
  // were running.
  void abandon_transfers(const char* what) noexcept;

  static size_t __WriteBodyCallback(char* data, size_t size, size_t count, void* user);
  static size_t __WriteHeaderCallback(char* data, size_t size, size_t count, void* user);
  static int __FetchProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  std::shared_future<Result> task_;
  DownloadOptions* options_ = nullptr;
  std::shared_ptr<SliceManager> slice_manager_;
  std::shared_ptr<ProgressHandler> progress_handler_;
  std::shared_ptr<SpeedHandler> speed_handler_;
  CURLM* multi_ = nullptr;
  std::shared_ptr<ScopedCurl> info_curl_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> pause_{false};
  std::atomic<int32_t> state_{STOPPED};
  std::atomic<bool> has_plan_{false};
  std::string streamed_md5_;
};

}  // namespace rangedl
