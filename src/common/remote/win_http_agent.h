#pragma once
// One HTTP exchange over WinHttp: the fallback transport of the request
// helpers. An agent serves one URL and retries sending up to three times; it
// goes through the machine's proxy setting only (proxy_rule.h).
#include "common/remote/request_bound.h"

#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class WinHttpAgent {
 public:
  using Progress = std::function<void(double)>;

  WinHttpAgent(std::wstring url, Progress progress);
  ~WinHttpAgent();
  WinHttpAgent(const WinHttpAgent&) = delete;
  WinHttpAgent& operator=(const WinHttpAgent&) = delete;

  // verb: "GET", "POST" or their lower-case forms. With keepBytesOnly the
  // body is not converted to text. The status and lastError tell the outcome.
  bool Send(const std::wstring& verb, bool keepBytesOnly);
  std::wstring GetStatusCode() const;
  void ReportProgress(uint64_t received);

  std::wstring url;
  std::wstring host;
  std::wstring responseHeader;
  std::wstring responseText;
  std::wstring charset = L"utf-8";
  std::vector<char> responseBytes;  // size() is the byte count received
  Progress progress;
  uint64_t contentLength = 0;
  std::string dataToSend;
  std::wstring extraHeaders;
  uint32_t lastError = 0;
  std::wstring statusText;
  std::wstring userAgent = L"quorvex_install";
  int32_t resolveTimeout = 0;
  int32_t connectTimeout = static_cast<int32_t>(remote::kConnectTimeout.count());
  int32_t sendTimeout = 30000;
  int32_t receiveTimeout = 30000;
  // Certificate checks stay on unless the caller exempts this request.
  bool verifyTls = true;

  // Turns body bytes into responseText by the charset; false when no text
  // came of them (responseText then stays as it was). A body longer than
  // INT_MAX bytes is refused with lastError ERROR_NOT_ENOUGH_MEMORY.
  bool ConvertBody(const char* bytes, size_t size);

 private:
  bool SendOnce(HINTERNET request, bool keepBytesOnly, bool& headersAdded);
  // The time-outs of the next attempt, none past the thread's request bound;
  // false (lastError set) once that bound has run out.
  bool LimitAttempt(HINTERNET request);
  bool ReadBody(HINTERNET request);

  HINTERNET session_ = nullptr;
};
