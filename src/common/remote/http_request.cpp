/*
 * Runs blocking HTTP requests over two stacks, libcurl and WinHttpAgent, and returns the outcome
 * in an HttpResponse. A helper takes a monitor record before the request, sends it, stores status
 * and error, and then reports the record. The libcurl paths share the same setup for protocols,
 * proxy, time limits and certificates, which has to be applied before the transfer is performed.
 * The error code is 0 on success but otherwise depends on the path: a CURLcode, an errno value or
 * a Windows error. An HTTP error status alone leaves it at 0, so callers have to look at both
 * numbers.
 */
#include "common/remote/http_request.h"

#include "platform/proxy_rule.h"
#include "common/remote/request_bound.h"
#include "common/remote/service_hosts.h"
#include "common/remote/tls_peer_check.h"
#include "common/remote/win_http_agent.h"
#include "platform/encoding.h"
#include "telemetry/reporter.h"

#include <fmt/format.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace {

// Sent as the Ual-Access-Businessid header by CurlPostJson and HttpPost; CurlPost adds no such
// header to its caller's list.
constexpr const char* kBusinessId = "pc_kvq";
// libcurl would also read file://, smb:// and the like, and follow a
// redirect to some of them.
constexpr const char* kWebProtocols = "http,https";
// Atomic because a test may change it while another thread sets up a request. A transfer reads it
// once during setup, so a change affects later transfers only.
std::atomic<long> g_stall_seconds{60};

// libcurl's process-wide state, made before WinMain and released at exit.
struct CurlGlobal {
  // curl_easy_init would otherwise do this setup itself on first use, which is not thread-safe in
  // every libcurl build.
  CurlGlobal() {
    curl_global_init(CURL_GLOBAL_ALL);
    std::atexit([] { curl_global_cleanup(); });
  }
};
const CurlGlobal g_curl_global;

// Counts from 1601, the start of FILETIME, not from 1970: 10000 ticks of 100 ns make one
// millisecond.
uint64_t WallClockMilliseconds() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return ticks / 10000;
}

// libcurl hands over headers and bodies in pieces, hence the append. Returning anything but the
// full byte count would abort the transfer.
size_t AppendToString(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// fwrite returns the number of items written, and the multiplication turns that into the byte
// count libcurl compares. A short write thus ends the transfer with a write error.
size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

// WriteFile takes a 32-bit length and may write less than asked, so the data goes out in chunks of
// at most 1 GiB, each starting where the last one ended: 2.5 GiB takes at least three. A
// successful call that wrote 0 bytes also stops the loop, which would otherwise never end. The
// WinHttp download passes a whole body here at once, so large sizes do occur.
size_t WriteToHandle(char* data, size_t size, size_t count, void* file) {
  const size_t total = size * count;
  size_t done = 0;
  while (done < total) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(total - done, 1u << 30));
    if (!::WriteFile(static_cast<HANDLE>(file), data + done, chunk, &written, nullptr) || written == 0)
      return done;  // libcurl ends the transfer with a write error
    done += written;
  }
  return total;
}

// Empties a file held open for writing; false when that fails.
bool Truncate(HANDLE file) {
  // SetEndOfFile cuts at the current position, so the pointer has to move to the start first. It
  // stays there, and the next write begins at offset 0.
  LARGE_INTEGER zero{};
  return ::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

// The HTTP status of a finished transfer; the handle is freed with it.
int32_t FinishTransfer(CURL* curl) {
  // Stays 0 when no response arrived. The status has to be read before the cleanup, after which
  // the handle must not be used.
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_cleanup(curl);
  return static_cast<int32_t>(code);
}

// Every request follows the program's one proxy rule. An explicit option,
// also an empty one, keeps libcurl from taking proxies from the environment.
void ApplyProxyRule(CURL* curl, const std::string& url) {
  // An empty result means a direct connection. libcurl copies string options, so the local string
  // may go away when this returns.
  const std::string proxy = platform::SystemProxyForUrl(url);
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
}

// The redirect list would matter only if following were switched on; no helper here sets that
// option.
void AllowWebProtocolsOnly(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kWebProtocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols);
}

