#include "common/remote/reg_exp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FindCase {
  const char* pattern;
  std::string text;
  std::vector<std::string> values;
};

TEST(RegExpFindAll, PicksHeaderValues) {
  const FindCase cases[] = {
      {"Content-Length: {[0-9]+}", "HTTP/1.1 200 OK\r\ncontent-length: 1234\r\n\r\n", {"1234"}},
      {"charset={[A-Za-z0-9\\-_]+}", "Content-Type: text/html; charset=UTF-8\r\n", {"UTF-8"}},
      {"charset={[A-Za-z0-9\\-_]+}", "Content-Type: text/plain; charset=gb_2312-x\r\n", {"gb_2312-x"}},
      {"Content-Length: {[0-9]+}", "Content-Length: 10\r\nContent-Length: 10\r\n", {"10"}},
      {"Content-Length: {[0-9]+}", "Content-Length: 10\r\nContent-Length: 20\r\n", {"10", "20"}},
      {"Content-Length: {[0-9]+}", "Server: x\r\n", {}},
      {"{\\z}", "a1b22c333", {"1", "22", "333"}},
      {"{\\w}", "Abc abc DEF", {"Abc", "DEF"}},
      {"{\\q}", "x=\"one\" y='two'", {"\"one\"", "'two'"}},
      {"{\\h+}", "zz0xFfz", {"0", "Ff"}},
      {"{a}\\n", "a\r\na\na\r", {"a"}},
      {"{[^;]+};", "a;b;c", {"a", "b"}},
      {"x{.}y", "x1yx2y", {"1", "2"}},
      {"{a!b}", "abacad", {"a"}},
  };
  for (const FindCase& c : cases) {
    std::vector<std::string> values{"stale"};
    EXPECT_TRUE(RegExpFindAll(c.pattern, c.text, values)) << c.pattern;
    EXPECT_EQ(values, c.values) << c.pattern << " over " << c.text;
  }
}

TEST(RegExpFindAll, RefusesEmptyInputsAndBadPatterns) {
  std::vector<std::string> values{"stale"};
  EXPECT_FALSE(RegExpFindAll("", "text", values));
  EXPECT_TRUE(values.empty());
  EXPECT_FALSE(RegExpFindAll("{a}", "", values));
  EXPECT_FALSE(RegExpFindAll("{a", "a", values));
}

TEST(RegExpFindAll, PatternMatchingEmptyTextEnds) {
  // Each empty match must move the search on, or the loop never ends.
  std::vector<std::string> values;
  EXPECT_TRUE(RegExpFindAll("{a?}", "bbb", values));
  EXPECT_EQ(values, std::vector<std::string>{""});
  EXPECT_TRUE(RegExpFindAll("{b?}", "abab", values));
  EXPECT_EQ(values, (std::vector<std::string>{"", "b"}));
}

struct ErrorCase {
  const char* pattern;
  RegExpParseError error;
};

TEST(RegExpParse, ReportsErrors) {
  const ErrorCase cases[] = {
      {"{a*}*", kRegExpEmptyRepeat}, {"(a?)+", kRegExpEmptyRepeat}, {"{}*", kRegExpEmptyRepeat},
      {"[z-a]", kRegExpReversedRange}, {"[]", kRegExpEmptySet},       {"[^]", kRegExpEmptySet},
      {"{ab", kRegExpMissingBrace},    {"(ab", kRegExpMissingParen},  {"[ab", kRegExpMissingBracket},
      {"[a-", kRegExpMissingBracket},  {"\\1{a}", kRegExpBadBackReference},
      {"{a}\\0", kRegExpOk},           {"{a}\\1", kRegExpBadBackReference}, {"{a*}?", kRegExpOk},          {"", kRegExpNoPattern},
  };
  for (const ErrorCase& c : cases) {
    RegExp expression;
    EXPECT_EQ(expression.Parse(c.pattern), c.error) << c.pattern;
  }
}

struct MatchCase {
  const char* pattern;
  const char* text;
  bool matches;
  ptrdiff_t start;  // whole match, when it matches
  ptrdiff_t end;
};

