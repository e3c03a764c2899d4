/*
 * Turns each accepted start into one asynchronous EntryHandler job and guards the options that the
 * job reads through a pointer. A start checks that the previous job is stopped, validates its
 * arguments, waits for the old task to end, fills the options and then publishes and launches the
 * new job. The setters share one gate that refuses changes while a task may still read the
 * options. Control calls take a counted reference to the current job and work on it without
 * holding a lock.
 */
#include "download/downloader.h"

#include "download/entry_handler.h"
#include "download/file_util.h"
#include "download/task_launch.h"

namespace rangedl {

namespace {

// Without a task of its own the refusal answers on the caller's thread.
std::shared_future<Result> Refuse(Result code, ResultCallback callback) {
  // The callback moves into shared storage so that the task and the inner handler both hold it:
  // when launching throws, the handler can still answer.
  try {
    auto shared = std::make_shared<ResultCallback>(std::move(callback));
    try {
      return launch_task([code, shared] {
               deliver_result(*shared, code);
               return code;
             })
          .share();
    } catch (...) {
      deliver_result(*shared, code);
    }
  } catch (...) {
    deliver_result(callback, code);  // still here: the copy above was never made
  }
  return ready_result(code);
}

// Strips spaces only, not tabs or line ends. For "  a b " first is 2 and last is 4, so substr(2,
// 3) gives "a b"; text of spaces alone gives an empty string.
std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

Downloader::Downloader() : unstarted_(ready_result(UNKNOWN_ERROR)) {}

Downloader::~Downloader() {
  std::lock_guard<std::mutex> start_lock(start_mutex_);
  // job_mutex_ is free during the wait because the job's callbacks may call stop or state, which
  // need it; holding it here could deadlock.
  std::shared_ptr<EntryHandler> job = current_job();
  if (job) job->wait();
  std::lock_guard<std::mutex> lock(job_mutex_);
  job_.reset();
}

// The returned copy keeps the job alive after the lock is released, even if a start replaces job_
// meanwhile.
std::shared_ptr<EntryHandler> Downloader::current_job() const {
  std::lock_guard<std::mutex> lock(job_mutex_);
  return job_;
}

// Must not be called from the job's own result callback: that runs inside the task, so the wait
// below would wait for itself.
std::shared_future<Result> Downloader::start(const std::string& url, const std::string& target_file_path,
                                             ResultCallback result_callback, ProgressCallback progress_callback,
                                             SpeedCallback speed_callback) {
  // No exception leaves here: the result callback is still ours until the
  // options take it, and from then on the job answers for it.
  bool callback_given_away = false;
  try {
    std::lock_guard<std::mutex> start_lock(start_mutex_);
    std::shared_ptr<EntryHandler> previous = current_job();
    // STOPPED does not prove that the task has ended: stop sets it at once while the task may
    // still be winding down, hence the separate wait further on.
    if (previous && previous->state() != STOPPED) return Refuse(ALREADY_DOWNLOADING, std::move(result_callback));
    if (url.empty()) return Refuse(INVALID_URL, std::move(result_callback));
    const std::string target = normalize_target_path(target_file_path);
    if (target.empty()) return Refuse(INVALID_TARGET_FILE_PATH, std::move(result_callback));

    // The previous job reads the options until its task ends (its finish
    // moves the file onto the old target): let it end before they change.
    if (previous) previous->wait();
    previous.reset();

    // Whatever may run out of memory comes before the callbacks are moved, so a failure up to
    // there is still answered through result_callback.
    auto job = std::make_shared<EntryHandler>();
    options_.url = TrimBlanks(url);
    options_.target_file_path = target;
    options_.result_callback = std::move(result_callback);
    options_.progress_callback = std::move(progress_callback);
    options_.speed_callback = std::move(speed_callback);
    callback_given_away = true;

    std::shared_future<Result> future;
    {
      // Started under the lock, so that no stop reaches the job before it began.
      std::lock_guard<std::mutex> lock(job_mutex_);
      // This may destroy the previous handler, whose destructor waits for its task; that task has
      // already ended, so job_mutex_ is not held for long.
      job_ = job;
      // The job keeps this address, not a copy, so options_ must stay in place and unchanged until
      // the task ends.
      future = job->start(&options_);
    }
    // An invalid future means that no task was launched, so run will never deliver the result and
    // it is delivered here.
    if (future.valid()) return future;
    deliver_result(options_.result_callback, UNKNOWN_ERROR);
  } catch (...) {
    if (!callback_given_away) deliver_result(result_callback, UNKNOWN_ERROR);
  }
  try {
    return ready_result(UNKNOWN_ERROR);
  } catch (...) {
    return unstarted_;
  }
}

void Downloader::stop() {
  if (auto job = current_job()) job->stop();
}

// Has no effect before the job has planned its slices, or when it is not DOWNLOADING; the request
// is not remembered.
void Downloader::pause() {
  if (auto job = current_job()) job->pause();
}

void Downloader::resume() {
  if (auto job = current_job()) job->resume();
}

DownloadState Downloader::state() const {
  auto job = current_job();
  return job ? job->state() : STOPPED;
}

// A running job outranks a bad value: set_thread_num(0) during a download returns
// ALREADY_DOWNLOADING. The call can block while a start waits for the previous task.
template <typename Apply>
Result Downloader::set_option(bool valid, Result invalid, Apply apply) {
  std::lock_guard<std::mutex> start_lock(start_mutex_);
  auto job = current_job();
  // Both tests are needed, since after stop the state is STOPPED while the task may still read the
  // options.
  if (job && (job->state() != STOPPED || !job->finished())) return ALREADY_DOWNLOADING;
  if (!valid) return invalid;
  try {
    apply(options_);
  } catch (...) {
    return UNKNOWN_ERROR;  // a copy that found no memory
  }
  return SUCCESSED;
}

Result Downloader::set_thread_num(int32_t thread_num) {
  return set_option(thread_num >= 1 && thread_num <= 100, INVALID_THREAD_NUM,
                    [&](DownloadOptions& o) { o.thread_num = thread_num; });
}

Result Downloader::set_slice_policy(int32_t policy, int64_t value) {
  // The range test relies on the order of the enumerators: a policy placed after FIXED_NUM would
  // be refused.
  return set_option(policy >= AUTO && policy <= FIXED_NUM && value >= 0, INVALID_SLICE_POLICY,
                    [&](DownloadOptions& o) {
                      o.slice_policy = policy;
                      o.slice_policy_value = value;
                    });
}

Result Downloader::set_hash_verify(int32_t policy, int32_t type, const std::string& value) {
  return set_option(type >= MD5 && type <= SHA256, INVALID_HASH_POLICY, [&](DownloadOptions& o) {
    o.hash_verify_policy = policy;
    o.hash_type = type;
    o.hash_value = value;
  });
}

Result Downloader::set_network_conn_timeout(int32_t milliseconds) {
  return set_option(milliseconds >= 0, INVALID_NETWORK_CONN_TIMEOUT,
                    [&](DownloadOptions& o) { o.network_conn_timeout = milliseconds; });
}

Result Downloader::set_network_read_timeout(int32_t seconds) {
  // Zero is refused because libcurl would take it as switching the low-speed abort off.
  return set_option(seconds >= 1, INVALID_NETWORK_READ_TIMEOUT,
                    [&](DownloadOptions& o) { o.network_read_timeout = seconds; });
}

// Counts retries after the first request: 2 allows three requests in all.
Result Downloader::set_fetch_file_info_retry(int32_t times) {
  return set_option(times >= 0, INVALID_FETCH_FILE_INFO_RETRY_TIMES,
                    [&](DownloadOptions& o) { o.fetch_file_info_retry = times; });
}

Result Downloader::set_min_speed(int32_t bytes_per_second, int32_t duration_seconds) {
  return set_option(duration_seconds >= 0 && bytes_per_second >= -1, INVALID_NETWORK_READ_TIMEOUT,
                    [&](DownloadOptions& o) {
                      o.min_speed = bytes_per_second;
                      o.min_speed_duration = duration_seconds;
                    });
}

Result Downloader::set_max_speed(int32_t bytes_per_second) {
  // With valid fixed to true, the second argument is never returned.
  return set_option(true, SUCCESSED, [&](DownloadOptions& o) { o.max_speed = bytes_per_second; });
}

// The total for the job, divided among its transfers: 4000 bytes over four starting slices gives
// 1000 each.
Result Downloader::set_disk_cache_size(int32_t bytes) {
  return set_option(bytes >= 0, UNKNOWN_ERROR, [&](DownloadOptions& o) { o.disk_cache_size = bytes; });
}

// A slice restarts only while its failures are below this number: with 3, the third failure is
// final, and with 0 there is no restart.
Result Downloader::set_slice_max_failed_times(int32_t times) {
  return set_option(true, SUCCESSED, [&](DownloadOptions& o) { o.slice_max_failed_times = times; });
}

Result Downloader::set_tmp_file_expired_time(int32_t seconds) {
  return set_option(true, SUCCESSED, [&](DownloadOptions& o) { o.tmp_file_expired_time = seconds; });
}

Result Downloader::set_unfinished_slice_policy(int32_t policy) {
  return set_option(true, SUCCESSED, [&](DownloadOptions& o) { o.unfinished_slice_policy = policy; });
}

Result Downloader::set_content_md5_enabled(bool enabled) {
  return set_option(true, SUCCESSED, [&](DownloadOptions& o) { o.content_md5_enabled = enabled; });
}

Result Downloader::set_redirected_url_check(bool enabled) {
  return set_option(true, SUCCESSED, [&](DownloadOptions& o) { o.redirected_url_check = enabled; });
}

Result Downloader::set_fetch_file_info_head_method(bool head) {
  return set_option(true, SUCCESSED, [&](DownloadOptions& o) { o.fetch_file_info_head_method = head; });
}

Result Downloader::set_http_headers(const std::map<std::string, std::string>& headers) {
  return set_option(true, SUCCESSED, [&](DownloadOptions& o) { o.http_headers = headers; });
}

Result Downloader::set_proxy(const std::string& proxy) {
  return set_option(true, SUCCESSED, [&](DownloadOptions& o) { o.proxy = proxy; });
}

Result Downloader::set_verbose_callback(VerboseCallback callback) {
  // Moving out of the captured parameter works because apply runs at most once, before set_option
  // returns.
  return set_option(true, SUCCESSED, [&](DownloadOptions& o) { o.verbose_callback = std::move(callback); });
}

Result Downloader::set_stream_md5(bool enabled) {
  return set_option(true, SUCCESSED, [&](DownloadOptions& o) { o.stream_md5 = enabled; });
}

std::string Downloader::streamed_md5() const {
  auto job = current_job();
  try {
    // The task writes the digest without a lock, so it is read only once the task has finished.
    return job && job->finished() ? job->streamed_md5() : std::string();
  } catch (...) {
    return {};  // no digest: the caller reads the file instead
  }
}

// Only the pointer is kept: the event must outlive the jobs that use it, and null means no such
// event.
Result Downloader::set_user_stop_event(Event* event) {
  return set_option(true, SUCCESSED, [&](DownloadOptions& o) { o.user_stop_event = event; });
}

}  // namespace rangedl
