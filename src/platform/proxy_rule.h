#pragma once
// The one proxy rule of every request the program makes: the machine's
// WinHTTP proxy setting (what "netsh winhttp set proxy" writes into the
// machine hive, which only an administrator can change) or, without one, a
// direct connection. Neither the environment (HTTP_PROXY, HTTPS_PROXY,
// ALL_PROXY, NO_PROXY) nor the user's own Internet settings can redirect an
// elevated installer's requests.
#include <optional>
#include <string>

namespace platform {

struct ProxySetting {
  // WinHTTP's form: "host:port", or entries "scheme=host:port" separated by
  // ";" or blanks. Empty: direct.
  std::string proxy;
  // Hosts reached directly: entries separated by ";" or blanks, "*" as a
  // wildcard, "<local>" for names without a dot.
  std::string bypass;
};

// Reads the binary "WinHttpSettings" value: its flags say whether a proxy is
// named; the proxy and bypass texts follow, each with its length. Nothing
// when the data is malformed.
std::optional<ProxySetting> ParseWinHttpSettings(const std::string& data);

// The machine's setting (direct when it names no proxy or cannot be read).
ProxySetting SystemProxySetting();

// The proxy for `url` under `setting`, as libcurl takes it
// ("http://host:port"), or an empty text for a direct connection.
std::string ProxyForUrl(const std::string& url, const ProxySetting& setting);

// ProxyForUrl under SystemProxySetting. libcurl requests set CURLOPT_PROXY to
// it, also when it is empty: that keeps libcurl from the environment's.
std::string SystemProxyForUrl(const std::string& url);

}  // namespace platform
