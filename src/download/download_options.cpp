/*
 * Turns a Result into its printable name by using the numeric value as an index into a table. The
 * table must therefore follow the order of the enum, with no gaps.
 */
#include "download/download_options.h"

#include <iterator>

namespace rangedl {

const char* result_name(Result result) {
  static const char* const kNames[] = {
      "SUCCESSED",
      "UNKNOWN_ERROR",
      "INVALID_URL",
      "INVALID_INDEX_FORMAT",
      "INVALID_TARGET_FILE_PATH",
      "INVALID_THREAD_NUM",
      "INVALID_HASH_POLICY",
      "INVALID_SLICE_POLICY",
      "INVALID_NETWORK_CONN_TIMEOUT",
      "INVALID_NETWORK_READ_TIMEOUT",
      "INVALID_FETCH_FILE_INFO_RETRY_TIMES",
      "ALREADY_DOWNLOADING",
      "CANCELED",
      "RENAME_TMP_FILE_FAILED",
      "OPEN_INDEX_FILE_FAILED",
      "TMP_FILE_EXPIRED",
      "INIT_CURL_FAILED",
      "INIT_CURL_MULTI_FAILED",
      "SET_CURL_OPTION_FAILED",
      "ADD_CURL_HANDLE_FAILED",
      "CREATE_TARGET_FILE_FAILED",
      "CREATE_TMP_FILE_FAILED",
      "OPEN_TMP_FILE_FAILED",
      "URL_DIFFERENT",
      "TMP_FILE_SIZE_ERROR",
      "TMP_FILE_CANNOT_RW",
      "FLUSH_TMP_FILE_FAILED",
      "UPDATE_INDEX_FILE_FAILED",
      "SLICE_DOWNLOAD_FAILED",
      "HASH_VERIFY_NOT_PASS",
      "CALCULATE_HASH_FAILED",
      "FETCH_FILE_INFO_FAILED",
      "REDIRECT_URL_DIFFERENT",
      "NOT_CLEARLY_RESULT",
  };
  // Catches an added or dropped name at compile time, but not two names that have been swapped.
  static_assert(std::size(kNames) == 34);
  const auto index = static_cast<int32_t>(result);
  // An integer cast to Result can lie outside the table: 12 gives "CANCELED", while -1 and 34 give
  // the empty string.
  if (index < 0 || index >= static_cast<int32_t>(std::size(kNames))) return "";
  return kNames[index];
}

}  // namespace rangedl
