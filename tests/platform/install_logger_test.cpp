/*
 * Starts a helper process for each installer run, with the temporary folder redirected, and then
 * inspects the log left on disk. A separate process gives each run its own environment and its own
 * start and end of the log. The runs must exit with 0 even where no log can be written, since
 * logging trouble must not stop an installation. The last two tests call the formatting functions
 * directly.
 */
#include "platform/install_logger.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Parentheses are needed: with braces this would be the two characters "A=", as 65 is the code of
// A.
const std::string kRule(65, '=');

// Runs the helper as one installer run with TMP/TEMP pointing at `temp`.
int RunWriter(const fs::path& temp, const std::wstring& args) {
  const std::wstring exe = (testsupport::ProgramDir() / L"log_writer.exe").wstring();
  const std::wstring t = temp.wstring() + L"\\";
  // The arguments are the number of threads, the lines per thread and, optionally, the text that
  // ends each line: "8 200" gives 1600 lines.
  return testsupport::RunProcess(L"\"" + exe + L"\" " + args, {{L"TMP", t}, {L"TEMP", t}});
}
int RunWriter(const TempDir& temp, const std::wstring& args) { return RunWriter(temp.path(), args); }

fs::path LogFile(const fs::path& temp) {
  return temp / L"Morvath" / L"Quorvex" / L"quorvex_install.log";
}
fs::path LogFile(const TempDir& temp) { return LogFile(temp.path()); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A newline at the end of the text adds no empty entry, so the number of lines can be checked
  // exactly.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(InstallLogger, EightThreadsWriteWholeLinesBetweenBannersAcrossTwoRuns) {
  TempDir temp;
  ASSERT_EQ(RunWriter(temp, L"8 200"), 0);
  // The second run must add to the log of the first and not replace it.
  ASSERT_EQ(RunWriter(temp, L"8 200"), 0);
  const std::string text = testsupport::ReadFile(LogFile(temp));
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find("before start"), std::string::npos);
  EXPECT_EQ(text.find("after stop"), std::string::npos);

  const std::regex line_re(
      R"(^\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[(\d+)\.(\d+)\]\[Worker\]: worker (\d) line (\d+) payload$)");
  const std::regex start_re(R"(^\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]  log start$)");
  const std::regex end_re(R"(^\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]  log end$)");

  const auto lines = Lines(text);
  size_t i = 0;
  for (int run = 0; run < 2; ++run) {
    // Guards the four unchecked reads of the opening banner; the later reads use at(), which
    // throws past the end.
    ASSERT_LT(i + 4, lines.size());
    EXPECT_EQ(lines[i++], "");
    EXPECT_EQ(lines[i++], "");
    EXPECT_EQ(lines[i++], kRule);
    EXPECT_TRUE(std::regex_match(lines[i++], start_re));
    std::map<int, int> next_line;  // per worker, lines come in order
    std::string pid;
    for (int n = 0; n < 8 * 200; ++n, ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines.at(i), m, line_re)) << lines.at(i);
      // The first line sets the number that the other lines of this run must share.
      if (pid.empty()) pid = m[2];
      EXPECT_EQ(m[2], pid);
      const int worker = std::stoi(m[3]);
      // A new worker starts at 0 in the map, so its lines must count 0, 1, 2 up to 199 without a
      // gap or repeat, however the threads interleave.
      EXPECT_EQ(std::stoi(m[4]), next_line[worker]++);
    }
    for (int w = 0; w < 8; ++w) EXPECT_EQ(next_line[w], 200);
    EXPECT_TRUE(std::regex_match(lines.at(i++), end_re));
    EXPECT_EQ(lines.at(i++), kRule);
  }
  // Each run takes 4 + 1600 + 2 lines, so the file ends after 3212.
  EXPECT_EQ(i, lines.size());
}

TEST(InstallLogger, BracesInMessagesAreWrittenUnchanged) {
  TempDir temp;
  // The braces are unbalanced on purpose: read as a format string, this text would fail or come
  // out changed.
  ASSERT_EQ(RunWriter(temp, L"1 1 \"a{}b{{c}\""), 0);
  EXPECT_NE(testsupport::ReadFile(LogFile(temp)).find("worker 0 line 0 a{}b{{c}\n"),
            std::string::npos);
}

TEST(InstallLogger, PlainFileInPlaceOfTheFolderIsReplaced) {
  TempDir temp;
  testsupport::WriteFile(temp / L"Morvath" / L"Quorvex", "not a folder");
  ASSERT_EQ(RunWriter(temp, L"1 1"), 0);
  EXPECT_TRUE(fs::is_directory(temp / L"Morvath" / L"Quorvex"));
  EXPECT_NE(testsupport::ReadFile(LogFile(temp)).find("log end"), std::string::npos);
}

TEST(InstallLogger, UnwritableFolderLeavesNoLogAndTheRunGoesOn) {
  TempDir temp;
  // A file named "Morvath" blocks the folder: it is not the product folder
  // itself, so nothing removes it and creating the folder fails.
  testsupport::WriteFile(temp / L"Morvath", "blocker");
  ASSERT_EQ(RunWriter(temp, L"2 10"), 0);
  EXPECT_FALSE(fs::exists(LogFile(temp)));
}

// The user's temporary folder, or a folder in its chain, turned into a link
// (a junction on Windows): the elevated installer writes no log through it,
// neither a new file nor into one that is already there, and runs on.
TEST(InstallLogger, TempFolderBehindALinkGetsNoLog) {
  testsupport::LinkedTempDir linked;
  ASSERT_TRUE(linked.made());
  ASSERT_EQ(RunWriter(linked.path(), L"2 10"), 0);
  // Looked for under the target, where a log written through the link would land.
  EXPECT_FALSE(fs::exists(LogFile(linked.target())));

  testsupport::WriteFile(LogFile(linked.target()), "kept\n");
  ASSERT_EQ(RunWriter(linked.path(), L"2 10"), 0);
  EXPECT_EQ(testsupport::ReadFile(LogFile(linked.target())), "kept\n");
}

TEST(FormatLogTime, HasBracketedMonthDayClockAndThreeDigitMillis) {
  const std::string prefix = FormatLogTime();
  // The whole string has to match, so the space after the bracket is required too.
  EXPECT_TRUE(std::regex_match(prefix, std::regex(R"(\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )")))
      << prefix;
}

// Return type, scope, parameters and template notes are dropped, a destructor keeps its tilde, and
// a lambda goes by the function around it.
TEST(PlainFunctionName, StripsClassNamespaceAndSignature) {
  const std::pair<const char*, const char*> cases[] = {
      {"int main(int, char**)", "main"},
      {"void ns::C::Exec(T) [with T = int]", "Exec"},
      {"bool GlobalConfig::Init()", "Init"},
      {"ns::Outer()::<lambda()>", "Outer"},
      {"Initialize", "Initialize"},
      {"void ns::C::~C()", "~C"},
  };
  for (const auto& [pretty, plain] : cases) EXPECT_EQ(PlainFunctionName(pretty), plain) << pretty;
}
