// Downloads one URL with a given number of slices and prints the throughput
// and the peak memory of the process; driven by tools/download_bench.py.
//   download_bench <url> <target> <threads>
// With 0 threads it runs one plain libcurl transfer instead (the same
// library under the same platform, written with fwrite): the ceiling that
// the platform sets.
#include <windows.h>
#include <psapi.h>

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "download/downloader.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: download_bench <url> <target> <threads>\n");
    return 2;
  }
  curl_global_init(CURL_GLOBAL_ALL);
  const int threads = std::atoi(argv[3]);
  int64_t size = 0;
  int rc = 0;
  const auto begun = std::chrono::steady_clock::now();
  if (threads == 0) {
    CURL* curl = curl_easy_init();
    FILE* out = _wfopen(std::filesystem::u8path(argv[2]).c_str(), L"wb");
    curl_easy_setopt(curl, CURLOPT_URL, argv[1]);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(CURL_MAX_READ_SIZE));
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    rc = out && curl_easy_perform(curl) == CURLE_OK ? 0 : 1;
    if (out) std::fclose(out);
    curl_easy_cleanup(curl);
  } else {
    rangedl::Downloader downloader;
    downloader.set_thread_num(threads);
    if (std::getenv("BENCH_VERBOSE"))
      downloader.set_verbose_callback([begun](const std::string& line) {
        std::fprintf(stderr, "%8.3f %s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count(), line.c_str());
      });
    // BENCH_STREAM_MD5: digest the file while it is written, as the
    // installer does, and print the digest.
    const bool stream_md5 = std::getenv("BENCH_STREAM_MD5") != nullptr;
    downloader.set_stream_md5(stream_md5);
    const rangedl::Result result =
        downloader.start(argv[1], argv[2], {}, [&](int64_t total, int64_t) { size = total; }).get();
    if (stream_md5) std::printf("md5=%s\n", downloader.streamed_md5().c_str());
    if (result != rangedl::SUCCESSED) {
      std::fprintf(stderr, "download failed: %d (%s)\n", result, rangedl::result_name(result));
      rc = 1;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  std::error_code ec;
  size = static_cast<int64_t>(std::filesystem::file_size(std::filesystem::u8path(argv[2]), ec));
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof(counters));
  std::printf("threads=%d bytes=%lld seconds=%.3f peak_working_set=%llu peak_private=%llu\n", threads,
              static_cast<long long>(size), seconds, static_cast<unsigned long long>(counters.PeakWorkingSetSize),
              static_cast<unsigned long long>(counters.PeakPagefileUsage));
  curl_global_cleanup();
  return rc;
}
