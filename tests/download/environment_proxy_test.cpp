// The downloader without a proxy of its own connects directly: a proxy that
// the environment names is never used, neither for the file information nor
// for the slices. The "proxy" only counts the connections it is offered.
#include "download/downloader.h"

#include <gtest/gtest.h>

#include "download_test_support.h"
#include "support/counting_listener.h"
#include "support/test_support.h"

namespace {

TEST(DownloaderProxy, EnvironmentProxyIsNotUsed) {
  testsupport::CountingListener proxy;
  ASSERT_NE(proxy.port(), 0);
  testsupport::ScopedEnvironment environment;
  const std::wstring address = L"http://127.0.0.1:" + std::to_wstring(proxy.port());
  for (const wchar_t* name : {L"http_proxy", L"HTTPS_PROXY", L"ALL_PROXY"}) environment.Set(name, address);
  environment.Set(L"NO_PROXY", L"");

  testsupport::TempDir dir;
  const std::string key = testsupport::UniqueName("envproxy");
  rangedl::Downloader downloader;
  downloader.set_thread_num(4);
  const int64_t size = 3 * 1024 * 1024;
  EXPECT_EQ(dltest::Run(downloader, dltest::FileUrl(size, key), dir / "a.bin"), rangedl::SUCCESSED);
  EXPECT_TRUE(testsupport::ReadFile(dir / "a.bin") == dltest::Content(size));
  EXPECT_EQ(proxy.connections(), 0);
  EXPECT_FALSE(dltest::RequestLog(key).empty());
}

}  // namespace
