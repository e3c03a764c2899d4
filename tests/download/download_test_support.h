#pragma once
// Shared by the download engine's tests: the loopback file server's URLs,
// its request log, and the bytes it serves.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "download/downloader.h"

namespace dltest {

// Byte [offset, offset + length) of the server's generated file of `version`
// (tools/rangedl_server.py builds the same bytes).
std::string Content(int64_t offset, int64_t length, int version = 1);
inline std::string Content(int64_t size) { return Content(0, size); }

// "http://127.0.0.1:<port>/f/<size>/<name>?key=<key>[&<query>]".
std::string FileUrl(int64_t size, const std::string& key, const std::string& query = "",
                    const std::string& name = "file.bin");

// The requests the server saw for `key`, one line each:
// "<METHOD> <path> range=<Range header or -> status=<code> sending=<n>".
std::vector<std::string> RequestLog(const std::string& key);
// The Range headers of the GET requests in the log, in order.
std::vector<std::string> GetRanges(const std::string& key);
// The most GET requests of `key` that the server was answering at once.
int MostGetsAtOnce(const std::string& key);

std::string Utf8(const std::filesystem::path& path);
bool Exists(const std::filesystem::path& path);

// Runs one job to its end and returns its result (fails the test after 60 s).
rangedl::Result Run(rangedl::Downloader& downloader, const std::string& url, const std::filesystem::path& target,
                    rangedl::ProgressCallback progress = {}, rangedl::SpeedCallback speed = {});

}  // namespace dltest