// Connecting gives up after a few seconds; in a bounded stretch of this
// thread the whole request ends by the bound's deadline.
void ApplyTimeLimits(CURL* curl) {
  // Without a bound only the connect limit applies, and a long download may go on as long as data
  // arrives.
  long connect_ms = static_cast<long>(remote::kConnectTimeout.count());
  if (const auto left = remote::RemainingRequestTime()) {
    // libcurl reads a timeout of 0 as no limit at all. A bound that has just run out, with 0 ms or
    // less left, is therefore passed as 1 ms, and the connect limit shrinks to 1 ms with it.
    const long total_ms = std::max<long>(1, static_cast<long>(left->count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total_ms);
    connect_ms = std::min(connect_ms, total_ms);
  }
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
}

// Certificates are checked unless the request goes to a test host in debug
// mode: by the TLS provider and again by the system's chain engine.
class TlsOptions {
 public:
  // Create this before the transfer and keep it alive until Result has been asked. On the
  // test-host branch check_ stays empty, and Result then passes libcurl's code through unchanged.
  TlsOptions(CURL* curl, const std::string& url) {
    if (remote::MaySkipTlsVerification(url)) {
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    } else {
      check_.emplace(curl, url);
    }
  }
  // A transfer the check stopped counts as a failed peer verification.
  CURLcode Result(CURLcode code) const {
    // A refusal outranks whatever code libcurl returned, so it cannot be taken for a success or an
    // ordinary abort.
    return check_ && check_->refused() ? CURLE_PEER_FAILED_VERIFICATION : code;
  }

 private:
  std::optional<TlsPeerCheck> check_;
};

// A GET whose body `write` takes into `sink`. A server that stops sending
// ends it: self update runs one before any window exists, and a stalled
// download must not hold up the start-up.
HttpResponse PerformDownload(const std::string& url, curl_write_callback write, void* sink) {
  // Sends no monitor event; that is left to the caller. The status is not looked at while writing,
  // so the body of a 404 page also lands in the sink, with error code 0 and HTTP code 404.
  HttpResponse response;
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.error_code = CURLE_FAILED_INIT;
    return response;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  AllowWebProtocolsOnly(curl);
  ApplyProxyRule(curl, url);
  ApplyTimeLimits(curl);
  // The callback casts the sink back without a check, so the two have to match: a FILE* for
  // WriteToFile, a HANDLE for WriteToHandle.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, AppendToString);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.header);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, g_stall_seconds.load());
  const TlsOptions tls(curl, url);
  // Result has to see the code before FinishTransfer frees the handle.
  response.error_code = static_cast<int32_t>(tls.Result(curl_easy_perform(curl)));
  response.http_code = FinishTransfer(curl);
  return response;
}

}  // namespace

void SetStallSecondsForTesting(long seconds) { g_stall_seconds = seconds; }

// With no answer at all the HTTP code is 0, which fails the range test as well.
bool DownloadSucceeded(const HttpResponse& response) {
  return response.error_code == 0 && response.http_code >= 200 && response.http_code <= 299;
}

// Both clocks start here, so call it right before the request; any work done in between counts as
// request time.
CgiMonitorRecord MakeCgiMonitorRecord(const std::string& url, const char* method, std::string body) {
  CgiMonitorRecord record;
  record.start = WallClockMilliseconds();
  record.started = std::chrono::steady_clock::now();
  record.url = url;
  record.method = method;
  record.body = std::move(body);
  return record;
}

// Looser than DownloadSucceeded: a 302 without a transport error is reported as result "0",
// although it does not count as a finished download.
void ReportCgiMonitor(CgiMonitorRecord& record, const HttpResponse& response) {
  const bool failed = response.http_code > 399 || response.error_code != 0;
  // A steady clock: a wall-clock step during the request would give nonsense.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - record.started);
  std::map<std::string, std::string> params;
  params["cgi_request_url"] = record.url;
  params["cgi_request_method"] = record.method;
  params["cgi_request_comsume"] = fmt::format("{}", static_cast<uint64_t>(elapsed.count()));
  params["cgi_request_result"] = failed ? "-1" : "0";
  // Bodies, codes and headers are added for failures only, which keeps the event of a normal
  // request small. The request body is moved out of the record, so a record is good for one
  // report.
  if (failed) {
    params["cgi_request_body"] = std::move(record.body);
    params["cgi_request_http_code"] = fmt::format("{}", response.http_code);
    params["cgi_request_error_code"] = fmt::format("{}", response.error_code);
    params["cgi_request_response_body"] = response.body;
    params["cgi_request_response_header"] = response.header;
  }
  quorvex_report::Reporter::Instance().Report("cgi_monitor", params);
}

