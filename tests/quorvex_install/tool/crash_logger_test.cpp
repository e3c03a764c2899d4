/*
 * Exercises the crash logger through real C++ throws that reach the installed handler and through
 * hand-made records passed straight to ExceptionHandler. Records wait in a queue before they reach
 * the install log, so both log tests stop the crash handler first, then the logger, and only then
 * read the file. TMP is redirected before the logger starts, since the log is read back from below
 * that folder.
 */
#include "tool/crash_logger.h"

#include <windows.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/install_logger.h"
#include "support/test_support.h"

namespace {

// A value whose formatting raises and catches an exception, so the exception
// happens while the formatting thread holds the log's lock.
struct ThrowsWhileFormatting {};

// regex_match must cover the whole line, so a record with extra text around it is not counted.
// getline has already taken off the newline, which is why the patterns have none.
int CountMatchingLines(const std::string& text, const std::regex& re) {
  int count = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) count += std::regex_match(line, re);
  return count;
}

}  // namespace

template <>
struct fmt::formatter<ThrowsWhileFormatting> : fmt::formatter<std::string_view> {
  auto format(const ThrowsWhileFormatting&, format_context& ctx) const {
    try {
      throw std::runtime_error("inside the log");
    } catch (const std::exception&) {
    }
    return fmt::formatter<std::string_view>::format("formatted", ctx);
  }
};

TEST(CrashLogger, RecordText) {
  char text[128];
  // The return value serves as the string's length, so it has to count the characters without the
  // terminator.
  EXPECT_EQ(std::string(text, FormatCrashRecord(3765269347u, 0x7ff6a1b2c3d4, text, sizeof(text))),
            "Crash!!!, exception code: 3765269347, exception address: 0x7ff6a1b2c3d4");
  FormatCrashRecord(0, 0, text, sizeof(text));
  EXPECT_STREQ(text, "Crash!!!, exception code: 0, exception address: 0x0");
  char small[10];
  // Ten bytes hold nine characters and the terminator; the return value is the cut length, not
  // that of the full text.
  EXPECT_EQ(FormatCrashRecord(1, 1, small, sizeof(small)), 9u);
  EXPECT_STREQ(small, "Crash!!!,");
}

TEST(CrashLogger, OneLinePerCaughtExceptionAlsoInsideTheLog) {
  testsupport::TempDir temp;
  const std::wstring tmp = temp.path().wstring() + L"\\";
  ::SetEnvironmentVariableW(L"TMP", tmp.c_str());
  InstallLogger::Instance().Start("crash_logger", std::ios::trunc);
  InstallCrashHandler();

  for (int i = 0; i < 3; ++i) {
    try {
      throw std::runtime_error("caught");
    } catch (const std::exception&) {
    }
  }
  // The exception is raised while this thread is inside the log, so a handler that wrote to the
  // log itself would wait for a lock its own thread holds.
  std::thread([] { INSTALL_LOG("value {}", ThrowsWhileFormatting{}); }).join();

  ::SetLastError(1234);
  try {
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(::GetLastError(), 1234u);  // the handler leaves the last error alone

  // A stack overflow is not formatted on the exhausted stack: its record is fixed text.
  EXCEPTION_RECORD overflow{};
  overflow.ExceptionCode = EXCEPTION_STACK_OVERFLOW;
  overflow.ExceptionAddress = reinterpret_cast<void*>(0x1234abcd);
  EXCEPTION_POINTERS pointers{&overflow, nullptr};
  // Continuing the search lets an exception go on to its own catch block; the handler only records
  // it.
  EXPECT_EQ(ExceptionHandler(&pointers), EXCEPTION_CONTINUE_SEARCH);

  StopCrashHandler();
  InstallLogger::Instance().Stop();
  const std::string log =
      testsupport::ReadFile(temp.path() / L"Morvath" / L"Quorvex" / L"crash_logger.log");
  // g++ raises its own code for a C++ throw, not the MSVC runtime's 3765269347.
  const std::regex line(
      R"(\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[\d+\.\d+\]\[ExceptionHandler\]: Crash!!!, exception code: 541541187, exception address: 0x[0-9a-f]+)");
  // Three throws in the loop, one inside the formatter and the thrown int make five. The overflow
  // record has another code and is not matched.
  EXPECT_EQ(CountMatchingLines(log, line), 5) << log;
  EXPECT_NE(log.find("]: value formatted\n"), std::string::npos);
  EXPECT_NE(log.find("[ExceptionHandler]: Crash!!!, exception code: 3221225725, exception address: "
                     "0x1234abcd\n"),
            std::string::npos);
}

TEST(CrashLogger, RecordsBeyondTheQueueAreCountedInTheLog) {
  testsupport::TempDir temp;
  const std::wstring tmp = temp.path().wstring() + L"\\";
  ::SetEnvironmentVariableW(L"TMP", tmp.c_str());
  InstallLogger::Instance().Start("crash_logger_full", std::ios::trunc);

  // No mover runs yet: the queue holds 256 records and the rest are dropped.
  constexpr int kRaised = 300;
  EXCEPTION_RECORD record{};
  record.ExceptionCode = 7;
  EXCEPTION_POINTERS pointers{&record, nullptr};
  for (int i = 0; i < kRaised; ++i) {
    // A distinct address per record, 0x1000 to 0x112b, shows which ones were kept: the first 256
    // end at 0x10ff, and 0x1100 is the first one dropped.
    record.ExceptionAddress = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + i));
    ExceptionHandler(&pointers);
  }
  StopCrashHandler();
  InstallLogger::Instance().Stop();

  const std::string log =
      testsupport::ReadFile(temp.path() / L"Morvath" / L"Quorvex" / L"crash_logger_full.log");
  const std::regex kept(R"(.*\[ExceptionHandler\]: Crash!!!, exception code: 7, exception address: 0x[0-9a-f]+)");
  EXPECT_EQ(CountMatchingLines(log, kept), 256) << log;
  // The oldest records are the ones kept.
  EXPECT_NE(log.find("exception address: 0x1000\n"), std::string::npos);
  EXPECT_NE(log.find("exception address: 0x10ff\n"), std::string::npos);
  EXPECT_EQ(log.find("exception address: 0x1100\n"), std::string::npos);
  const std::regex dropped(R"(\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[\d+\.\d+\]\[ExceptionHandler\]: 44 crash records dropped)");
  // One line carries the total, 300 - 256 = 44, rather than one line per lost record.
  EXPECT_EQ(CountMatchingLines(log, dropped), 1) << log;
}
