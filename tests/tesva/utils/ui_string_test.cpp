/*
 * Checks the string class where its storage and index rules are easiest to break. Short texts live
 * in a buffer inside the object and longer ones on the heap, so several tests cross that limit in
 * both directions. Others pass negative, oversized or end-of-text positions, or compare returned
 * counts with the resulting text.
 */
#include "tesva/utils/ui_string.h"

#include <gtest/gtest.h>

#include <string>

using Tesva::UiString;

TEST(UiString, ShortTextsStayInlineAndLongOnesMoveToTheHeap) {
  // The longest inline text is 62 characters; one more moves it to the heap, and a later short
  // assignment brings it back inline.
  UiString s(std::wstring(62, L'a').c_str());
  EXPECT_TRUE(s.IsInline());
  s = std::wstring(63, L'b').c_str();
  EXPECT_FALSE(s.IsInline());
  EXPECT_EQ(s.GetLength(), 63);
  s = L"0123456789";
  EXPECT_TRUE(s.IsInline());
  EXPECT_STREQ(s.GetData(), L"0123456789");
  // 10 + 53 = 63 characters, just past the inline limit.
  s.Append(std::wstring(53, L'c').c_str());
  EXPECT_FALSE(s.IsInline());
  EXPECT_EQ(s.GetLength(), 63);
  s = nullptr;
  EXPECT_TRUE(s.IsEmpty());
}

TEST(UiString, AppendKeepsATextShortenedWithSetAt) {
  UiString s(std::wstring(70, L'x').c_str());
  // The terminator written at index 3 cuts the text to "xxx". Append must continue from there and
  // not from the old length of 70, or the new characters would stay hidden behind the terminator.
  s.SetAt(3, L'\0');
  s += L"yz";
  EXPECT_STREQ(s.GetData(), L"xxxyz");
  UiString self(L"ab");
  // The source is the string's own buffer, which the append is writing to.
  self += self;
  EXPECT_STREQ(self.GetData(), L"abab");
}

TEST(UiString, FindAndSlicingFollowTheirIndexRules) {
  UiString s(L"abcdef");
  EXPECT_EQ(s.Find(L"cd"), 2);
  EXPECT_EQ(s.Find(L"a", 6), -1);  // start equal to the length is allowed
  EXPECT_EQ(s.Find(L"a", 7), -1);
  EXPECT_EQ(s.FindChar(L'a', 6), -1);
  EXPECT_EQ(s.FindChar(L'f', 5), 5);
  EXPECT_EQ(s.ReverseFind(L'c'), 2);
  // A count of -1 means the rest of the text, and a count that is too large is cut to what
  // remains.
  EXPECT_STREQ(s.Mid(2, -1).GetData(), L"cdef");
  EXPECT_STREQ(s.Mid(2, 100).GetData(), L"cdef");
  EXPECT_STREQ(s.Mid(6, 1).GetData(), L"");
  EXPECT_STREQ(s.Left(-3).GetData(), L"");
  EXPECT_STREQ(s.Left(99).GetData(), L"abcdef");
  EXPECT_STREQ(s.Right(2).GetData(), L"ef");
  EXPECT_STREQ(s.Right(99).GetData(), L"abcdef");
  EXPECT_STREQ(s.Right(0).GetData(), L"");
}

TEST(UiString, RightWithANegativeCountIsEmpty) {
  // The buffer still holds the tail of a longer text after the terminator,
  // where a count read past the end would find it.
  UiString s(L"abcdefghijklmnop");
  s = L"abcdef";
  EXPECT_STREQ(s.Right(-1).GetData(), L"");
  EXPECT_STREQ(s.Right(-3).GetData(), L"");
  UiString empty;
  EXPECT_STREQ(empty.Right(-2).GetData(), L"");
}

TEST(UiString, ReplaceNeverSearchesReplacedTextAgain) {
  struct Case {
    const wchar_t* text;
    const wchar_t* from;
    const wchar_t* to;
    const wchar_t* expected;
    int count;
  } cases[] = {
      {L"aaa", L"a", L"aa", L"aaaaaa", 3},
      {L"a{\\n}b", L"{\\n}", L"\n", L"a\nb", 1},
      {L"abc", L"x", L"y", L"abc", 0},
      {L"abc", L"", L"y", L"abc", 0},  // an empty search text changes nothing
      {L"abab", L"ab", L"", L"", 2},
  };
  // In the first case the search resumes after each inserted "aa", so three replacements give six
  // characters; searching the inserted text again would never end.
  for (const Case& c : cases) {
    UiString s(c.text);
    EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text;
    EXPECT_STREQ(s.GetData(), c.expected) << c.text;
  }
}

TEST(UiString, FormatAlwaysTerminatesAndReportsOverflow) {
  UiString s;
  EXPECT_EQ(s.Format(L"dest='%d,%d,%d,%d'", 1, 2, 3, 4), 14);
  EXPECT_STREQ(s.GetData(), L"dest='1,2,3,4'");
  EXPECT_EQ(s.Format(L"%ls-%d", std::wstring(200, L'z').c_str(), 7), 202);
  EXPECT_EQ(s.GetLength(), 202);

  // Eight numbers of 11 characters make 88, six commas 6, and the labels, quotes and space 17: 111
  // in total, which still fits the bounded buffer.
  EXPECT_EQ(s.FormatBounded(L"source='%d,%d,%d,%d' dest='%d,%d,%d,%d'", -2147483647, -2147483647, -2147483647,
                            -2147483647, -2147483647, -2147483647, -2147483647, -2147483647),
            111);
  EXPECT_EQ(s.FormatBounded(L"%4d-%02d-%02d %02d:%02d:%02d", 2026, 1, 2, 3, 4, 5), 19);
  EXPECT_STREQ(s.GetData(), L"2026-01-02 03:04:05");
  // 128 characters do not fit with their terminator: the text is cut and
  // terminated, and the call says so.
  EXPECT_EQ(s.FormatBounded(L"%ls", std::wstring(128, L'q').c_str()), -1);
  EXPECT_EQ(s.GetLength(), 127);
}

TEST(UiString, CompareTrimAndLower) {
  UiString s(L"  Hello World \t");
  s.Trim();
  EXPECT_STREQ(s.GetData(), L"Hello World");
  // Only CompareNoCase ignores case; Compare still tells the two apart until MakeLower has run.
  EXPECT_EQ(s.CompareNoCase(L"hello world"), 0);
  EXPECT_NE(s.Compare(L"hello world"), 0);
  s.MakeLower();
  EXPECT_TRUE(s == L"hello world");
  EXPECT_TRUE(UiString(L"a") < L"b");
  EXPECT_STREQ((UiString(L"ab") + L"cd").GetData(), L"abcd");
}
