#include "download/slice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "download/slice_manager.h"
#include "download/target_file.h"
#include "download/verbose.h"

namespace rangedl {

Slice::Slice(int32_t index, int64_t begin, int64_t end, int64_t capacity,
             std::shared_ptr<SliceManager> manager)
    : index_(index), begin_(begin), end_(end), capacity_(capacity), manager_(std::move(manager)) {
  if (end_ != -1 && end_ - begin_ + 1 == capacity) status_ = SliceStatus::COMPLETED;
}

Slice::~Slice() {
  // Only reachable with a live handle when a job ended between a start and
  // its release; libcurl must not keep a pointer to this object.
  if (curl_) curl_easy_cleanup(curl_);
  if (header_chunk_) curl_slist_free_all(header_chunk_);
  std::free(buffer_);
}

Result Slice::fail_start(Result result) {
  if (curl_) {
    curl_easy_cleanup(curl_);
    curl_ = nullptr;
  }
  if (header_chunk_) {
    curl_slist_free_all(header_chunk_);
    header_chunk_ = nullptr;
  }
  drop_buffer();
  cache_size_ = 0;
  cached_ = 0;
  status_ = SliceStatus::FAILED;
  // A start that fails for good must not be retried for ever.
  ++failed_times_;
  return result;
}

Result Slice::start(CURLM* multi, int64_t cache_size, int64_t max_speed) {
  if (!manager_ || !manager_->options()) return fail_start(UNKNOWN_ERROR);
  DownloadOptions* options = manager_->options();
  const VerboseCallback& verbose = options->verbose_callback;

  status_ = SliceStatus::DOWNLOADING;
  drop_buffer();
  cache_size_ = cache_size > 0 ? cache_size : 0;
  // A closed range never holds more than what is left of it, so a larger
  // share of the cache would only be memory that is never touched.
  if (end_ != -1) cache_size_ = std::min(cache_size_, std::max<int64_t>(end_ - begin_ + 1 - capacity_.load(), 0));
  cached_ = 0;
  if (cache_size_ > 0) {
    buffer_ = manager_->take_cache(cache_size_, buffer_allocated_);
    if (!buffer_) cache_size_ = 0;
  }

  curl_ = curl_easy_init();
  if (!curl_) {
    output_verbose(verbose, "curl_easy_init failed.");
    return fail_start(INIT_CURL_FAILED);
  }

  auto set = [&](CURLoption option, auto value, const char* name, const char* value_text) {
    const CURLcode code = curl_easy_setopt(curl_, option, value);
    if (code != CURLE_OK)
      output_verbose(verbose, "curl_easy_setopt(curl_, %s, %s) failed, return: %ld.", name, value_text,
                     static_cast<long>(code));
  };
  const std::string& redirect_url = manager_->redirect_url();
  const std::string& url = redirect_url.empty() ? options->url : redirect_url;
  const bool low_speed = options->min_speed != -1;

  set(CURLOPT_VERBOSE, 0L, "CURLOPT_VERBOSE", "0L");
  set(CURLOPT_URL, url.c_str(), "CURLOPT_URL",
      "(redirect_url.length() > 0 ? redirect_url.c_str() : url.c_str())");
  // Always set: an empty proxy means a direct connection, never one the
  // environment names.
  set(CURLOPT_PROXY, options->proxy.c_str(), "CURLOPT_PROXY", "slice_manager_->options()->proxy.c_str()");
  set(CURLOPT_NOPROXY, "", "CURLOPT_NOPROXY", "\"\"");
  set(CURLOPT_NOSIGNAL, 1L, "CURLOPT_NOSIGNAL", "1L");
  set(CURLOPT_FOLLOWLOCATION, 1L, "CURLOPT_FOLLOWLOCATION", "1L");
  set(CURLOPT_PROTOCOLS_STR, kWebProtocols, "CURLOPT_PROTOCOLS_STR", "kWebProtocols");
  set(CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols, "CURLOPT_REDIR_PROTOCOLS_STR", "kWebProtocols");
  set(CURLOPT_SSL_VERIFYHOST, 0L, "CURLOPT_SSL_VERIFYHOST", "0L");
  set(CURLOPT_SSL_VERIFYPEER, 0L, "CURLOPT_SSL_VERIFYPEER", "0L");
  set(CURLOPT_LOW_SPEED_LIMIT, low_speed ? static_cast<long>(options->min_speed) : 0L, "CURLOPT_LOW_SPEED_LIMIT",
      low_speed ? "slice_manager_->options()->min_speed" : "0L");
  set(CURLOPT_LOW_SPEED_TIME, low_speed ? static_cast<long>(options->min_speed_duration) : 0L,
      "CURLOPT_LOW_SPEED_TIME", low_speed ? "slice_manager_->options()->min_speed_duration" : "0L");
  set(CURLOPT_NOPROGRESS, 1L, "CURLOPT_NOPROGRESS", "1L");
  if (max_speed > 0)
    set(CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(max_speed), "CURLOPT_MAX_RECV_SPEED_LARGE",
        "(curl_off_t)max_speed");
  set(CURLOPT_FORBID_REUSE, 0L, "CURLOPT_FORBID_REUSE", "0L");
  set(CURLOPT_BUFFERSIZE, kReceiveBufferSize, "CURLOPT_BUFFERSIZE", "kReceiveBufferSize");
  set(CURLOPT_WRITEFUNCTION, &Slice::__SliceWriteBodyCallback, "CURLOPT_WRITEFUNCTION",
      "__SliceWriteBodyCallback");
  set(CURLOPT_WRITEDATA, static_cast<void*>(this), "CURLOPT_WRITEDATA", "this");
  // The reply's status line and Content-Range are checked before any byte
  // is written (accept_response).
  set(CURLOPT_HEADERFUNCTION, &Slice::__SliceHeaderCallback, "CURLOPT_HEADERFUNCTION", "__SliceHeaderCallback");
  set(CURLOPT_HEADERDATA, static_cast<void*>(this), "CURLOPT_HEADERDATA", "this");
  if (!options->http_headers.empty()) {
    if (header_chunk_) curl_slist_free_all(header_chunk_);
    header_chunk_ = nullptr;
    for (const auto& [name, value] : options->http_headers)
      header_chunk_ = curl_slist_append(header_chunk_, (name + ": " + value).c_str());
    set(CURLOPT_HTTPHEADER, header_chunk_, "CURLOPT_HTTPHEADER", "header_chunk_");
  }

  request_offset_ = begin_ + capacity_.load();
  knew_ranges_ignored_ = manager_->ranges_ignored();
  content_range_start_ = -1;
  content_range_last_ = -1;
  content_range_total_ = -1;
  response_code_ = 0;
  response_checked_ = false;
  stopped_for_ranges_ = false;
  if (end_ == -1) {
    const CURLcode code = curl_easy_setopt(curl_, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(request_offset_));
    output_verbose(verbose, "Slice<%d>, Range: %lld-INFINITE.", index_, static_cast<long long>(request_offset_));
    if (code != CURLE_OK) {
      output_verbose(verbose, "CURLOPT_RESUME_FROM_LARGE failed: %ld(%s).", static_cast<long>(code),
                     curl_easy_strerror(code));
      return fail_start(SET_CURL_OPTION_FAILED);
    }
  } else {
    char range[64];
    std::snprintf(range, sizeof(range), "%lld-%lld", static_cast<long long>(request_offset_),
                  static_cast<long long>(end_));
    const CURLcode code = curl_easy_setopt(curl_, CURLOPT_RANGE, range);
    output_verbose(verbose, "Slice<%d>, Range: %s.", index_, range);
    if (code != CURLE_OK) {
      output_verbose(verbose, "CURLOPT_RANGE failed: %ld(%s).", static_cast<long>(code), curl_easy_strerror(code));
      return fail_start(SET_CURL_OPTION_FAILED);
    }
  }

  const CURLMcode added = curl_multi_add_handle(multi, curl_);
  if (added != CURLM_OK) {
    output_verbose(verbose, "curl_multi_add_handle failed: %ld(%s).", static_cast<long>(added),
                   curl_multi_strerror(added));
    return fail_start(ADD_CURL_HANDLE_FAILED);
  }
  return SUCCESSED;
}

size_t Slice::__SliceHeaderCallback(char* data, size_t size, size_t count, void* user) try {
  auto* slice = static_cast<Slice*>(user);
  const size_t length = size * count;
  if (!slice) return length;
  std::string line(data, length);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new reply (after a redirect, say): forget what the previous one said.
    slice->content_range_start_ = -1;
    slice->content_range_last_ = -1;
    slice->content_range_total_ = -1;
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string::npos) return length;
  std::string name = line.substr(0, colon);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (name != "content-range") return length;
  // "bytes FIRST-LAST/SIZE"
  const auto bytes = line.find("bytes", colon);
  if (bytes == std::string::npos) return length;
  const char* first = line.c_str() + bytes + 5;
  while (*first == ' ') ++first;
  if (*first < '0' || *first > '9') return length;
  char* rest = nullptr;
  slice->content_range_start_ = std::strtoll(first, &rest, 10);
  if (rest && *rest == '-' && rest[1] >= '0' && rest[1] <= '9') {
    slice->content_range_last_ = std::strtoll(rest + 1, &rest, 10);
    if (rest && *rest == '/' && rest[1] >= '0' && rest[1] <= '9')
      slice->content_range_total_ = std::strtoll(rest + 1, nullptr, 10);
  }
  return length;
} catch (...) {
  // Nothing may unwind into libcurl: 0 ends the transfer with an error.
  return 0;
}

