/*
 * Sends one GET or POST over WinHttp and leaves the status, headers, body bytes and text in the
 * agent's public fields. Send opens the session on first use, prepares one request handle and runs
 * the attempts on it: LimitAttempt trims the time-outs, then SendOnce sends, reads the headers and
 * passes the body to ReadBody and ConvertBody. The thread's request bound is checked before each
 * attempt and again between body chunks. A true result from Send means that response headers
 * arrived, so callers still have to look at the status and lastError.
 */
#include "common/remote/win_http_agent.h"

#include "platform/proxy_rule.h"
#include "common/remote/reg_exp.h"
#include "platform/encoding.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <new>

namespace {

// Closes a WinHttp handle at scope end.
struct InternetHandle {
  HINTERNET handle = nullptr;
  ~InternetHandle() {
    if (handle) WinHttpCloseHandle(handle);
  }
};

// Covers both a body that does not fit in memory and one too long for the int length in
// ConvertBody.
constexpr uint32_t kNotEnoughMemory = ERROR_NOT_ENOUGH_MEMORY;  // 8
constexpr int kAttempts = 3;

}  // namespace

WinHttpAgent::WinHttpAgent(std::wstring url_in, Progress progress_in)
    : url(std::move(url_in)), progress(std::move(progress_in)) {}

// The session outlives single Send calls and is closed only here; the deleted copy operations keep
// two agents from closing the same handle.
WinHttpAgent::~WinHttpAgent() {
  if (session_) WinHttpCloseHandle(session_);
}

// An agent that never received a status also reports "404", so this value alone cannot tell that
// case from a server's own 404.
std::wstring WinHttpAgent::GetStatusCode() const { return statusText.empty() ? L"404" : statusText; }

// A contentLength of 0 stands for an unknown size: nothing is reported, which also avoids a
// division by zero. With 5120 of 20480 bytes received the callback gets 25.0.
void WinHttpAgent::ReportProgress(uint64_t received) {
  if (progress && contentLength != 0)
    progress(static_cast<double>(received) * 100.0 / static_cast<double>(contentLength));
}

bool WinHttpAgent::Send(const std::wstring& verb_in, bool keepBytesOnly) {
  if (url.empty()) {
    lastError = ERROR_PATH_NOT_FOUND;  // 3
    return false;
  }
  std::wstring verb;
  if (verb_in == L"get" || verb_in == L"GET") {
    verb = L"GET";
  } else if (verb_in == L"post" || verb_in == L"POST") {
    verb = L"POST";
  } else {
    // Only the all-lower and all-upper forms pass; "Get" ends here.
    lastError = ERROR_INVALID_PARAMETER;  // 87
    return false;
  }
  // Later Send calls reuse the session, so a userAgent changed after the first one has no effect.
  if (!session_) {
    // The machine's proxy setting, passed on explicitly: WinHttp's own
    // default would also take one from the environment on some systems.
    const platform::ProxySetting proxy = platform::SystemProxySetting();
    const std::wstring proxy_name = Utf8ToWide(proxy.proxy);
    const std::wstring proxy_bypass = Utf8ToWide(proxy.bypass);
    if (proxy_name.empty()) {
      session_ = WinHttpOpen(userAgent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
    } else {
      session_ = WinHttpOpen(userAgent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy_name.c_str(),
                             proxy_bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : proxy_bypass.c_str(), 0);
    }
    if (!session_) {
      lastError = GetLastError();
      return false;
    }
  }
  // Set on every Send, so time-out fields changed between calls do count. WinHttp takes 0 as no
  // limit.
  WinHttpSetTimeouts(session_, resolveTimeout, connectTimeout, sendTimeout, receiveTimeout);

  wchar_t host_buffer[260] = {};
  wchar_t path_buffer[1300] = {};
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = host_buffer;
  // Lengths are in characters, including the terminator. With buffers supplied, WinHttpCrackUrl
  // copies each component out and fails if one does not fit.
  parts.dwHostNameLength = 260;
  parts.lpszUrlPath = path_buffer;
  parts.dwUrlPathLength = 1300;
  // The query belongs to the object name that goes on the request line.
  wchar_t extra_buffer[1300] = {};
  parts.lpszExtraInfo = extra_buffer;
  parts.dwExtraInfoLength = 1300;
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return false;
  host = host_buffer;
  // For "/a/b?x=1" the path buffer holds "/a/b" and the extra buffer "?x=1"; joined they form the
  // request target again.
  const std::wstring object = std::wstring(path_buffer) + extra_buffer;
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  InternetHandle connection{WinHttpConnect(session_, host_buffer, parts.nPort, 0)};
  if (!connection.handle) return false;
  // Declared after the connection, so it is closed first when the scope ends.
  InternetHandle request{WinHttpOpenRequest(connection.handle, verb.c_str(), object.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            secure ? WINHTTP_FLAG_SECURE : 0)};
  if (!request.handle) return false;
  // Set on this request handle alone and before anything is sent; other requests of the session
  // keep their checks.
  if (secure && !verifyTls) {
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                  SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
    WinHttpSetOption(request.handle, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof(flags));
  }

  // Lives outside the loop because all attempts share one request handle, and headers added to it
  // stay there.
  bool headersAdded = false;
  // Only transport failures are repeated. An answer such as 500 makes SendOnce return true and
  // ends the loop.
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (!LimitAttempt(request.handle)) return false;
    if (SendOnce(request.handle, keepBytesOnly, headersAdded)) return true;
  }
  return false;
}

