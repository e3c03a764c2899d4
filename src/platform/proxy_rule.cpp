/*
 * Decodes the machine's binary WinHTTP setting and picks the proxy for one URL from it.
 * SystemProxyForUrl runs the whole path: SystemProxySetting reads the registry,
 * ParseWinHttpSettings decodes the bytes, and ProxyForUrl splits the URL, tries the bypass list
 * and then chooses among the proxy entries. Nothing is cached, so a changed setting applies to the
 * next call. A setting that is missing, too large or malformed ends as an empty proxy, meaning a
 * direct connection.
 */
#include "platform/proxy_rule.h"

#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {
namespace {

constexpr uint32_t kNamedProxyFlag = 2;  // beside 1, direct access

bool ReadUint32(const std::string& data, size_t& at, uint32_t& value) {
  // The first test keeps the unsigned subtraction from wrapping. `at` moves just on success, and
  // memcpy is used because the position need not be aligned.
  if (at > data.size() || data.size() - at < 4) return false;
  std::memcpy(&value, data.data() + at, 4);
  at += 4;
  return true;
}

bool ReadText(const std::string& data, size_t& at, std::string& text) {
  uint32_t length = 0;
  // Compares the length with the bytes left instead of adding it to `at`, so a huge length cannot
  // overflow: a length of 5 with 3 bytes left fails.
  if (!ReadUint32(data, at, length) || data.size() - at < length) return false;
  text.assign(data, at, length);
  at += length;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return true;
}

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Runs of separators give no empty entries: "a:80;; b:81" yields "a:80" and "b:81".
std::vector<std::string> Entries(const std::string& list) {
  std::vector<std::string> out;
  std::string current;
  for (char c : list) {
    if (c == ';' || c == ' ' || c == '\t' || c == ',') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// "*" matches any run of characters; the rest is compared without case.
bool WildcardMatch(const std::string& pattern, const std::string& text) {
  // `star` is the last "*" seen and `mark` the text position its run reaches. On a mismatch the
  // run grows by one character and matching resumes after the star. With "*ab" against "aab", "b"
  // fails at index 1, `mark` becomes 1, and "ab" then matches to the end. Characters are compared
  // exactly, so callers pass both sides in lower case.
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct UrlParts {
  std::string scheme;
  std::string host;
};

UrlParts SplitUrl(const std::string& url) {
  UrlParts parts;
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return parts;
  parts.scheme = Lower(url.substr(0, colon));
  size_t start = colon + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  // A bracketed IPv6 address is cut at its "]", since its own colons would be taken for the port:
  // "[::1]:8080" gives "[::1]".
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    parts.host = authority.substr(0, close == std::string::npos ? std::string::npos : close + 1);
  } else {
    parts.host = authority.substr(0, authority.find(':'));
  }
  parts.host = Lower(parts.host);
  return parts;
}

bool Bypassed(const std::string& host, const std::string& bypass) {
  for (const std::string& entry : Entries(bypass)) {
    const std::string pattern = Lower(entry);
    if (pattern == "<local>") {
      // The colon test keeps IPv6 hosts out: "[::1]" has no dot but is not a plain local name.
      if (host.find('.') == std::string::npos && host.find(':') == std::string::npos) return true;
      continue;
    }
    // An entry may carry a scheme ("http://name"); the host is what counts.
    const size_t scheme = pattern.find("://");
    if (WildcardMatch(scheme == std::string::npos ? pattern : pattern.substr(scheme + 3), host))
      return true;
  }
  return false;
}

}  // namespace

// The layout is three 32-bit numbers, then the proxy and the bypass text. The first two numbers
// are read just to reach the flags.
std::optional<ProxySetting> ParseWinHttpSettings(const std::string& data) {
  size_t at = 0;
  uint32_t size_or_magic = 0, counter = 0, flags = 0;
  if (!ReadUint32(data, at, size_or_magic) || !ReadUint32(data, at, counter) ||
      !ReadUint32(data, at, flags))
    return std::nullopt;
  ProxySetting setting;
  std::string proxy, bypass;
  // A missing proxy text is an error just when the flags promise a proxy; otherwise the setting is
  // direct.
  if (!ReadText(data, at, proxy)) return (flags & kNamedProxyFlag) ? std::nullopt
                                                                   : std::optional(setting);
  if (!ReadText(data, at, bypass)) bypass.clear();
  // The texts count just when the flag is set, even if they are filled: flags 3 has bit 2 and
  // names a proxy, flags 1 does not.
  if (flags & kNamedProxyFlag) {
    setting.proxy = proxy;
    setting.bypass = bypass;
  }
  return setting;
}

ProxySetting SystemProxySetting() {
  DWORD size = 0;
  const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  // The first call asks for the size alone. RRF_SUBKEY_WOW6464KEY makes a 32-bit process read the
  // 64-bit view as well.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"WinHttpSettings", RRF_RT_REG_BINARY | RRF_SUBKEY_WOW6464KEY,
                   nullptr, nullptr, &size) != ERROR_SUCCESS ||
      size == 0 || size > 65536)
    return {};
  std::string data(size, '\0');
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"WinHttpSettings", RRF_RT_REG_BINARY | RRF_SUBKEY_WOW6464KEY,
                   nullptr, data.data(), &size) != ERROR_SUCCESS)
    return {};
  // The value may have shrunk between the two calls; one that grew fails the second call and ends
  // as direct.
  data.resize(size);
  return ParseWinHttpSettings(data).value_or(ProxySetting{});
}

std::string ProxyForUrl(const std::string& url, const ProxySetting& setting) {
  if (setting.proxy.empty()) return {};
  const UrlParts parts = SplitUrl(url);
  if (parts.host.empty() || Bypassed(parts.host, setting.bypass)) return {};
  std::string generic, for_scheme;
  for (const std::string& entry : Entries(setting.proxy)) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      if (generic.empty()) generic = entry;
    } else if (Lower(entry.substr(0, equals)) == parts.scheme && for_scheme.empty()) {
      for_scheme = entry.substr(equals + 1);
    }
  }
  std::string proxy = for_scheme.empty() ? generic : for_scheme;
  // Reached with an empty text when the list names other schemes only; such a URL goes direct.
  if (proxy.empty()) return {};
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

std::string SystemProxyForUrl(const std::string& url) { return ProxyForUrl(url, SystemProxySetting()); }

}  // namespace platform