TEST(RegExpMatch, FollowsTheDialect) {
  const MatchCase cases[] = {
      // "|" binds to single atoms: a(b|c)d.
      {"ab|cd", "acd", true, 0, 3},
      {"ab|cd", "abd", true, 0, 3},
      {"ab|cd", "ab", false, 0, 0},
      // Two stars: the letter repeated, then a literal star.
      {"a**", "aaa*", true, 0, 4},
      {"a**", "aaa", false, 0, 0},
      // Anchors.
      {"^b", "ab", false, 0, 0},
      {"^a", "ab", true, 0, 1},
      {"b$", "ab", true, 1, 2},
      {"b$", "ba", false, 0, 0},
      {"a$b", "a$b", true, 0, 3},
      {"a^", "xa^", true, 1, 3},
      // Case is ignored both ways.
      {"HELLO", "say hello", true, 4, 9},
      // Quantifier characters where an atom is expected are literals.
      {"*a", "x*a", true, 1, 3},
      // Back-references compare without regard to case.
      {"{[a-z]+}-\\0", "abc-ABC", true, 0, 7},
      {"{[a-z]+}-\\0", "abc-abd", false, 0, 0},
      // First complete path, not the longest.
      {"(a)|(ab)", "ab", true, 0, 1},
      // A closing character at the top level ends the pattern.
      {"ab)cd", "abxx", true, 0, 2},
      // \t outside a set is the letter t; inside a set it is a tab.
      {"\\t", "t", true, 0, 1},
      {"[\\t]", "a\tb", true, 1, 2},
      // Predefined classes act as one atom.
      {"\\d+x", "a12x", true, 1, 4},
      {"\\b\\c", "1 z", true, 1, 3},
      {"\\a+", "--a1--", true, 2, 4},
      // Negative look-ahead consumes nothing.
      {"!ab", "ab", true, 1, 2},
      {".", "", false, 0, 0},
  };
  for (const MatchCase& c : cases) {
    RegExp expression;
    ASSERT_EQ(expression.Parse(c.pattern), kRegExpOk) << c.pattern;
    RegExpMatch context;
    size_t end = 0;
    const bool matched = expression.Match(c.text, context, end);
    EXPECT_EQ(matched, c.matches) << c.pattern << " over " << c.text;
    if (matched && c.matches) {
      EXPECT_EQ(context.matchStart, c.start) << c.pattern;
      EXPECT_EQ(context.matchEnd, c.end) << c.pattern;
      EXPECT_EQ(end, static_cast<size_t>(c.end)) << c.pattern;
    }
  }
}

TEST(RegExpMatch, LazyAndGreedyCaptures) {
  struct Case {
    const char* pattern;
    std::pair<ptrdiff_t, ptrdiff_t> group;
  };
  const Case cases[] = {
      {"{a+?}", {0, 1}}, {"{a+}", {0, 3}}, {"{a*?}", {0, 0}}, {"{a*}", {0, 3}},
      {"{a??}", {0, 0}}, {"{a?}", {0, 1}}, {"{a+?}a", {0, 1}}, {"{a+}a", {0, 2}},
  };
  for (const Case& c : cases) {
    RegExp expression;
    ASSERT_EQ(expression.Parse(c.pattern), kRegExpOk) << c.pattern;
    RegExpMatch context;
    size_t end = 0;
    ASSERT_TRUE(expression.Match("aaa", context, end)) << c.pattern;
    EXPECT_EQ(context.groups[0], c.group) << c.pattern;
  }
}

TEST(RegExpMatch, BacktrackingRestoresGroups) {
  RegExp expression;
  // The first try captures "ab" and then fails on "c"; the group must end up
  // with the span of the path that succeeded.
  ASSERT_EQ(expression.Parse("{ab|x}*{a}d"), kRegExpOk);
  RegExpMatch context;
  size_t end = 0;
  ASSERT_TRUE(expression.Match("abad", context, end));
  EXPECT_EQ(context.groups[0], (std::pair<ptrdiff_t, ptrdiff_t>{0, 2}));
  EXPECT_EQ(context.groups[1], (std::pair<ptrdiff_t, ptrdiff_t>{2, 3}));

  // A group that took no part reports no span.
  ASSERT_EQ(expression.Parse("{x}?{b}"), kRegExpOk);
  ASSERT_TRUE(expression.Match("ab", context, end));
  EXPECT_EQ(context.groups[0], (std::pair<ptrdiff_t, ptrdiff_t>{-1, -1}));
  EXPECT_EQ(context.groups[1], (std::pair<ptrdiff_t, ptrdiff_t>{1, 2}));
}

TEST(RegExpMatch, LongTextDoesNotExhaustTheStack) {
  const std::string text = std::string(200000, 'a') + "Content-Length: 77";
  std::vector<std::string> values;
  EXPECT_TRUE(RegExpFindAll("Content-Length: {[0-9]+}", text, values));
  EXPECT_EQ(values, std::vector<std::string>{"77"});
  RegExp expression;
  ASSERT_EQ(expression.Parse("{a*}b"), kRegExpOk);
  RegExpMatch context;
  size_t end = 0;
  EXPECT_TRUE(expression.Match(std::string(100000, 'a') + "b", context, end));
  EXPECT_EQ(end, 100001u);
}

}  // namespace
