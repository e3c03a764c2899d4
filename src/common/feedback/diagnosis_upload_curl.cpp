/*
 * Reads a whole file into memory and posts it as a multipart form, blocking until libcurl is done.
 * The response carries two separate results, libcurl's own code and the HTTP status. An HTTP error
 * does not set the first: a 404 answer gives error code 0 and http code 404, so both have to be
 * checked.
 */
#include "common/feedback/diagnosis_upload_curl.h"

#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace {

// Reports the full size as consumed, because a smaller count makes libcurl abort with a write
// error. Without a callback the body would go to standard output.
size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

DiagnosisUploadResponse CurlMultipartUpload(const std::string& url, const std::wstring& file) {
  static std::once_flag global_once;
  std::call_once(global_once, [] { curl_global_init(CURL_GLOBAL_ALL); });

  DiagnosisUploadResponse response;
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    response.error_code = CURLE_FAILED_INIT;
    return response;
  }
  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(curl.get()),
                                                             curl_mime_free);
  curl_mimepart* part = curl_mime_addpart(mime.get());
  curl_mime_name(part, "file");
  curl_mime_filename(part, "data");
  // The explicit size keeps zero bytes inside the archive from ending the data.
  curl_mime_data(part, bytes.data(), bytes.size());
  part = curl_mime_addpart(mime.get());
  curl_mime_name(part, "cache-control:");
  curl_mime_data(part, "no-cache", CURL_ZERO_TERMINATED);
  part = curl_mime_addpart(mime.get());
  curl_mime_name(part, "content-type:");
  curl_mime_data(part, "multipart/form-data", CURL_ZERO_TERMINATED);

  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // Bounds the connection phase only, so a slow upload is not cut off after 30 seconds.
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, DiscardBody);
  response.error_code = static_cast<int32_t>(curl_easy_perform(curl.get()));
  // Stays 0 when no response arrived.
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  response.http_code = static_cast<int32_t>(status);
  return response;
}
