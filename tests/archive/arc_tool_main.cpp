// Packs or unpacks from the command line, for checks and measurements that
// run outside the test programs:
//   arc_tool pack <library> <archive> <file>...
//   arc_tool unpack <library> <archive> <folder>
// unpack prints "seconds=<s> library_seconds=<s> peak_working_set_bytes=<n>"
// when it succeeds: the extraction alone, and the library's loading and
// unloading around it.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/arc_archive_creator.h"
#include "archive/arc_exception.h"
#include "archive/arc_extractor.h"

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argc < 5) {
    std::fprintf(stderr, "usage: arc_tool pack|unpack <library> <archive> ...\n");
    return 2;
  }
  const std::wstring command = argv[1];
  using Clock = std::chrono::steady_clock;
  const auto seconds_since = [](Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  try {
    const auto load_start = Clock::now();
    auto library = std::make_unique<arc::ArcLibrary>(argv[2]);
    const double load_seconds = seconds_since(load_start);
    if (command == L"pack") {
      std::vector<std::wstring> files(argv + 4, argv + argc);
      arc::ArcCompressor compressor(*library, arc::kFormat7z);
      compressor.CompressFileList(files, argv[3]);
      return 0;
    }
    if (command == L"unpack") {
      const auto start = Clock::now();
      {
        arc::ArcExtractor extractor(*library, arc::kFormat7z);
        extractor.ExtractArchive(argv[3], argv[4]);
      }
      const double seconds = seconds_since(start);
      const auto unload_start = Clock::now();
      library.reset();
      const double library_seconds = load_seconds + seconds_since(unload_start);
      PROCESS_MEMORY_COUNTERS counters{};
      counters.cb = sizeof(counters);
      ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
      std::printf("seconds=%.3f library_seconds=%.3f peak_working_set_bytes=%llu\n", seconds,
                  library_seconds, static_cast<unsigned long long>(counters.PeakWorkingSetSize));
      return 0;
    }
  } catch (const arc::ArcException& e) {
    std::fprintf(stderr, "%s (code %ld)\n", e.what(), static_cast<long>(e.GetCode()));
    return 1;
  }
  std::fprintf(stderr, "unknown command\n");
  return 2;
}
