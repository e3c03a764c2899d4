/*
 * Queues log records from any thread and lets one detached thread write them to a file. A
 * LogStream gathers text and hands it over when destroyed, Logger::Write stamps and queues it, and
 * Shared::Run takes the whole queue at once and writes it without holding the lock. The logger and
 * its thread own the Shared state jointly. At exit the destructor sets g_logger_stopped and waits
 * a limited time for the thread to report that it is done.
 */
#include "report/utils/log/log.h"
#include "platform/detached_thread.h"

#include "report/sdk_state.h"
#include "report/utils/vantorutils.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

namespace Vantor {
namespace {

// Kept outside Logger so that LogGateOpen can read it without creating the logger, or after the
// logger is gone.
std::atomic<bool> g_logger_stopped{false};
// 8,388,608 bytes, or 8 MiB.
constexpr long kRotateSize = 0x800000;
// How long the exit-time destructor waits for the writer's end line.
constexpr auto kWriterStopWait = std::chrono::seconds(3);

const char* LevelName(int32_t level) {
  switch (level) {
    case 2: return "Warn";
    case 3: return "Error";
    // Levels other than 2 and 3 print as Info, including the 0 used for the start line.
    default: return "Info";
  }
}

std::string BaseName(const std::string& path) {
  size_t pos = path.find_last_of("\\/");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

// MoveFileW does not replace an existing file, so the old backup is deleted first and just one is
// kept. Callers close the log before this, as an open file could not be renamed.
void Rotate(const std::wstring& path) {
  const std::wstring backup = path + L".bak";
  if (::GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES) ::DeleteFileW(backup.c_str());
  ::MoveFileW(path.c_str(), backup.c_str());
}

std::string Cut(const std::string& text) { return text.substr(0, 259); }

}  // namespace

// mutex guards queue and done_mutex guards done. path has no lock because it is set before the
// writer thread starts and not changed after.
struct Logger::Shared {
  std::wstring path;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::unique_ptr<LogEntry>> queue;
  std::mutex done_mutex;
  std::condition_variable done_signal;
  bool done = false;

