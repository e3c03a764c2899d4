// The program's one proxy rule: the machine's WinHTTP setting, read from its
// binary registry form, and the proxy each URL gets under it.
#include "platform/proxy_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using platform::ParseWinHttpSettings;
using platform::ProxyForUrl;
using platform::ProxySetting;

std::string Dword(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// What "netsh winhttp set proxy" writes: size, counter, flags, then the
// proxy and bypass texts with their lengths.
std::string Settings(uint32_t flags, const std::string& proxy, const std::string& bypass) {
  return Dword(0x28) + Dword(7) + Dword(flags) + Dword(static_cast<uint32_t>(proxy.size())) + proxy +
         Dword(static_cast<uint32_t>(bypass.size())) + bypass;
}

TEST(ProxyRule, WinHttpSettingsAreRead) {
  const auto named = ParseWinHttpSettings(Settings(3, "proxy.corp:8080", "<local>;*.corp"));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->proxy, "proxy.corp:8080");
  EXPECT_EQ(named->bypass, "<local>;*.corp");

  // Direct access: texts left behind by an earlier proxy do not count.
  const auto direct = ParseWinHttpSettings(Settings(1, "old.corp:80", ""));
  ASSERT_TRUE(direct);
  EXPECT_TRUE(direct->proxy.empty());
  const auto bare = ParseWinHttpSettings(Dword(0x18) + Dword(0) + Dword(1));
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->proxy.empty());

  // Lengths that run past the data, or a header cut short.
  EXPECT_FALSE(ParseWinHttpSettings(Dword(0x28) + Dword(0) + Dword(3) + Dword(500) + "proxy:1"));
  EXPECT_FALSE(ParseWinHttpSettings(Dword(0x28) + Dword(0)));
  EXPECT_FALSE(ParseWinHttpSettings(""));
}

TEST(ProxyRule, ProxyForEachUrl) {
  struct Case {
    const char* proxy;
    const char* bypass;
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"", "", "https://pcapi.quorvex.com/v3", ""},
      {"proxy.corp:8080", "", "https://pcapi.quorvex.com/v3", "http://proxy.corp:8080"},
      {"proxy.corp:8080", "", "http://cdn.quorvex.com/a.7z", "http://proxy.corp:8080"},
      {"http=p1:80;https=p2:443", "", "https://pcapi.quorvex.com/", "http://p2:443"},
      {"http=p1:80;https=p2:443", "", "HTTP://cdn.quorvex.com/", "http://p1:80"},
      {"https=p2:443", "", "http://cdn.quorvex.com/", ""},
      {"http=p1:80 p3:3128", "", "https://pcapi.quorvex.com/", "http://p3:3128"},
      {"http://p1:80", "", "http://a.b/", "http://p1:80"},
      {"p:1", "<local>", "http://intranet/x", ""},
      {"p:1", "<local>", "http://cdn.quorvex.com/x", "http://p:1"},
      {"p:1", "*.quorvex.com", "https://PCAPI.quorvex.com:443/v3", ""},
      {"p:1", "*.quorvex.com", "https://quorvex.com.evil/v3", "http://p:1"},
      {"p:1", "127.0.0.1;localhost", "http://127.0.0.1:9000/x", ""},
      {"p:1", "cdn.quorvex.com", "http://user@cdn.quorvex.com/x", ""},
      {"p:1", "", "not a url", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProxyForUrl(c.url, ProxySetting{c.proxy, c.bypass}), c.expected)
        << c.proxy << " | " << c.bypass << " | " << c.url;
  }
}

}  // namespace
