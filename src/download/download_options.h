#pragma once
// The options of one download, its result codes and the job states.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "download/event.h"

namespace rangedl {

enum Result : int32_t {
  SUCCESSED = 0,
  UNKNOWN_ERROR = 1,
  INVALID_URL = 2,
  INVALID_INDEX_FORMAT = 3,
  INVALID_TARGET_FILE_PATH = 4,
  INVALID_THREAD_NUM = 5,
  INVALID_HASH_POLICY = 6,
  INVALID_SLICE_POLICY = 7,
  INVALID_NETWORK_CONN_TIMEOUT = 8,
  INVALID_NETWORK_READ_TIMEOUT = 9,
  INVALID_FETCH_FILE_INFO_RETRY_TIMES = 10,
  ALREADY_DOWNLOADING = 11,
  CANCELED = 12,
  RENAME_TMP_FILE_FAILED = 13,
  OPEN_INDEX_FILE_FAILED = 14,
  TMP_FILE_EXPIRED = 15,
  INIT_CURL_FAILED = 16,
  INIT_CURL_MULTI_FAILED = 17,
  SET_CURL_OPTION_FAILED = 18,
  ADD_CURL_HANDLE_FAILED = 19,
  CREATE_TARGET_FILE_FAILED = 20,
  CREATE_TMP_FILE_FAILED = 21,
  OPEN_TMP_FILE_FAILED = 22,
  URL_DIFFERENT = 23,
  TMP_FILE_SIZE_ERROR = 24,
  TMP_FILE_CANNOT_RW = 25,
  FLUSH_TMP_FILE_FAILED = 26,
  UPDATE_INDEX_FILE_FAILED = 27,
  SLICE_DOWNLOAD_FAILED = 28,
  HASH_VERIFY_NOT_PASS = 29,
  CALCULATE_HASH_FAILED = 30,
  FETCH_FILE_INFO_FAILED = 31,
  REDIRECT_URL_DIFFERENT = 32,
  NOT_CLEARLY_RESULT = 33,
};

// The result's name as the verbose messages print it; "" outside the table.
const char* result_name(Result result);

enum DownloadState : int32_t { STOPPED = 0, DOWNLOADING = 1, PAUSED = 2 };

enum SlicePolicy : int32_t { AUTO = 0, FIXED_SIZE = 1, FIXED_NUM = 2 };

enum HashVerifyPolicy : int32_t { ALWAYS = 0, ONLY_NO_FILESIZE = 1 };

enum HashType : int32_t { MD5 = 0, CRC32 = 1, SHA1 = 2, SHA256 = 3 };

enum UnfinishedSlicePolicy : int32_t { ALWAYS_DISCARD = 0, DISCARD_FAILED = 1 };

using ResultCallback = std::function<void(Result)>;
using ProgressCallback = std::function<void(int64_t total, int64_t downloaded)>;
using SpeedCallback = std::function<void(int64_t bytes_per_second)>;
using VerboseCallback = std::function<void(const std::string&)>;

struct DownloadOptions {
  bool redirected_url_check = true;
  bool content_md5_enabled = false;
  bool fetch_file_info_head_method = true;
  int32_t thread_num = 1;
  int32_t disk_cache_size = 20971520;
  int32_t max_speed = -1;
  int32_t min_speed = -1;
  int32_t min_speed_duration = 0;
  int32_t tmp_file_expired_time = -1;
  int32_t fetch_file_info_retry = 1;
  int32_t network_conn_timeout = 3000;
  // Seconds below 1 byte/s after which the file-information request gives
  // up: a server that accepts the connection and then says nothing must not
  // hang the install.
  int32_t network_read_timeout = 60;
  int32_t slice_max_failed_times = 3;
  int32_t slice_policy = AUTO;
  int64_t slice_policy_value = 0;
  int32_t hash_verify_policy = ALWAYS;
  int32_t hash_type = MD5;
  std::string hash_value;
  ResultCallback result_callback;
  ProgressCallback progress_callback;
  SpeedCallback speed_callback;
  VerboseCallback verbose_callback;
  std::unique_ptr<Event> stop_event = std::make_unique<Event>(true);
  Event* user_stop_event = nullptr;
  std::string url;
  std::string target_file_path;
  std::map<std::string, std::string> http_headers;
  std::string proxy;  // empty: a direct connection (no proxy from the environment)
  int32_t unfinished_slice_policy = ALWAYS_DISCARD;
  // Digest the file with MD5 while it is written, so that the caller can
  // check a finished file without reading it again (Downloader::streamed_md5).
  bool stream_md5 = false;

  // True when the job's own stop event or the caller's stop event is set.
  bool stop_requested() const {
    return (stop_event && stop_event->is_set()) || (user_stop_event && user_stop_event->is_set());
  }
};

}  // namespace rangedl