bool Slice::accept_response() {
  const VerboseCallback& verbose = manager_->options()->verbose_callback;
  long code = 0;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
  response_code_ = code;
  const int64_t file_size = manager_->file_size();
  if (code == 206 && content_range_total_ >= 0 && file_size >= 0 && content_range_total_ != file_size) {
    // A part of a file of another size: the file has changed since its
    // size was asked, and these bytes may belong to the new one.
    output_verbose(verbose, "Slice<%d> got a range of a file of %lld bytes instead of %lld.", index_,
                   static_cast<long long>(content_range_total_), static_cast<long long>(file_size));
    return false;
  }
  // A 200, or a 206 that covers the whole file: the body is the file from
  // its first byte, whatever range was asked for.
  const bool whole_file_body =
      code == 200 || (code == 206 && content_range_start_ == 0 && file_size > 0 && content_range_last_ == file_size - 1);
  if (code == 206 && !whole_file_body) {
    if (content_range_start_ == request_offset_) {
      manager_->note_ranges_honoured();
      return true;
    }
    // Bytes from elsewhere than asked: not one of them may land here. The
    // job goes on with one stream from the first byte (check_done_slices
    // decides whether this counts against the slice).
    output_verbose(verbose, "Slice<%d> got a range from %lld instead of %lld.", index_,
                   static_cast<long long>(content_range_start_), static_cast<long long>(request_offset_));
    stopped_for_ranges_ = true;
    manager_->note_ranges_ignored(nullptr);
    return false;
  }
  if (whole_file_body) {
    const bool asked_whole_file =
        request_offset_ == 0 && begin_ == 0 && (end_ == -1 || (file_size > 0 && end_ == file_size - 1));
    if (asked_whole_file) {
      if (code == 206) manager_->note_ranges_honoured();
      return true;
    }
    // The whole file for a part of it: the server ignores ranges. The first
    // such transfer goes on as the one stream of the file; any other ends
    // at once, with nothing written.
    if (manager_->note_ranges_ignored(this)) {
      become_whole_file();
      return true;
    }
    output_verbose(verbose, "Slice<%d> got the whole file for a range from %lld.", index_,
                   static_cast<long long>(request_offset_));
    stopped_for_ranges_ = true;
    return false;
  }
  output_verbose(verbose, "Slice<%d> got HTTP status %ld.", index_, code);
  return false;
}

