/*
 * Supplies the download tests with expected bytes, server URLs, request log queries and a bounded
 * way to run a job. Content computes the bytes that the loopback server generates, so tests can
 * compare downloads without a reference file. A key in the URL names the server's log file, and
 * RequestLog and the two functions built on it read that file back. Loading this code also
 * registers libcurl's global setup with googletest.
 */
#include "download_test_support.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace dltest {

namespace {

// libcurl's global state is set up once per test program, as the installer
// does at start-up.
class CurlEnvironment : public testing::Environment {
 public:
  void SetUp() override { curl_global_init(CURL_GLOBAL_ALL); }
  void TearDown() override { curl_global_cleanup(); }
};
// Registered during static initialisation, before the tests run. googletest takes ownership of the
// object and deletes it.
testing::Environment* const curl_environment = testing::AddGlobalTestEnvironment(new CurlEnvironment);

// A fixed 64 KiB pseudo-random block, built once on first use. The unsigned arithmetic wraps by
// definition and is cut to 31 bits; the first step gives 1103527590, whose bits 16 to 23 make the
// first byte 0xC6.
const std::string& Block() {
  static const std::string block = [] {
    std::string b(65536, '\0');
    uint32_t x = 1;
    for (auto& c : b) {
      x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
      c = static_cast<char>((x >> 16) & 0xFF);
    }
    return b;
  }();
  return block;
}

}  // namespace

std::string Content(int64_t offset, int64_t length, int version) {
  const std::string& block = Block();
  std::string out;
  out.reserve(static_cast<size_t>(length));
  for (int64_t i = offset; i < offset + length; ++i) {
    // Each 64 KiB stretch is the same block rotated 7 bytes further, so data written to the wrong
    // stretch shows. Byte 65536 of version 1 is block[7], and byte 0 of version 2 is block[4099].
    const int64_t rot = 7 * (i >> 16) + 4099 * (version - 1);
    out.push_back(block[static_cast<size_t>(((i & 0xFFFF) + rot) & 0xFFFF)]);
  }
  return out;
}

std::string FileUrl(int64_t size, const std::string& key, const std::string& query, const std::string& name) {
  std::string url = "http://127.0.0.1:" + std::to_string(testsupport::ServerPort("rangedl")) + "/f/" +
                    std::to_string(size) + "/" + name + "?key=" + key;
  if (!query.empty()) url += "&" + query;
  return url;
}

std::vector<std::string> RequestLog(const std::string& key) {
  // A log that does not exist reads as no requests.
  std::ifstream in(testsupport::BuildDir() / "servers" / "rangedl_log" / (key + ".log"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> GetRanges(const std::string& key) {
  std::vector<std::string> ranges;
  for (const auto& line : RequestLog(key)) {
    if (line.rfind("GET ", 0) != 0) continue;
    const auto at = line.find(" range=");
    const auto end = line.find(" status=");
    // The 7 is the length of " range=". A line with "range=bytes=0-99 status=206" yields
    // "bytes=0-99", and a GET without the header yields "-".
    ranges.push_back(line.substr(at + 7, end - at - 7));
  }
  return ranges;
}

int MostGetsAtOnce(const std::string& key) {
  int most = 0;
  for (const auto& line : RequestLog(key)) {
    const auto at = line.find(" sending=");
    if (line.rfind("GET ", 0) == 0 && at != std::string::npos) most = std::max(most, std::stoi(line.substr(at + 9)));
  }
  return most;
}

std::string Utf8(const std::filesystem::path& path) {
  // u8string() returns char8_t text in C++20, so the bytes are copied into a plain string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

rangedl::Result Run(rangedl::Downloader& downloader, const std::string& url, const std::filesystem::path& target,
                    rangedl::ProgressCallback progress, rangedl::SpeedCallback speed) {
  auto future = downloader.start(url, Utf8(target), {}, std::move(progress), std::move(speed));
  // A job that hangs is reported without leaving the function, then stopped, so that get() below
  // can return its result.
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the download did not end within 60 s: " << url;
    downloader.stop();
  }
  return future.get();
}

}  // namespace dltest