bool WinHttpAgent::LimitAttempt(HINTERNET request) {
  const auto left = remote::RemainingRequestTime();
  if (!left) return true;  // the session's time-outs hold
  if (left->count() <= 0) {
    lastError = ERROR_WINHTTP_TIMEOUT;
    return false;
  }
  // A configured value of 0 or less means no limit, so the remaining time takes its place. With
  // 12000 left, 30000 becomes 12000, 5000 stays 5000 and 0 becomes 12000. The 64-bit remainder is
  // capped first so that the cast cannot overflow.
  const auto limit = [&](int32_t own) {
    const int32_t bound = static_cast<int32_t>(std::min<int64_t>(left->count(), INT32_MAX));
    return own <= 0 ? bound : std::min(own, bound);
  };
  // Set on the request handle, so the session's own values stay as they are.
  WinHttpSetTimeouts(request, limit(resolveTimeout), limit(connectTimeout), limit(sendTimeout),
                     limit(receiveTimeout));
  // The wait for the response headers has a time-out of its own.
  DWORD headers_ms = static_cast<DWORD>(limit(0));
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers_ms, sizeof(headers_ms));
  return true;
}

bool WinHttpAgent::SendOnce(HINTERNET request, bool keepBytesOnly, bool& headersAdded) {
  // Added once per request handle: adding them again on a retry would fold
  // the values together ("Content-Length: 10; 10").
  if (!extraHeaders.empty() && !headersAdded) {
    if (WinHttpAddRequestHeaders(request, extraHeaders.c_str(), static_cast<DWORD>(-1),
                                 WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON)) {
      headersAdded = true;
    } else {
      lastError = GetLastError();
    }
  }
  if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                          0)) {
    // No second try through the user's own proxy configuration: the user's
    // settings must not redirect an elevated installer (see proxy_rule.h).
    lastError = GetLastError();
    return false;
  }
  if (!dataToSend.empty()) {
    DWORD written = 0;
    if (!WinHttpWriteData(request, dataToSend.data(), static_cast<DWORD>(dataToSend.size()),
                          &written))
      lastError = GetLastError();
  }
  if (!WinHttpReceiveResponse(request, nullptr)) {
    lastError = GetLastError();
    return false;
  }
  // An earlier attempt's failure must not make this answer count as failed.
  lastError = 0;

  DWORD size = 0;
  // This call only asks for the size: without a buffer it fails and puts the needed byte count,
  // terminator included, in size.
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  responseHeader.clear();
  if (size > 0) {
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                            buffer.data(), &bytes, WINHTTP_NO_HEADER_INDEX)) {
      // On success the count leaves out the terminator. For 99 characters size is 200, the buffer
      // gets 101 elements, and the returned 198 bytes trim it to 99.
      buffer.resize(bytes / sizeof(wchar_t));
      responseHeader = std::move(buffer);
    }
  }
  const std::string header_text = WideToUtf8(responseHeader);
  std::vector<std::string> values;
  // Without a match, charset and contentLength keep their earlier values; at first these are
  // "utf-8" and 0, the latter meaning no progress reports.
  if (RegExpFindAll("charset={[A-Za-z0-9\\-_]+}", header_text, values) && !values.empty())
    charset = Utf8ToWide(values[0]);
  if (RegExpFindAll("Content-Length: {[0-9]+}", header_text, values) && !values.empty())
    contentLength = std::strtoull(values[0].c_str(), nullptr, 10);

  wchar_t status[32] = {};
  // WinHttp counts this buffer in bytes, not characters.
  DWORD status_size = sizeof(status);
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE, WINHTTP_HEADER_NAME_BY_INDEX, status,
                          &status_size, WINHTTP_NO_HEADER_INDEX))
    statusText = status;

  if (!ReadBody(request)) return true;  // the status stands; lastError says what broke
  if (!keepBytesOnly) ConvertBody(responseBytes.data(), responseBytes.size());
  return true;
}