void Slice::become_whole_file() {
  std::lock_guard<std::mutex> lock(lock_);
  index_ = 0;
  begin_ = 0;
  end_ = -1;
  // What this slice held belonged to its old range; the body starts at 0.
  drop_data_locked();
  request_offset_ = 0;
  // The failures of the old range say nothing about the stream.
  failed_times_ = 0;
}

size_t Slice::__SliceWriteBodyCallback(char* data, size_t size, size_t count, void* user) try {
  auto* slice = static_cast<Slice*>(user);
  const size_t length = size * count;
  if (!slice) return 0;
  if (length > 0 && !slice->response_checked_) {
    if (!slice->accept_response()) return 0;
    slice->response_checked_ = true;
  }
  return slice->write_body(data, static_cast<int64_t>(length)) ? length : 0;
} catch (...) {
  // Nothing may unwind into libcurl: 0 ends the transfer with an error.
  return 0;
}

bool Slice::flush_locked(bool report) {
  const int64_t n = cached_.exchange(0);
  if (n < 1) return true;
  auto temp = manager_ ? manager_->temp_file() : nullptr;
  int64_t written = 0;
  if (temp) {
    written = temp->write(begin_ + capacity_.load(), buffer_, n);
    add_capacity(written);
  }
  if (written != n && manager_) manager_->note_dropped(n - written);
  if (written != n) {
    if (report && manager_)
      output_verbose(manager_->options()->verbose_callback, "Slice[%d] flush to disk failed: %lld/%lld.", index_,
                     static_cast<long long>(written), static_cast<long long>(n));
    return false;
  }
  return true;
}

