#include "download/entry_handler.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>

#include "download/file_util.h"
#include "download/progress_handler.h"
#include "download/slice.h"
#include "download/slice_manager.h"
#include "download/speed_handler.h"
#include "download/task_launch.h"
#include "download/verbose.h"

// curl_multi_fdset fills Winsock fd_sets of libcurl's own size: ours must
// have the same layout, so neither side may change FD_SETSIZE.
static_assert(FD_SETSIZE == 64, "libcurl is built with the default FD_SETSIZE");

namespace rangedl {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsCurlMultiOk(CURLMcode code) { return code == CURLM_OK || code == CURLM_CALL_MULTI_PERFORM; }

}  // namespace

EntryHandler::EntryHandler() = default;

EntryHandler::~EntryHandler() {
  if (task_.valid()) task_.wait();
  info_curl_.reset();
  progress_handler_.reset();
  speed_handler_.reset();
  if (slice_manager_) slice_manager_->clear();
  slice_manager_.reset();
}

std::shared_future<Result> EntryHandler::start(DownloadOptions* options) {
  options_ = options;
  // Reset here, on the caller's thread, rather than when the task begins:
  // a stop issued right after start must not be wiped out by the task.
  options_->stop_event->unset();
  stop_ = false;
  pause_ = false;
  state_ = DOWNLOADING;
  try {
    task_ = launch_task([this] { return run(); }).share();
  } catch (...) {
    // No task: the job ends here, as run would have ended it, and the
    // downloader is free for the next start.
    options_->stop_event->set();
    state_ = STOPPED;
    return {};
  }
  return task_;
}