  void Run();
  static void WriteEntry(FILE* file, const LogEntry& entry);
};

bool LogGateOpen() { return !GetSdkState().log_silenced.load() && !g_logger_stopped.load(); }

LogStream::LogStream(int32_t level, const char* source_file, const char* function, int32_t line,
                     uint32_t thread_id)
    : level_(level), source_file_(source_file), function_(function), line_(line),
      thread_id_(thread_id) {
  if (LogGateOpen()) message_.reserve(512);
}

LogStream::~LogStream() {
  if (!LogGateOpen()) return;
  // Destructors are noexcept by default, so an exception leaving this one would end the process.
  try {
    Logger::Instance().Write(level_, source_file_, function_, line_, thread_id_,
                             std::move(message_));
  } catch (...) {
    // A log record is never worth an exception.
  }
}

LogStream& LogStream::operator<<(const char* text) {
  if (LogGateOpen() && text) message_ += utils::WideFromUtf8(text, -1);
  return *this;
}

LogStream& LogStream::operator<<(const std::string& text) {
  if (LogGateOpen()) message_ += utils::WideFromUtf8(text);
  return *this;
}

Logger& Logger::Instance() {
  static Logger logger;
  return logger;
}

Logger::Logger() : shared_(std::make_shared<Shared>()) { Start(); }

void Logger::Start() {
  wchar_t module[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, module, MAX_PATH);
  wchar_t full[MAX_PATH] = {};
  ::GetFullPathNameW(module, MAX_PATH, full, nullptr);
  std::wstring path = full;
  // Cuts the path at its last backslash: "C:\App\x.exe" gives "C:\App". Without a backslash the
  // folder is empty.
  path = path.substr(0, path.rfind(L'\\') == std::wstring::npos ? 0 : path.rfind(L'\\'));
  shared_->path = path + L"\\vantor_report.log";
  // The writer holds the shared state itself, so nothing it touches can go
  // away under it even when it outlives the stop wait.
  platform::StartDetachedThread([shared = shared_] { shared->Run(); });
  // Called on this object directly, because Instance() is still constructing it and must not be
  // entered again from here.
  Write(0, __FILE__, "Vantor::Logger::Start", __LINE__,
        static_cast<uint32_t>(::GetCurrentThreadId()), L"Start...");
}

const std::wstring& Logger::path() const { return shared_->path; }

void Logger::Write(int32_t level, const std::string& source_file, const std::string& function,
                   int32_t line, uint32_t thread_id, std::wstring message) {
  auto entry = std::make_unique<LogEntry>();
  entry->level = level;
  entry->source_file = Cut(source_file);
  entry->function = Cut(function);
  entry->line = line;
  entry->thread_id = thread_id;
  // The time is taken when the record is queued, so a line shows when it was logged and not when
  // it was written.
  utils::LocalTime now = utils::LocalTimeNow();
  entry->year = now.year, entry->month = now.month, entry->day = now.day;
  entry->hour = now.hour, entry->minute = now.minute, entry->second = now.second;
  entry->millisecond = now.millisecond;
  entry->message = std::move(message);
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(std::move(entry));
  }
  shared_->wake.notify_one();
}

Logger::~Logger() {
  g_logger_stopped = true;
  shared_->wake.notify_all();
  std::unique_lock lock(shared_->done_mutex);
  // The predicate is tested before waiting, so a writer that finished early is not missed. After a
  // timeout the writer may still be running.
  shared_->done_signal.wait_for(lock, kWriterStopWait, [&] { return shared_->done; });
}

void Logger::Shared::WriteEntry(FILE* file, const LogEntry& e) {
  std::ostringstream line;
  utils::LocalTime t{e.year, e.month, e.day, e.hour, e.minute, e.second, e.millisecond};
  utils::FormatSdkLogTime(line, t);
  // The two names are at most 259 bytes each, and with thread id, level and line number the head
  // stays under 600.
  char head[700];
  std::snprintf(head, sizeof(head), " [tid=%d][%s][%s:%s@:%d] ", static_cast<int>(e.thread_id),
                LevelName(e.level), BaseName(e.source_file).c_str(), e.function.c_str(), e.line);
  line << head << utils::Utf8FromWide(e.message) << "\n";
  std::fputs(line.str().c_str(), file);
  // Flushed per entry, so written lines are not left in the C buffer if the process dies.
  std::fflush(file);
}

void Logger::Shared::Run() {
  // If the file cannot be opened, the loop still empties the queue and discards the entries, so
  // memory does not grow.
  FILE* file = _wfopen(path.c_str(), L"a");
  for (;;) {
    std::deque<std::unique_ptr<LogEntry>> taken;
    {
      std::unique_lock lock(mutex);
      // The destructor sets the flag without taking this mutex, so its notify can fall between the
      // test and the wait. The one-second limit bounds that delay, well within the three seconds
      // the destructor allows.
      while (!g_logger_stopped.load() && queue.empty())
        wake.wait_for(lock, std::chrono::seconds(1));
      taken.swap(queue);
    }
    if (file)
      for (const auto& entry : taken) WriteEntry(file, *entry);
    // Tested after writing, so the entries just taken still reach the file before the thread ends.
    if (g_logger_stopped.load()) break;
    if (file && std::ftell(file) > kRotateSize) {
      std::fclose(file);
      Rotate(path);
      file = _wfopen(path.c_str(), L"w");
    }
  }
  if (file) {
    std::ostringstream end;
    utils::FormatSdkLogTime(end, utils::LocalTimeNow());
    end << " End...\n";
    std::fputs(end.str().c_str(), file);
    std::fclose(file);
  }
  // The size is checked again after closing, so a log that grew past the limit in the last pass is
  // rotated too. A nonzero high half means 4 GiB or more.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
      (data.nFileSizeHigh != 0 || data.nFileSizeLow > static_cast<DWORD>(kRotateSize)))
    Rotate(path);
  // Comes last, so a destructor that sees done knows the file is closed and any rotation is over.
  std::lock_guard lock(done_mutex);
  done = true;
  done_signal.notify_all();
}

}  // namespace Vantor
