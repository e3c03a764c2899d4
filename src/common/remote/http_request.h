#pragma once
// The blocking HTTP helpers every service request of the installer uses: a
// JSON POST, a POST with the caller's headers, a file download and a
// multipart upload over libcurl, and a download and a POST over WinHttp.
// Each reports one "cgi_monitor" event per request.
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct HttpResponse {
  std::string body;
  std::string header;
  int32_t http_code = 0;
  int32_t error_code = 0;
};

struct CgiMonitorRecord {
  uint64_t start = 0;  // wall clock, milliseconds
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::string url;
  std::string method;  // "Download" or "Post"
  std::string body;
};

// A download stands only on a 2xx answer without a transport error: the
// libcurl helpers follow no redirect, and a 3xx brings the redirect's own
// body, not the file (the WinHttp helpers follow it).
bool DownloadSucceeded(const HttpResponse& response);

CgiMonitorRecord MakeCgiMonitorRecord(const std::string& url, const char* method, std::string body);
// Failure: status above 399 or a transport error.
void ReportCgiMonitor(CgiMonitorRecord& record, const HttpResponse& response);

HttpResponse CurlPostJson(const std::string& url, const std::string& body);
HttpResponse CurlPost(const std::string& url, curl_slist* headers, const std::string& body);
HttpResponse CurlDownloadFile(const std::string& url, const std::wstring& path);
HttpResponse CurlUploadFile(const std::string& url, const std::wstring& path);

// Downloads into a file the caller holds open for reading and writing (a
// Windows file handle), so that its share mode can deny every other writer
// for as long as the caller needs; the file is emptied first. The monitor
// event is that of a download.
HttpResponse CurlDownloadToFile(const std::string& url, void* file);
HttpResponse HttpDownloadToFile(const std::string& url, void* file);

using HttpProgress = std::function<void(double)>;
HttpResponse HttpDownloadFile(const std::string& url, const std::wstring& path,
                              HttpProgress progress = {});
HttpResponse HttpGet(const std::wstring& url, const std::wstring& path, HttpProgress progress);
HttpResponse HttpPost(const std::string& url, const std::string& body,
                      const std::string& contentType);

// Service POSTs, uploads and libcurl downloads give up when less than 1 byte
// per second arrives for this long (60 s); tests shorten it.
void SetStallSecondsForTesting(long seconds);
