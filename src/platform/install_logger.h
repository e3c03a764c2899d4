#pragma once
// The installer's log file: one writer thread appends the lines that every
// other thread formats and queues.
#include <windows.h>

#include "platform/scoped_handle.h"

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <ios>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>

// "[MM-DD HH:MM:SS.mmm] " for the current local time.
std::string FormatLogTime();

// The bare function name of a source location: "Exec" out of
// "void ns::C::Exec(T) [with T = int]".
std::string_view PlainFunctionName(const char* pretty_name);

class InstallLogger {
 public:
  static InstallLogger& Instance();

  // Opens "<temp>\Morvath\Quorvex\<name>.log" and starts the writer; only the
  // first call in a process does anything. An elevated process writes no log
  // behind a link in that folder chain (the log then stays empty).
  void Start(const std::string& name, std::ios_base::openmode mode);
  void Stop();

  template <typename... Args>
  void Log(fmt::format_string<Args...> format, const std::source_location& location,
           uint32_t thread_id, Args&&... args) {
    if (!running_.load()) return;
    std::lock_guard lock(mutex_);
    std::string message = fmt::format(format, std::forward<Args>(args)...);
    QueueLine(PlainFunctionName(location.function_name()), thread_id, message);
  }

  // The same under a function name of the caller's choosing (a record that
  // stands for another function, or one written from inside a lambda).
  template <typename... Args>
  void LogAs(std::string_view function, fmt::format_string<Args...> format, uint32_t thread_id,
             Args&&... args) {
    if (!running_.load()) return;
    std::lock_guard lock(mutex_);
    std::string message = fmt::format(format, std::forward<Args>(args)...);
    QueueLine(function, thread_id, message);
  }

  // Queues one finished line (the banners).
  void Push(std::string line);

  std::wstring path() const { return path_; }

 private:
  InstallLogger() = default;
  ~InstallLogger();
  void QueueLine(std::string_view function, uint32_t thread_id,
                 const std::string& message);  // caller holds mutex_
  void WriterLoop();

  std::wstring path_;
  platform::ScopedHandle file_;
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread writer_;
  std::once_flag start_once_;
  std::deque<std::string> queue_;
  bool stop_requested_ = false;
};

// The call every subsystem makes: the caller's own location and thread id go
// with the message.
#define INSTALL_LOG(format, ...)                                                 \
  ::InstallLogger::Instance().Log(format, std::source_location::current(),       \
                                  static_cast<uint32_t>(::GetCurrentThreadId()) \
                                      __VA_OPT__(, ) __VA_ARGS__)

// INSTALL_LOG with the function field given.
#define INSTALL_LOG_AS(function, format, ...)                                        \
  ::InstallLogger::Instance().LogAs(function, format,                                \
                                    static_cast<uint32_t>(::GetCurrentThreadId()) \
                                        __VA_OPT__(, ) __VA_ARGS__)