// Collects the body in a growing buffer. A failed query, a failed read or a spent time bound ends
// the loop with lastError set, yet the bytes received so far are stored and the result is true.
// Only running out of memory gives false.
bool WinHttpAgent::ReadBody(HINTERNET request) {
  std::vector<char> buffer;
  uint64_t received = 0;
  try {
    buffer.assign(10240, '\0');
    std::vector<char> chunk;
    for (;;) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) {
        lastError = GetLastError();
        break;
      }
      ReportProgress(received);
      // Zero bytes available after a successful query marks the end of the body.
      if (available == 0) break;
      // A body that trickles in must not outlast the thread's bound.
      if (const auto left = remote::RemainingRequestTime(); left && left->count() <= 0) {
        lastError = ERROR_WINHTTP_TIMEOUT;
        break;
      }
      chunk.assign(static_cast<size_t>(available) + 1, '\0');
      DWORD read = 0;
      if (!WinHttpReadData(request, chunk.data(), available, &read)) {
        lastError = GetLastError();
        break;
      }
      // Doubling keeps the number of reallocations low. With 10000 bytes held and 15000 more read,
      // 10240 grows to 20480 and then 40960.
      size_t capacity = buffer.size();
      while (received + read > capacity) capacity *= 2;
      if (capacity != buffer.size()) buffer.resize(capacity, '\0');
      std::copy(chunk.begin(), chunk.begin() + read, buffer.begin() + static_cast<ptrdiff_t>(received));
      received += read;
      if (read == 0) break;
    }
  } catch (const std::bad_alloc&) {
    // A body too large for memory fails the request instead of the process.
    responseBytes.clear();
    lastError = kNotEnoughMemory;
    return false;
  }
  ReportProgress(received);
  // Cuts off the spare capacity, so that responseBytes.size() is the true byte count.
  buffer.resize(static_cast<size_t>(received));
  responseBytes = std::move(buffer);
  return true;
}

bool WinHttpAgent::ConvertBody(const char* bytes, size_t size) {
  // MultiByteToWideChar fails on a length of 0, so an empty body is handled here and counts as a
  // success.
  if (size == 0) {
    responseText.clear();
    return true;
  }
  // The conversion takes an int length; cut down, a longer body would come
  // out short or be read to its first NUL and past its end.
  if (size > static_cast<size_t>(INT_MAX)) {
    lastError = kNotEnoughMemory;
    return false;
  }
  // Compares only the first five characters, ignoring case; every other charset name is read with
  // the system's ANSI code page.
  const bool utf8 = charset.size() >= 5 && _wcsnicmp(charset.c_str(), L"utf-8", 5) == 0;
  auto convert = [&](UINT code_page, DWORD flags) {
    // The first call counts and the second fills. As the length is explicit, no terminator is
    // counted, and responseText is replaced only once the count is known to be positive.
    const int count = MultiByteToWideChar(code_page, flags, bytes, static_cast<int>(size), nullptr, 0);
    if (count <= 0) return false;
    std::wstring text(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(code_page, flags, bytes, static_cast<int>(size), text.data(), count);
    responseText = std::move(text);
    return true;
  };
  // MB_PRECOMPOSED is not allowed with CP_UTF8, hence the separate flags.
  if (utf8 ? convert(CP_UTF8, 0) : convert(CP_ACP, MB_PRECOMPOSED)) return true;
  return convert(CP_ACP, MB_PRECOMPOSED);
}