HttpResponse CurlPostJson(const std::string& url, const std::string& body) {
  curl_slist* headers = nullptr;
  // A header without a value keeps libcurl from adding its own content type.
  headers = curl_slist_append(headers, "Content-Type: ");
  headers = curl_slist_append(headers, fmt::format("Content-Length: {}", body.size()).c_str());
  headers = curl_slist_append(headers, fmt::format("Ual-Access-Businessid: {}", kBusinessId).c_str());
  HttpResponse response = CurlPost(url, headers, body);
  // The transfer reads the list without copying it, so it may be freed only after CurlPost has
  // returned.
  curl_slist_free_all(headers);
  return response;
}

// The header list stays the caller's to free. With a null list libcurl sends its default form
// content type.
HttpResponse CurlPost(const std::string& url, curl_slist* headers, const std::string& body) {
  CgiMonitorRecord record = MakeCgiMonitorRecord(url, "Post", body);
  HttpResponse response;
  CURL* curl = curl_easy_init();
  // No request went out, yet the failure is still reported as an event.
  if (!curl) {
    response.error_code = CURLE_FAILED_INIT;
    ReportCgiMonitor(record, response);
    return response;
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, AppendToString);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.header);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // libcurl keeps only the pointer, so the body has to outlive the transfer. The explicit size on
  // the next line lets zero bytes through, where libcurl would otherwise stop at the first one.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  AllowWebProtocolsOnly(curl);
  ApplyProxyRule(curl, url);
  ApplyTimeLimits(curl);
  // A server that accepts and then stalls must not block the install for ever.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, g_stall_seconds.load());
  const TlsOptions tls(curl, url);
  response.error_code = static_cast<int32_t>(tls.Result(curl_easy_perform(curl)));
  response.http_code = FinishTransfer(curl);
  ReportCgiMonitor(record, response);
  return response;
}

// The file is created or emptied before the request, so a failed download leaves it empty or
// partly filled. If it cannot be opened, nothing is sent or reported, and the error code is the
// errno value.
HttpResponse CurlDownloadFile(const std::string& url, const std::wstring& path) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file) {
    HttpResponse response;
    response.error_code = errno;
    return response;
  }
  CgiMonitorRecord record = MakeCgiMonitorRecord(url, "Download", "null");
  HttpResponse response = PerformDownload(url, WriteToFile, file);
  std::fclose(file);
  ReportCgiMonitor(record, response);
  return response;
}

HttpResponse CurlUploadFile(const std::string& url, const std::wstring& path) {
  std::string content;
  {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (in) content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  CgiMonitorRecord record = MakeCgiMonitorRecord(url, "Post", content);
  HttpResponse response;
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.error_code = CURLE_FAILED_INIT;
    ReportCgiMonitor(record, response);
    return response;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  curl_httppost* form = nullptr;
  curl_httppost* last = nullptr;
  curl_formadd(&form, &last, CURLFORM_COPYNAME, "cache-control:", CURLFORM_COPYCONTENTS, "no-cache",
               CURLFORM_END);
  curl_formadd(&form, &last, CURLFORM_COPYNAME, "content-type:", CURLFORM_COPYCONTENTS,
               "multipart/form-data", CURLFORM_END);
  // The field is called "file" and "data" is the file name given to the server. The buffer is
  // referenced, not copied, so content must stay unchanged until the transfer is over.
  curl_formadd(&form, &last, CURLFORM_COPYNAME, "file", CURLFORM_BUFFER, "data",
               CURLFORM_BUFFERPTR, content.data(), CURLFORM_BUFFERLENGTH,
               static_cast<long>(content.size()), CURLFORM_END);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPPOST, form);
#pragma GCC diagnostic pop
  AllowWebProtocolsOnly(curl);
  ApplyProxyRule(curl, url);
  ApplyTimeLimits(curl);
  const TlsOptions tls(curl, url);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, AppendToString);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.header);
  // A GUI process has no standard output to take the answer.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, g_stall_seconds.load());
  response.error_code = static_cast<int32_t>(tls.Result(curl_easy_perform(curl)));
  response.http_code = FinishTransfer(curl);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // The transfer reads from the form, so it is freed only afterwards.
  curl_formfree(form);
#pragma GCC diagnostic pop
  ReportCgiMonitor(record, response);
  return response;
}

// The handle stays open and belongs to the caller. If emptying fails, no request is sent, but the
// event is still reported, with CURLE_FAILED_INIT. After a broken transfer the file holds whatever
// had arrived.
HttpResponse CurlDownloadToFile(const std::string& url, void* file) {
  CgiMonitorRecord record = MakeCgiMonitorRecord(url, "Download", "null");
  HttpResponse response;
  if (Truncate(static_cast<HANDLE>(file)))
    response = PerformDownload(url, WriteToHandle, file);
  else
    response.error_code = CURLE_FAILED_INIT;
  ReportCgiMonitor(record, response);
  return response;
}

