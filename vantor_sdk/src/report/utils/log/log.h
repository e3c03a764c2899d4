#pragma once
// The analytics SDK's own log, "vantor_report.log" next to the executable.
// Written only in debug mode; one writer thread appends what any thread queues.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Vantor {

struct LogEntry {
  int32_t level = 0;
  std::string source_file;
  std::string function;
  int32_t line = 0;
  uint32_t thread_id = 0;
  std::wstring message;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Whether records are built at all: not while the SDK is silenced, and not
// once the logger has stopped.
bool LogGateOpen();

class LogStream {
 public:
  LogStream(int32_t level, const char* source_file, const char* function, int32_t line,
            uint32_t thread_id);
  ~LogStream();
  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;

  LogStream& operator<<(const char* text);
  LogStream& operator<<(const std::string& text);

 private:
  int32_t level_;
  const char* source_file_;
  const char* function_;
  int32_t line_;
  uint32_t thread_id_;
  std::wstring message_;
};

class Logger {
 public:
  // Starts the logger on the first call.
  static Logger& Instance();
  void Write(int32_t level, const std::string& source_file, const std::string& function,
             int32_t line, uint32_t thread_id, std::wstring message);
  const std::wstring& path() const;

  ~Logger();

 private:
  struct Shared;
  Logger();
  void Start();
  std::shared_ptr<Shared> shared_;
};

}  // namespace Vantor

#define VANTOR_LOG(level, function)                                           \
  ::Vantor::LogStream(level, __FILE__, function, __LINE__,                    \
                      static_cast<uint32_t>(::GetCurrentThreadId()))