bool EntryHandler::finished() const {
  return !task_.valid() || task_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void EntryHandler::wait() const {
  if (task_.valid()) task_.wait();
}

void EntryHandler::stop() {
  stop_ = true;
  if (options_) options_->stop_event->set();
  state_ = STOPPED;
}

void EntryHandler::pause() {
  if (!has_plan_) return;
  int32_t expected = DOWNLOADING;
  // Only a running job can be paused: a late pause must not leave a
  // finished job PAUSED, which would refuse every later start.
  if (state_.compare_exchange_strong(expected, PAUSED)) pause_ = true;
}

void EntryHandler::resume() {
  if (!has_plan_) return;
  int32_t expected = PAUSED;
  if (state_.compare_exchange_strong(expected, DOWNLOADING)) pause_ = false;
}

bool EntryHandler::stop_requested() const { return stop_ || options_->stop_requested(); }

Result EntryHandler::run() {
  Result result = UNKNOWN_ERROR;
  try {
    result = download();
    if (result == SUCCESSED && slice_manager_) streamed_md5_ = slice_manager_->streamed_md5();
  } catch (const std::exception& e) {
    abandon_transfers(e.what());
    result = stop_requested() ? CANCELED : UNKNOWN_ERROR;
  } catch (...) {
    abandon_transfers("unknown exception");
    result = stop_requested() ? CANCELED : UNKNOWN_ERROR;
  }
  options_->stop_event->set();
  speed_handler_.reset();
  progress_handler_.reset();
  has_plan_ = false;
  if (slice_manager_) slice_manager_->clear();
  slice_manager_.reset();
  // Whatever way the job ended, the downloader is free for the next start.
  state_ = STOPPED;
  pause_ = false;
  deliver_result(options_->result_callback, result);
  return result;
}

void EntryHandler::abandon_transfers(const char* what) noexcept {
  try {
    output_verbose(options_->verbose_callback, "Download job failed: %s.", what);
  } catch (...) {
  }
  if (!multi_) return;
  try {
    release_all_handles();
  } catch (...) {
  }
  curl_multi_cleanup(multi_);
  multi_ = nullptr;
}

void EntryHandler::release_all_handles() {
  if (!slice_manager_) return;
  for (auto& slice : slice_manager_->slices()) slice->release_handle(multi_);
}

Result EntryHandler::download() {
  const VerboseCallback& verbose = options_->verbose_callback;
  output_verbose(verbose, "URL: %s.", options_->url.c_str());
  output_verbose(verbose, "Thread number: %d.", options_->thread_num);
  output_verbose(verbose, "Disk Cache Size: %ld.", static_cast<long>(options_->disk_cache_size));
  output_verbose(verbose, "Target file path: %s.", options_->target_file_path.c_str());
  output_verbose(verbose, "Fetching file size...");

  FileInfo info;
  int32_t failures = 0;
  while (!fetch_file_info(options_->url, info)) {
    if (stop_requested()) return CANCELED;
    output_verbose(verbose, "Fetching file size failed, retry...");
    if (++failures > options_->fetch_file_info_retry) {
      output_verbose(verbose, "Fetch file size failed.");
      return FETCH_FILE_INFO_FAILED;
    }
  }
  output_verbose(verbose, "File size: %lld.", static_cast<long long>(info.file_size));

  if (info.file_size == 0) {
    return create_fixed_size_file(options_->target_file_path, 0) ? SUCCESSED : CREATE_TARGET_FILE_FAILED;
  }

  output_verbose(verbose, "Content MD5: %s.", info.content_md5.c_str());
  output_verbose(verbose, "Redirect URL: %s.", info.redirect_url.c_str());
  slice_manager_ = std::make_shared<SliceManager>(options_, info.redirect_url);
  if (slice_manager_->load_exist_slice(info.file_size, info.content_md5) != SUCCESSED) {
    slice_manager_->set_file_size(info.file_size);
    slice_manager_->set_content_md5(info.content_md5);
    const Result planned = slice_manager_->make_slices(info.accept_ranges);
    if (planned != SUCCESSED) return planned;
  }
  has_plan_ = true;

  if (slice_manager_->check_integrity(false) == SUCCESSED) {
    output_verbose(verbose, "All of slices have been downloaded.");
    // The bytes were kept from an earlier job, perhaps one whose hash check
    // failed: they are checked like freshly downloaded ones.
    const Result finished = slice_manager_->finish(true, nullptr);
    if (finished == HASH_VERIFY_NOT_PASS) {
      // Known-bad bytes: let the next job download the file afresh.
      slice_manager_->remove_index_file();
    }
    return finished;
  }

  multi_ = curl_multi_init();
  if (!multi_) {
    output_verbose(verbose, "curl_multi_init failed.");
    return INIT_CURL_MULTI_FAILED;
  }
  auto cleanup_multi = [this] {
    release_all_handles();
    curl_multi_cleanup(multi_);
    multi_ = nullptr;
  };

  slice_manager_->start_stream_digest();

  auto& slices = slice_manager_->slices();
  int32_t startable = 0;
  for (const auto& slice : slices) {
    if (slice->status() == SliceStatus::NOT_STARTED && (slice->open_ended() || !slice->full())) ++startable;
  }
  const int32_t n = std::min(options_->thread_num, startable);
  const int32_t cache_per_slice = n > 0 ? options_->disk_cache_size / n : options_->disk_cache_size;
  const int32_t speed_per_slice =
      (n > 0 && options_->max_speed != -1) ? options_->max_speed / n : options_->max_speed;
  output_verbose(verbose, "Disk cache per slice: %lld.", static_cast<long long>(cache_per_slice));
  output_verbose(verbose, "Max speed per slice: %lld.", static_cast<long long>(speed_per_slice));

  if (options_->thread_num < 1) {
    output_verbose(verbose, "No available slice.");
    cleanup_multi();
    return UNKNOWN_ERROR;
  }

  // Until a server has answered a range with that range, one transfer asks
  // alone: a server that ignores ranges then sends the file once, in one
  // stream, rather than once for every slice that asked at the same time.
  bool held_back = startable > 1 && options_->thread_num > 1 && !slice_manager_->ranges_honoured();
  const int32_t first_starts = held_back ? 1 : options_->thread_num;
  int32_t started = 0;
  for (int32_t i = 0; i < first_starts; ++i) {
    std::shared_ptr<Slice> next;
    for (auto& slice : slices) {
      if (slice->status() == SliceStatus::NOT_STARTED) {
        next = slice;
        break;
      }
    }
    if (!next) break;
    next->set_status(SliceStatus::STARTING);
    const Result r = next->start(multi_, cache_per_slice, speed_per_slice);
    if (r != SUCCESSED) {
      output_verbose(verbose, "Slice<%d> start downloading failed: %s.", next->index(), result_name(r));
      cleanup_multi();
      return r;
    }
    output_verbose(verbose, "Slice<%d> start downloading.", next->index());
    ++started;
  }
  if (started == 0) {
    output_verbose(verbose, "No available slice.");
    cleanup_multi();
    return UNKNOWN_ERROR;
  }

  if (options_->progress_callback) progress_handler_ = std::make_shared<ProgressHandler>(options_, slice_manager_);
  if (options_->speed_callback)
    speed_handler_ = std::make_shared<SpeedHandler>(slice_manager_->received_total(), options_, slice_manager_);

  long timeout_ms = -1;
  curl_multi_timeout(multi_, &timeout_ms);
  if (timeout_ms < 1) {
    timeout_ms = 100;
  } else if (timeout_ms >= 2000) {
    timeout_ms = 1000;
  }
  int running = 0;
  curl_multi_perform(multi_, &running);

  output_verbose(verbose, "Start downloading.");
  int64_t last_flush = NowMs();
  Event* user_stop = options_->user_stop_event;
  for (;;) {
    if (pause_ && !options_->stop_event->wait(50)) {
      while (pause_ && !options_->stop_event->is_set() && !(user_stop && user_stop->is_set()))
        options_->stop_event->wait(50);
    }
    if (options_->stop_event->is_set() || (user_stop && user_stop->is_set())) break;

    if (NowMs() - last_flush >= 10000) {
      slice_manager_->flush_all_slices();
      slice_manager_->flush_index_file();
      last_flush = NowMs();
    }

    fd_set read_set, write_set, except_set;
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    FD_ZERO(&except_set);
    int max_fd = -1;
    CURLMcode code = curl_multi_fdset(multi_, &read_set, &write_set, &except_set, &max_fd);
    if (!IsCurlMultiOk(code)) {
      output_verbose(verbose, "curl_multi_fdset failed, code: %ld(%s).", static_cast<long>(code),
                     curl_multi_strerror(code));
      break;
    }
    if (max_fd == -1) {
      // Nothing to wait on: libcurl says how long it may wait, up to the
      // usual 100 ms. When nothing is alive at all (a restarted transfer
      // ended within its first perform), its message is read at once below.
      long wait_ms = -1;
      curl_multi_timeout(multi_, &wait_ms);
      if (running > 0 || wait_ms >= 0) ::Sleep(wait_ms < 0 || wait_ms > 100 ? 100 : std::max<long>(wait_ms, 1));
    } else {
      timeval tv;
      tv.tv_sec = timeout_ms / 1000;
      tv.tv_usec = (timeout_ms % 1000) * 1000;
      if (::select(max_fd + 1, &read_set, &write_set, &except_set, &tv) < 0) ::Sleep(50);
    }

    code = curl_multi_perform(multi_, &running);
    if (!IsCurlMultiOk(code)) {
      output_verbose(verbose, "curl_multi_fdset failed, code: %ld(%s).", static_cast<long>(code),
                     curl_multi_strerror(code));
      break;
    }

    if (slice_manager_->ranges_ignored() && !slice_manager_->single_stream()) {
      slice_manager_->use_single_stream(multi_);
      held_back = false;
      running = slices.front()->status() == SliceStatus::DOWNLOADING ? 1 : 0;
    }
    if (held_back && slice_manager_->ranges_honoured()) {
      // Ranges work: the slices held back start now, as they would have at
      // the beginning.
      held_back = false;
      int32_t more = 0;
      for (auto& slice : slices) {
        if (running + more >= options_->thread_num) break;
        if (slice->status() != SliceStatus::NOT_STARTED) continue;
        slice->set_status(SliceStatus::STARTING);
        const Result r = slice->start(multi_, cache_per_slice, speed_per_slice);
        if (r != SUCCESSED) {
          output_verbose(verbose, "Slice<%d> start downloading failed: %s.", slice->index(), result_name(r));
          continue;
        }
        output_verbose(verbose, "Slice<%d> start downloading.", slice->index());
        ++more;
      }
      running += more;
    }

    // While the first transfer waits for its answer, nothing else starts.
    const bool waiting_for_first_answer = held_back && running > 0;
    if (running < options_->thread_num) {
      check_done_slices();
    }
    if (running < options_->thread_num && !waiting_for_first_answer) {
      std::shared_ptr<Slice> chosen;
      std::shared_ptr<Slice> first_failed, first_ended;
      bool any_downloading = false;
      for (auto& slice : slices) {
        const SliceStatus status = slice->status();
        if (status == SliceStatus::NOT_STARTED && !chosen) chosen = slice;
        if (status == SliceStatus::FAILED && !first_failed) first_failed = slice;
        if (status == SliceStatus::ENDED && !first_ended) first_ended = slice;
        if (status == SliceStatus::DOWNLOADING) any_downloading = true;
      }
      if (!chosen && first_failed) {
        if (first_failed->failed_times() < options_->slice_max_failed_times) {
          output_verbose(verbose, "Re-download slice<%d>.", first_failed->index());
          chosen = first_failed;
          // A server that ignores ranges sends the file from its first byte
          // again: what the slice kept cannot be resumed.
          if (slice_manager_->ranges_ignored()) chosen->discard();
        }
      } else if (!chosen && !any_downloading && first_ended) {
        if (slice_manager_->file_size() == -1 || slice_manager_->check_integrity(false) == SUCCESSED) {
          first_ended->set_status(SliceStatus::COMPLETED);
        } else if (first_ended->failed_times() < options_->slice_max_failed_times) {
          output_verbose(verbose, "Re-download slice<%d>.", first_ended->index());
          chosen = first_ended;
          // As for a failed slice: a resume would get the whole file again.
          if (slice_manager_->ranges_ignored()) chosen->discard();
        }
      }
      if (chosen) {
        chosen->set_status(SliceStatus::STARTING);
        const int32_t cache = options_->disk_cache_size / (running + 1);
        const int32_t speed = options_->max_speed != -1 ? options_->max_speed / (running + 1) : -1;
        const Result r = chosen->start(multi_, cache, speed);
        if (running == 0) {
          if (r != SUCCESSED) {
            running = 1;
            output_verbose(verbose, "Slice<%d> start downloading failed: %s.", chosen->index(), result_name(r));
          } else {
            curl_multi_perform(multi_, &running);
            output_verbose(verbose, "Slice<%d> start downloading.", chosen->index());
          }
        }
      }
    }
    if (running <= 0 && !pause_) {
      // A transfer restarted above can end inside that same perform call;
      // its slice then still waits for its message on the next pass.
      bool unfinished = false;
      for (const auto& slice : slices) {
        if (slice->status() == SliceStatus::DOWNLOADING) unfinished = true;
      }
      if (!unfinished) break;
    }
  }

  output_verbose(verbose, "Downloading end.");
  Result result = slice_manager_->finish(true, multi_);
  curl_multi_cleanup(multi_);
  multi_ = nullptr;
  if (result != SUCCESSED) {
    if (stop_requested()) result = CANCELED;
    return result;
  }
  output_verbose(verbose, "All success!");
  return SUCCESSED;
}

void EntryHandler::check_done_slices() {
  const VerboseCallback& verbose = options_->verbose_callback;
  int remaining = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &remaining)) {
    if (msg->msg != CURLMSG_DONE) continue;
    std::shared_ptr<Slice> slice;
    for (auto& candidate : slice_manager_->slices()) {
      if (candidate->curl_handle() == msg->easy_handle) {
        slice = candidate;
        break;
      }
    }
    if (!slice) continue;
    const CURLcode code = msg->data.result;
    long http_status = 0;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &http_status);
    const bool range_error = code == CURLE_RANGE_ERROR && slice->open_ended() && slice->request_offset() > 0;
    if (slice->stopped_for_ranges() || range_error) {
      // Ended because the server did not answer its range (libcurl itself
      // ends a transfer resumed from an offset that gets the whole file):
      // the slice starts again from its first byte. Finding out that the
      // server ignores ranges costs no failure; a transfer that already
      // knew it and still ends this way is a failure of the stream, or such
      // a server would be asked again for ever.
      if (range_error) {
        output_verbose(verbose, "Slice<%d> got the whole file for a range from %lld.", slice->index(),
                       static_cast<long long>(slice->request_offset()));
        slice_manager_->note_ranges_ignored(nullptr);
      }
      slice->discard();
      if (slice->knew_ranges_ignored()) {
        slice->set_status(SliceStatus::FAILED);
        slice->increase_failed_times();
      } else {
        slice->set_status(SliceStatus::NOT_STARTED);
      }
    } else if (code != CURLE_OK) {
      output_verbose(verbose, "Slice<%d> download failed %ld(%s).", slice->index(), static_cast<long>(code),
                     curl_easy_strerror(code));
      slice->set_status(SliceStatus::FAILED);
      slice->increase_failed_times();
    } else if (http_status != 200 && http_status != 206) {
      // An error reply without a body passes the write checks untouched.
      output_verbose(verbose, "Slice<%d> download failed, HTTP status %ld.", slice->index(), http_status);
      slice->set_status(SliceStatus::FAILED);
      slice->increase_failed_times();
    } else if (!slice->open_ended()) {
      if (slice->full()) {
        slice->set_status(SliceStatus::COMPLETED);
      } else {
        slice->set_status(SliceStatus::FAILED);
        slice->increase_failed_times();
      }
    } else {
      slice->set_status(SliceStatus::ENDED);
      const int64_t size = slice_manager_->file_size();
      if (size >= 0 && slice->begin() + slice->received() < size) {
        // A body that ends cleanly short of the file: a failure of the
        // stream, counted so that a server that always does so is not
        // asked for ever.
        output_verbose(verbose, "Slice<%d> ended at %lld of %lld bytes.", slice->index(),
                       static_cast<long long>(slice->begin() + slice->received()), static_cast<long long>(size));
        slice->increase_failed_times();
      }
    }
    slice->release_handle(multi_);
  }
}

