#pragma once
// The resumable multi-slice HTTP downloader: one file at a time, each start
// runs as one asynchronous job whose result arrives through a shared future
// and the result callback.
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "download/download_options.h"

namespace rangedl {

class EntryHandler;

class Downloader {
 public:
  Downloader();
  // Waits for a running job to end (it is not stopped).
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  std::shared_future<Result> start(const std::string& url, const std::string& target_file_path,
                                   ResultCallback result_callback = {}, ProgressCallback progress_callback = {},
                                   SpeedCallback speed_callback = {});
  // stop, pause, resume and state never wait and may be called from any
  // thread, the job's own progress and speed callbacks included.
  void stop();
  void pause();
  void resume();
  DownloadState state() const;

  // Setters: ALREADY_DOWNLOADING while a job's task runs; the INVALID_*
  // code of the option for a value outside its range.
  Result set_thread_num(int32_t thread_num);
  Result set_slice_policy(int32_t policy, int64_t value);
  Result set_hash_verify(int32_t policy, int32_t type, const std::string& value);
  Result set_network_conn_timeout(int32_t milliseconds);
  Result set_network_read_timeout(int32_t seconds);
  Result set_fetch_file_info_retry(int32_t times);
  Result set_min_speed(int32_t bytes_per_second, int32_t duration_seconds);
  Result set_max_speed(int32_t bytes_per_second);
  Result set_disk_cache_size(int32_t bytes);
  Result set_slice_max_failed_times(int32_t times);
  Result set_tmp_file_expired_time(int32_t seconds);
  Result set_unfinished_slice_policy(int32_t policy);
  Result set_content_md5_enabled(bool enabled);
  Result set_redirected_url_check(bool enabled);
  Result set_fetch_file_info_head_method(bool head);
  Result set_http_headers(const std::map<std::string, std::string>& headers);
  Result set_proxy(const std::string& proxy);
  Result set_verbose_callback(VerboseCallback callback);
  Result set_user_stop_event(Event* event);
  Result set_stream_md5(bool enabled);

  // With stream_md5 set: the lower-case hex MD5 of the file that the last
  // job completed, digested while it was written; empty when that job has
  // not ended, did not succeed, or could not digest the file on the way.
  std::string streamed_md5() const;

  const DownloadOptions& options() const { return options_; }

 private:
  std::shared_ptr<EntryHandler> current_job() const;
  template <typename Apply>
  Result set_option(bool valid, Result invalid, Apply apply);

  DownloadOptions options_;
  std::mutex start_mutex_;        // start, the setters and the destructor
  mutable std::mutex job_mutex_;  // the job pointer only; never held while waiting
  std::shared_ptr<EntryHandler> job_;
  // The answer of a start that failed so badly that not even a future for
  // its code could be made: made up front, while memory is there.
  std::shared_future<Result> unstarted_;
};

}  // namespace rangedl