// Unlike the libcurl version, this one receives the whole body in memory and writes it afterwards.
// The file therefore keeps its old content until the request has ended, and is then emptied even
// if the request failed.
HttpResponse HttpDownloadToFile(const std::string& url, void* file) {
  CgiMonitorRecord record = MakeCgiMonitorRecord(url, "Download", "null");
  HttpResponse response;
  WinHttpAgent agent(Utf8ToWide(url), {});
  agent.verifyTls = !remote::MaySkipTlsVerification(url);
  agent.Send(L"GET", true);
  response.header = WideToUtf8(agent.responseHeader);
  // An empty status text converts to 0, the same value the libcurl helpers give when no answer
  // came.
  response.http_code = static_cast<int32_t>(std::wcstol(agent.GetStatusCode().c_str(), nullptr, 10));
  // The first error wins: a file error is recorded only when the request itself left none, so the
  // cause of a failure is not covered up by its consequence.
  if (!Truncate(static_cast<HANDLE>(file))) {
    if (agent.lastError == 0) agent.lastError = ::GetLastError();
  } else if (!agent.responseBytes.empty() &&
             WriteToHandle(agent.responseBytes.data(), 1, agent.responseBytes.size(), file) !=
                 agent.responseBytes.size() &&
             agent.lastError == 0) {
    agent.lastError = ERROR_WRITE_FAULT;
  }
  response.error_code = static_cast<int32_t>(agent.lastError);
  ReportCgiMonitor(record, response);
  return response;
}

// Only converts the address; HttpGet does the work and sends the single event.
HttpResponse HttpDownloadFile(const std::string& url, const std::wstring& path, HttpProgress progress) {
  return HttpGet(Utf8ToWide(url), path, std::move(progress));
}

HttpResponse HttpGet(const std::wstring& url, const std::wstring& path, HttpProgress progress) {
  const std::string url_utf8 = WideToUtf8(url);
  CgiMonitorRecord record = MakeCgiMonitorRecord(url_utf8, "Download", "null");
  HttpResponse response;
  WinHttpAgent agent(url, std::move(progress));
  agent.verifyTls = !remote::MaySkipTlsVerification(url_utf8);
  agent.Send(L"GET", true);
  response.header = WideToUtf8(agent.responseHeader);
  response.http_code = static_cast<int32_t>(std::wcstol(agent.GetStatusCode().c_str(), nullptr, 10));
  // The file is opened only once bytes have arrived, so an empty answer leaves an existing file as
  // it was. The status is not checked: the body of an error page is saved too.
  if (!agent.responseBytes.empty()) {
    if (FILE* file = _wfopen(path.c_str(), L"wb")) {
      const size_t written = std::fwrite(agent.responseBytes.data(), 1, agent.responseBytes.size(), file);
      std::fclose(file);
      if (written != agent.responseBytes.size() && agent.lastError == 0)
        agent.lastError = ERROR_WRITE_FAULT;
    } else if (agent.lastError == 0) {
      // The bytes arrived but cannot be kept: that is no success.
      agent.lastError = static_cast<uint32_t>(errno);
    }
  }
  response.error_code = static_cast<int32_t>(agent.lastError);
  ReportCgiMonitor(record, response);
  return response;
}

// The headers go to the agent as one text, each line closed by CR LF. The length counts the bytes
// of the body, not its characters, and the content type comes from the caller. The answer is
// converted from wide text to UTF-8.
HttpResponse HttpPost(const std::string& url, const std::string& body, const std::string& contentType) {
  CgiMonitorRecord record = MakeCgiMonitorRecord(url, "Post", body);
  HttpResponse response;
  WinHttpAgent agent(Utf8ToWide(url), {});
  agent.verifyTls = !remote::MaySkipTlsVerification(url);
  agent.dataToSend = body;
  agent.extraHeaders = L"Content-Length: " + std::to_wstring(body.size()) + L"\r\nContent-Type: " +
                       Utf8ToWide(contentType) + L"\r\nUal-Access-Businessid: " +
                       Utf8ToWide(kBusinessId) + L"\r\n";
  agent.Send(L"POST", false);
  response.http_code = static_cast<int32_t>(std::wcstol(agent.GetStatusCode().c_str(), nullptr, 10));
  response.body = WideToUtf8(agent.responseText);
  response.header = WideToUtf8(agent.responseHeader);
  response.error_code = static_cast<int32_t>(agent.lastError);
  ReportCgiMonitor(record, response);
  return response;
}