size_t EntryHandler::__WriteBodyCallback(char*, size_t size, size_t count, void*) { return size * count; }

size_t EntryHandler::__WriteHeaderCallback(char* data, size_t size, size_t count, void* user) try {
  auto* info = static_cast<FileInfo*>(user);
  if (!info) return static_cast<size_t>(-1);
  const size_t length = size * count;
  const std::string line(data, length);
  if (line.rfind("HTTP/", 0) == 0) {
    // Each reply of a redirect chain starts afresh: a length given by a
    // redirect must not stand for a final reply that gives none.
    const std::string redirect_url = info->redirect_url;
    *info = FileInfo{};
    info->redirect_url = redirect_url;
    return length;
  }
  if (line.size() < 2) return length;
  const auto separator = line.find(": ");
  if (separator == std::string::npos) return length;
  std::string name = line.substr(0, separator);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string value = line.substr(separator + 2);
  if (value.size() >= 2) value.resize(value.size() - 2);
  if (name == "content-length") {
    info->file_size = std::strtoll(value.c_str(), nullptr, 10);
  } else if (name == "content-md5") {
    info->content_md5 = value;
  } else if (name == "accept-ranges") {
    if (_stricmp(value.c_str(), "none") == 0) info->accept_ranges = false;
  }
  return length;
} catch (...) {
  // Nothing may unwind into libcurl: 0 ends the request with an error.
  return 0;
}