bool Slice::write_body(const char* data, int64_t length) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!data || length == 0) return true;
  if (!manager_ || !manager_->temp_file()) return false;

  // Bytes beyond this slice's range belong to a neighbour (or to nobody):
  // refuse them rather than overwrite its data.
  int64_t room = -1;
  if (end_ != -1) {
    room = end_ - begin_ + 1 - capacity_.load() - cached_.load();
  } else if (manager_->file_size() >= 0) {
    room = manager_->file_size() - begin_ - capacity_.load() - cached_.load();
  }
  if (room >= 0 && length > room) {
    output_verbose(manager_->options()->verbose_callback, "Slice<%d> got %lld bytes with room for %lld.", index_,
                   static_cast<long long>(length), static_cast<long long>(room));
    return false;
  }

  auto temp = manager_->temp_file();
  if (buffer_) {
    if (cache_size_ - cached_.load() >= length) {
      std::memcpy(buffer_ + cached_.load(), data, static_cast<size_t>(length));
      cached_ += length;
      return true;
    }
    if (!flush_locked(false)) return false;
    if (cache_size_ >= length) {
      std::memcpy(buffer_, data, static_cast<size_t>(length));
      cached_ = length;
      return true;
    }
    const int64_t written = temp->write(begin_ + capacity_.load(), data, length);
    if (written < length)
      output_verbose(manager_->options()->verbose_callback, "Warning: only write a part of buffer to file: %lld/%lld.",
                     static_cast<long long>(written), static_cast<long long>(length));
    add_capacity(written);
    return written == length;
  }
  const int64_t written = temp->write(begin_ + capacity_.load(), data, length);
  add_capacity(written);
  return written == length;
}

bool Slice::flush_to_disk() {
  if (!buffer_) return true;
  std::lock_guard<std::mutex> lock(lock_);
  return flush_locked(true);
}

void Slice::add_capacity(int64_t written) {
  capacity_ += written;
  if (written > 0 && manager_) manager_->note_written();
}

void Slice::discard() {
  std::lock_guard<std::mutex> lock(lock_);
  drop_data_locked();
}

void Slice::drop_data_locked() {
  // Counted as dropped only once the slice's own count is down, so that a
  // reader of both never sees a byte twice.
  const int64_t dropped = capacity_.exchange(0) + cached_.exchange(0);
  if (dropped > 0 && manager_) manager_->note_dropped(dropped);
}

Result Slice::release_handle(CURLM* multi) {
  if (curl_) {
    if (multi) {
      const CURLMcode code = curl_multi_remove_handle(multi, curl_);
      if (code != CURLM_OK && code != CURLM_CALL_MULTI_PERFORM && manager_)
        output_verbose(manager_->options()->verbose_callback, "curl_multi_remove_handle failed: %ld(%s).",
                       static_cast<long>(code), curl_multi_strerror(code));
    }
    if (header_chunk_) {
      curl_slist_free_all(header_chunk_);
      header_chunk_ = nullptr;
    }
    curl_easy_cleanup(curl_);
    curl_ = nullptr;
  }

  Result result = SUCCESSED;
  const int32_t policy = manager_ && manager_->options() ? manager_->options()->unfinished_slice_policy : -1;
  const SliceStatus status = status_.load();
  const bool drop = (policy == ALWAYS_DISCARD && (status == SliceStatus::DOWNLOADING || status == SliceStatus::FAILED)) ||
                    (policy == DISCARD_FAILED && status == SliceStatus::FAILED);
  if (drop) {
    discard();
  } else if (!flush_to_disk()) {
    result = FLUSH_TMP_FILE_FAILED;
  }

  std::lock_guard<std::mutex> lock(lock_);
  drop_buffer();
  cache_size_ = 0;
  cached_ = 0;
  return result;
}

void Slice::drop_buffer() {
  if (!buffer_) return;
  if (manager_) {
    manager_->give_back_cache(buffer_, buffer_allocated_);
  } else {
    std::free(buffer_);
  }
  buffer_ = nullptr;
  buffer_allocated_ = 0;
}

}  // namespace rangedl
