/*
 * Checks how command lines are put together: arguments are quoted, each followed by a space so
 * that pieces can be joined, options come out in map order, and the replace helpers work in one
 * pass.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

TEST(CommandLine, QuotingTable) {
  const struct {
    std::wstring value;
    std::wstring quoted;
  } cases[] = {
      {L"", L"\"\" "},
      {L"13", L"\"13\" "},
      {L"C:\\a b\\", L"\"C:\\\\a b\\\\\" "},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\" "},
      // The backslash before a quote is doubled first, then the quote escaped.
      {L"a\\\"b", L"\"a\\\\\\\"b\" "},
      {L"%1", L"\"%1\" "},
  };
  // Backslashes are doubled wherever they stand; at the end of a value this keeps the last one
  // from escaping the closing quote.
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteArgumentW(c.value), c.quoted) << c.value.c_str();
  }
  EXPECT_EQ(QuoteArgument("C:\\\xE4\xB8\xAD"), L"\"C:\\\\\u4E2D\" ");
  EXPECT_EQ(QuoteArgument(""), L"\"\" ");
}

TEST(CommandLine, OptionsComeInNameOrderWithTheirQuotedValues) {
  std::map<std::string, std::string> options;
  options["launch-proc-name"] = "QuorvexStore.exe";
  options["from"] = "13";
  EXPECT_EQ(BuildCommandLine(options),
            L"--from \"13\" --launch-proc-name \"QuorvexStore.exe\" ");
  options["empty"] = "";
  EXPECT_EQ(BuildCommandLine(options),
            L"--empty \"\" --from \"13\" --launch-proc-name \"QuorvexStore.exe\" ");
  EXPECT_EQ(BuildCommandLine({}), L"");

  // Byte-wise order: upper case before lower case.
  const std::map<std::wstring, std::wstring> wide = {{L"b", L"x"}, {L"B", L"C:\\"}};
  EXPECT_EQ(BuildCommandLineW(wide), L"--B \"C:\\\\\" --b \"x\" ");
}

TEST(CommandLine, ReplaceAllNeverSearchesWhatItInserted) {
  // Each a of the input becomes aa, giving six; searching the inserted text again would never end.
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("a\r\nb\r\n", "\r", ""), "a\nb\n");
  EXPECT_EQ(ReplaceAll("abcabc", "bc", "x"), "axax");
  EXPECT_EQ(ReplaceAll("", "a", "b"), "");
  EXPECT_EQ(ReplaceAllW(L"x--y--", L"--", L"-"), L"x-y-");
  // Matches are taken from the left without overlap, so one a remains.
  EXPECT_EQ(ReplaceAllW(L"aaa", L"aa", L""), L"a");
}
