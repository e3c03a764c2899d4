/*
 * Collects log lines from all threads in a queue and lets one background thread write them to the
 * file. Start opens the file and launches that thread; formatted lines then come in through
 * QueueLine and finished ones through Push, both waking the writer. `running_` decides whether
 * lines are accepted, while `mutex_` guards the queue and the stop request. Stop queues the
 * closing banner, shuts the intake, waits until the writer has emptied the queue and only then
 * closes the file.
 */
#include "platform/install_logger.h"

#include "platform/file_tree.h"
#include "platform/link_free_files.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRule =
    "=================================================================";  // 65
static_assert(kRule.size() == 65);

uint32_t ProcessId() {
  static const uint32_t pid = static_cast<uint32_t>(::GetCurrentProcessId());
  return pid;
}

std::wstring SystemTempDir() {
  wchar_t buffer[MAX_PATH + 1] = {};
  // On success the count leaves out the terminator; a count above MAX_PATH is the size that would
  // have been needed, and the buffer then holds no path.
  DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  return (n == 0 || n > MAX_PATH) ? std::wstring() : std::wstring(buffer, n);
}

}  // namespace

std::string FormatLogTime() {
  using namespace std::chrono;
  // 100-nanosecond ticks since 1970-01-01 00:00 UTC.
  const int64_t ticks =
      duration_cast<duration<int64_t, std::ratio<1, 10'000'000>>>(
          system_clock::now().time_since_epoch())
          .count();
  const std::time_t seconds = static_cast<std::time_t>(ticks / 10'000'000);
  std::tm local{};
  localtime_s(&local, &seconds);
  char clock[32] = {};
  std::strftime(clock, sizeof(clock), "%m-%d %H:%M:%S", &local);
  // strftime has no fractions, so the milliseconds come from the same ticks as the seconds:
  // 1,234,567,890 ticks give second 123 and 123456 % 1000 = 456 milliseconds.
  const int millis = static_cast<int>((ticks / 10'000) % 1000);
  return fmt::format("[{}] ", fmt::format("{}.{:03}", clock, millis));
}

// Walks back from the first "(" over identifier characters and "~", so "ns::C::~C()" gives "~C".
// Text without a parenthesis comes back whole, null as empty. The result points into the caller's
// string and must not outlive it.
std::string_view PlainFunctionName(const char* pretty_name) {
  std::string_view text(pretty_name ? pretty_name : "");
  const size_t paren = text.find('(');
  if (paren == std::string_view::npos) return text;
  size_t begin = paren;
  while (begin > 0) {
    const char c = text[begin - 1];
    const bool ident = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '_' || c == '~';
    if (!ident) break;
    --begin;
  }
  return text.substr(begin, paren - begin);
}

InstallLogger& InstallLogger::Instance() {
  static InstallLogger logger;
  return logger;
}

InstallLogger::~InstallLogger() {
  // The shell stops the log on every path out of WinMain; this only guards a
  // program that forgot, so the process does not end on a joinable thread.
  if (writer_.joinable()) Stop();
}

void InstallLogger::Start(const std::string& name, std::ios_base::openmode mode) {
  // Later calls do nothing, even with another name or after Stop, so the log cannot be restarted.
  std::call_once(start_once_, [&] {
    std::error_code ec;
    const fs::path folder = fs::path(SystemTempDir()) / L"Morvath" / L"Quorvex";
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) platform::RemoveTree(folder.wstring());
    if (!fs::exists(folder, ec)) fs::create_directories(folder, ec);
    const fs::path file = folder / fs::path(name + ".log");
    path_ = file.wstring();
    // A link that the user planted on the way must not take the installer's
    // writes elsewhere.
    const bool append = (mode & std::ios::app) != 0;
    // With FILE_APPEND_DATA and no general write right, each write lands at the end of the file
    // and earlier logs stay; the other mode empties the file.
    file_ = platform::OpenFileWithoutLinks(
        path_, append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Must come before the Push below, which drops lines while the flag is false. A failed open
    // does not prevent this: the writer still runs and discards what it takes.
    running_.store(true);
    writer_ = std::thread(&InstallLogger::WriterLoop, this);
    Push("\n\n" + std::string(kRule) + "\n" + FormatLogTime() + " log start");
  });
}

void InstallLogger::Stop() {
  // The banner has to be queued before `running_` is cleared, or Push would drop it.
  if (file_) Push(FormatLogTime() + " log end\n" + std::string(kRule));
  running_.store(false);
  if (writer_.joinable()) {
    {
      // Setting the flag under the mutex keeps it from falling between the writer's check and its
      // sleep, where the wake-up would be lost.
      std::lock_guard lock(mutex_);
      stop_requested_ = true;
    }
    wake_.notify_one();
    writer_.join();
  }
  // Only after the join, since the writer uses this handle until it returns.
  file_.Reset();
}

void InstallLogger::Push(std::string line) {
  if (!running_.load()) return;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(line));
  }
  wake_.notify_one();
}

void InstallLogger::QueueLine(std::string_view function, uint32_t thread_id,
                              const std::string& message) {
  // Takes no lock itself: the caller already holds the non-recursive mutex. The time is read under
  // it too, so lines are stamped in queue order.
  queue_.push_back(fmt::format("{}[{}.{}][{}]: {}", FormatLogTime(), thread_id, ProcessId(),
                               function, message));
  wake_.notify_one();
}

void InstallLogger::WriterLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !queue_.empty() || stop_requested_; });
    // The queue is drained before the stop request is looked at, so lines queued ahead of it still
    // reach the file. `line` refers to the front element, which therefore stays in the queue until
    // it is written.
    while (!queue_.empty()) {
      std::string& line = queue_.front();
      line += '\n';
      // Write errors are ignored, like a failed open.
      DWORD written = 0;
      if (file_) {
        ::WriteFile(file_.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
      }
      queue_.pop_front();
    }
    if (stop_requested_) return;
  }
}
