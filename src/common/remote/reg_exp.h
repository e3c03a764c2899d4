#pragma once
// A small backtracking regular-expression machine for picking values out of
// HTTP header text. Its dialect: braces capture, parentheses only group,
// "|" binds tighter than juxtaposition, "\x" names a predefined class, "!"
// is a negative look-ahead. Matching ignores the case of A-Z. Unlike
// std::regex it never recurses per character, so long texts are safe.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum RegExpParseError : int32_t {
  kRegExpOk = 0,
  kRegExpOutOfMemory = 1,
  kRegExpMissingBrace = 2,
  kRegExpMissingParen = 3,
  kRegExpMissingBracket = 4,
  kRegExpBadPredefined = 5,
  kRegExpEmptySet = 6,
  kRegExpBadBackReference = 7,
  kRegExpReversedRange = 8,
  kRegExpEmptyRepeat = 9,
  kRegExpNoPattern = 10,
};

struct RegExpInstruction {
  uint8_t op = 0;
  intptr_t operand = 0;
};

// One match: whole-match and group spans, as positions in the subject text
// (-1 for a group that took no part).
struct RegExpMatch {
  ptrdiff_t matchStart = -1;
  ptrdiff_t matchEnd = -1;
  std::vector<std::pair<ptrdiff_t, ptrdiff_t>> groups;
  std::vector<ptrdiff_t> memory;
  std::vector<ptrdiff_t> stack;
};

class RegExp {
 public:
  RegExpParseError Parse(std::string_view pattern);
  // Leftmost match in `text`; `end` receives where it ended.
  bool Match(std::string_view text, RegExpMatch& context, size_t& end) const;

  size_t groupCount() const { return groupCount_; }
  RegExpParseError lastError() const { return lastError_; }

 private:
  std::vector<RegExpInstruction> instructions_;
  size_t groupCount_ = 0;
  size_t memoryCount_ = 0;
  bool caseSensitive_ = false;
  RegExpParseError lastError_ = kRegExpNoPattern;
};

// Collects group 0 of every successive match (without case-insensitive
// duplicates). False only for an empty pattern or text or a pattern that does
// not compile.
bool RegExpFindAll(std::string_view pattern, std::string_view text,
                   std::vector<std::string>& values);