int EntryHandler::__FetchProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // libcurl calls this on the job's thread; a non-zero answer aborts the
  // request, which is how a stop reaches a request in progress.
  auto* self = static_cast<EntryHandler*>(user);
  return self && self->stop_requested() ? 1 : 0;
}

bool EntryHandler::fetch_file_info(const std::string& url, FileInfo& info) {
  const VerboseCallback& verbose = options_->verbose_callback;
  if (!info_curl_) info_curl_ = std::make_shared<ScopedCurl>();
  CURL* curl = info_curl_->get();
  if (!curl) return false;
  curl_easy_reset(curl);

  auto set = [&](CURLoption option, auto value, const char* name, const char* value_text) {
    const CURLcode code = curl_easy_setopt(curl, option, value);
    if (code != CURLE_OK)
      output_verbose(verbose, "curl_easy_setopt(curl, %s, %s) failed, return: %ld.", name, value_text,
                     static_cast<long>(code));
  };
  const bool head = options_->fetch_file_info_head_method;
  set(CURLOPT_VERBOSE, 0L, "CURLOPT_VERBOSE", "0L");
  set(CURLOPT_NOSIGNAL, 1L, "CURLOPT_NOSIGNAL", "1L");
  set(CURLOPT_URL, url.c_str(), "CURLOPT_URL", "url.c_str()");
  set(CURLOPT_NOBODY, head ? 1L : 0L, "CURLOPT_NOBODY", head ? "1L" : "0L");
  set(CURLOPT_FOLLOWLOCATION, 1L, "CURLOPT_FOLLOWLOCATION", "1L");
  set(CURLOPT_PROTOCOLS_STR, kWebProtocols, "CURLOPT_PROTOCOLS_STR", "kWebProtocols");
  set(CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols, "CURLOPT_REDIR_PROTOCOLS_STR", "kWebProtocols");
  set(CURLOPT_SSL_VERIFYHOST, 0L, "CURLOPT_SSL_VERIFYHOST", "0L");
  set(CURLOPT_SSL_VERIFYPEER, 0L, "CURLOPT_SSL_VERIFYPEER", "0L");
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_->network_conn_timeout), "CURLOPT_CONNECTTIMEOUT_MS",
      "options_->network_conn_timeout");
  // A server that accepts and then says nothing would hang the install.
  set(CURLOPT_LOW_SPEED_LIMIT, 1L, "CURLOPT_LOW_SPEED_LIMIT", "1L");
  set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_->network_read_timeout), "CURLOPT_LOW_SPEED_TIME",
      "options_->network_read_timeout");
  set(CURLOPT_NOPROGRESS, 0L, "CURLOPT_NOPROGRESS", "0L");
  set(CURLOPT_XFERINFOFUNCTION, &EntryHandler::__FetchProgressCallback, "CURLOPT_XFERINFOFUNCTION",
      "__FetchProgressCallback");
  set(CURLOPT_XFERINFODATA, static_cast<void*>(this), "CURLOPT_XFERINFODATA", "this");
  set(CURLOPT_WRITEFUNCTION, &EntryHandler::__WriteBodyCallback, "CURLOPT_WRITEFUNCTION", "__WriteBodyCallback");
  set(CURLOPT_HEADERFUNCTION, &EntryHandler::__WriteHeaderCallback, "CURLOPT_HEADERFUNCTION",
      "__WriteHeaderCallback");
  set(CURLOPT_HEADERDATA, static_cast<void*>(&info), "CURLOPT_HEADERDATA", "(void*)&fileInfo");
  // Always set: an empty proxy means a direct connection, never one the
  // environment names.
  set(CURLOPT_PROXY, options_->proxy.c_str(), "CURLOPT_PROXY", "options_->proxy.c_str()");
  set(CURLOPT_NOPROXY, "", "CURLOPT_NOPROXY", "\"\"");
  curl_slist* header_chunk = nullptr;
  if (!options_->http_headers.empty()) {
    for (const auto& [name, value] : options_->http_headers)
      header_chunk = curl_slist_append(header_chunk, (name + ": " + value).c_str());
    set(CURLOPT_HTTPHEADER, header_chunk, "CURLOPT_HTTPHEADER", "headerChunk");
  }

  const CURLcode performed = curl_easy_perform(curl);
  if (header_chunk) curl_slist_free_all(header_chunk);
  if (performed != CURLE_OK) {
    output_verbose(verbose, "curl_easy_perform failed, CURLcode: %ld(%s).", static_cast<long>(performed),
                   curl_easy_strerror(performed));
    return false;
  }
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    info.redirect_url = effective;
  long status = 0;
  const CURLcode got = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (got != CURLE_OK) {
    output_verbose(verbose, "Get CURLINFO_RESPONSE_CODE failed, CURLcode: %ld(%s).", static_cast<long>(got),
                   curl_easy_strerror(got));
    return false;
  }
  if (status == 200 || status == 350) return true;
  output_verbose(verbose, "HTTP response code error, code: %ld.", status);
  return false;
}

}  // namespace rangedl
