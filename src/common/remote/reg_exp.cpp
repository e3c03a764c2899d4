/*
 * Compiles a small pattern language into a flat list of instructions and runs that list with one
 * explicit stack for backtracking. Parse lower-cases the pattern, has the Compiler build the code
 * from nested Fragments, and stores the code and the counts of groups and memory slots when this
 * succeeds; after a failed Parse, Match returns false at once. Match lower-cases its subject too
 * and tries one start position after another with fresh groups, memory and stack. A kCall leaves a
 * resume address on the stack, and an instruction that fails continues at the address on top.
 * RegExpFindAll repeats Match on the rest of the text.
 */
#include "common/remote/reg_exp.h"

#include <new>

namespace {

// The one stack mixes resume addresses, text positions, memory values and group bounds. Code that
// pushes a value therefore pushes its resume address last, and the code at that address pops the
// values in reverse order; otherwise a failure would take a position for an address.
enum Op : uint8_t {
  kNop,
  kGroupStart,
  kGroupEnd,
  kSymbol,
  kAny,
  kSet,
  kNegatedSet,
  kJump,
  kPushPosition,
  kPopPosition,
  // Saves the index after itself as the place to resume on failure, then jumps. The entry stays on
  // the stack when the called code succeeds, which is what makes later backtracking possible.
  kCall,
  // Fails on purpose, handing control to the next older resume address.
  kReturn,
  kPushMemory,
  kPopMemory,
  kStorePosition,
  kStoreDepth,
  kGetPosition,
  kGetDepth,
  kNoProgress,
  kBackReference,
  kPushGroup,
  kPopGroup,
  kFailMatch,
  kAdvance,
  kMatch,
};

// Past this many saved entries a match gives up instead of eating memory.
constexpr size_t kMaxStackEntries = size_t{1} << 24;

// An op whose operand is an instruction index must be listed here, or Append would not move its
// target. The two sets belong to them because their operand is the index just after their ranges.
bool HasTarget(uint8_t op) { return op == kJump || op == kCall || op == kSet || op == kNegatedSet; }

// Changes single bytes and not the length, so positions found in a lower-cased copy also hold in
// the original text. RegExpFindAll relies on this when it cuts out its values.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// A piece of code whose jump targets count from its own first instruction.
struct Fragment {
  std::vector<RegExpInstruction> code;
  // True while the code can match without consuming a character. An empty fragment can, hence the
  // initial value; Quantified uses the flag to refuse endless loops.
  bool nullable = true;

  size_t size() const { return code.size(); }
  void Emit(uint8_t op, intptr_t operand = 0) { code.push_back({op, operand}); }
  // Moves the targets of the appended code by the current length: a kJump 0 inside a loop appended
  // at index 2 becomes kJump 2.
  void Append(const Fragment& other) {
    const auto base = static_cast<intptr_t>(code.size());
    for (RegExpInstruction ins : other.code) {
      if (HasTarget(ins.op)) ins.operand += base;
      code.push_back(ins);
    }
  }
};

// The letters are in lower case because Parse has lowered the pattern, so "\D" means the same as
// "\d". The texts hold no braces, since Escape compiles them with a group counter that it throws
// away.
const char* PredefinedText(char letter) {
  switch (letter) {
    case 'a': return "[a-z0-9]";
    case 'b': return "[ \\t]";
    case 'c': return "[a-z]";
    case 'd': return "[0-9]";
    case 'h': return "[0-9a-f]";
    case 'n': return "(\r|(\r?\n))";
    case 'q': return "(\"[^\"]*\")|('[^']*')";
    case 'w': return "[a-z]+";
    case 'z': return "[0-9]+";
    default: return nullptr;
  }
}

class Compiler {
 public:
  // Both counters are references, so that a nested Compiler goes on numbering memory slots where
  // the outer one stands and two loops do not share a slot by accident.
  Compiler(std::string pattern, size_t& groups, size_t& memory)
      : pattern_(std::move(pattern)), groups_(groups), memory_(memory) {}

  // The sequence up to the end or a closing character.
  Fragment Sequence() {
    Fragment out;
    while (!error_ && pos_ < pattern_.size()) {
      const char c = pattern_[pos_];
      // The closing character is left unread; Capture and Parenthesised check that it is the one
      // they need.
      if (c == ')' || c == ']' || c == '}') break;
      Fragment item = Alternative();
      if (error_) break;
      out.nullable = out.nullable && item.nullable;
      out.Append(item);
    }
    return out;
  }

  RegExpParseError error() const { return error_; }
  size_t pos() const { return pos_; }
  void set_pos(size_t pos) { pos_ = pos; }

 private:
  bool AtAtom() const {
    if (pos_ >= pattern_.size()) return false;
    const char c = pattern_[pos_];
    return c != ')' && c != ']' && c != '}';
  }

  // Tries x first and keeps the start position and address 2 on the stack; when x fails, or
  // something after it does, the position is restored and y runs. For "a|b", x is at 4, the jump
  // over y at 5, y at 6 and the end at 7. The call to itself makes "a|b|c" group as a|(b|c).
  Fragment Alternative() {
    Fragment x = Quantified();
    if (error_ || pos_ >= pattern_.size() || pattern_[pos_] != '|') return x;
    ++pos_;
    // With nothing after the "|", y stays empty and matches nothing, so "(a|)" is an optional a.
    Fragment y = AtAtom() ? Alternative() : Fragment{};
    if (error_) return x;
    Fragment out;
    const auto x_start = intptr_t{4};
    const auto y_start = x_start + static_cast<intptr_t>(x.size()) + 1;
    const auto end = y_start + static_cast<intptr_t>(y.size());
    out.Emit(kPushPosition);
    out.Emit(kCall, x_start);
    out.Emit(kPopPosition);
    out.Emit(kJump, y_start);
    out.Append(x);
    out.Emit(kJump, end);
    out.Append(y);
    out.nullable = x.nullable || y.nullable;
    return out;
  }

  // Enters x before trying what follows. When x fails, the code at 4 to 6 restores the position
  // and the slot and leaves the loop. For "a*", x is at 7, the progress check at 8, the store at
  // 9, the jump back at 10 and the end at 11; without the loop, as for "a?", the end is 10.
  Fragment GreedyRepeat(const Fragment& x, bool loop) {
    const auto slot = static_cast<intptr_t>(memory_++);
    const auto x_start = intptr_t{7};
    const auto after_x = x_start + static_cast<intptr_t>(x.size());
    const auto end = after_x + 2 + (loop ? 1 : 0);
    Fragment out;
    out.Emit(kPushMemory, slot);
    out.Emit(kStorePosition, slot);
    out.Emit(kPushPosition);
    out.Emit(kCall, x_start);
    out.Emit(kPopPosition);
    out.Emit(kPopMemory, slot);
    out.Emit(kJump, end);
    out.Append(x);
    out.Emit(kNoProgress, slot);
    out.Emit(kStorePosition, slot);
    if (loop) out.Emit(kJump, 0);
    out.nullable = true;
    return out;
  }

  // The reverse order of GreedyRepeat: the call goes straight to what follows and leaves the
  // address of x on the stack, so x runs once the rest has failed.
  Fragment LazyRepeat(const Fragment& x, bool loop) {
    Fragment out;
    const auto end = 1 + static_cast<intptr_t>(x.size()) + (loop ? 1 : 0);
    out.Emit(kCall, end);
    out.Append(x);
    if (loop) out.Emit(kJump, 0);
    out.nullable = true;
    return out;
  }

  Fragment Quantified() {
    Fragment x = Atom();
    if (error_ || pos_ >= pattern_.size()) return x;
    const char q = pattern_[pos_];
    if (q != '*' && q != '+' && q != '?') return x;
    ++pos_;
    bool lazy = false;
    if (pos_ < pattern_.size() && pattern_[pos_] == '?') {
      lazy = true;
      ++pos_;
    }
    // Repeating something that can match nothing could go round without moving, so "(a?)*" is
    // refused. A plain "?" does not loop and is allowed here.
    if (q != '?' && x.nullable) {
      error_ = kRegExpEmptyRepeat;
      return x;
    }
    if (q == '?') return lazy ? LazyRepeat(x, false) : GreedyRepeat(x, false);
    Fragment star = lazy ? LazyRepeat(x, true) : GreedyRepeat(x, true);
    if (q == '*') return star;
    // "x+" is compiled as x followed by "x*". The code of x thus appears twice, and both copies
    // write to the same groups and slots.
    Fragment out = x;
    out.Append(star);
    out.nullable = x.nullable;
    return out;
  }

  // When the contents run out of alternatives, control comes back to the kReturn at 1, which
  // passes the failure on to whatever stood before the group.
  static Fragment Wrap(const Fragment& contents) {
    Fragment out;
    out.Emit(kCall, 2);
    out.Emit(kReturn);
    out.Append(contents);
    if (contents.size() == 0) out.Emit(kNop);
    out.nullable = contents.nullable;
    return out;
  }

  static Fragment Symbol(char c) {
    Fragment out;
    out.Emit(kSymbol, static_cast<unsigned char>(c));
    out.nullable = false;
    return out;
  }

  // Emits one set instruction followed by its ranges, stored as the operands of kNop entries. They
  // are data: a match continues at the operand of the set, which points past them.
  Fragment Set() {
    ++pos_;  // "["
    bool negated = false;
    if (pos_ < pattern_.size() && pattern_[pos_] == '^') {
      negated = true;
      ++pos_;
    }
    std::vector<intptr_t> ranges;
    for (;;) {
      if (pos_ >= pattern_.size()) {
        error_ = kRegExpMissingBracket;
        return {};
      }
      char low = pattern_[pos_++];
      // This holds even directly after the opening, so "[]" and "[^]" end as kRegExpEmptySet; a
      // literal bracket has to be written "\]".
      if (low == ']') break;
      if (low == '\\') {
        if (pos_ >= pattern_.size()) {
          error_ = kRegExpMissingBracket;
          return {};
        }
        low = pattern_[pos_++];
        if (low == 't') low = '\t';
      }
      char high = low;
      if (pos_ < pattern_.size() && pattern_[pos_] == '-') {
        ++pos_;
        // A "-" needs an upper end, so "[a-]" is an error and not a set of two characters. A
        // literal minus can stand first or be escaped.
        if (pos_ >= pattern_.size() || pattern_[pos_] == ']') {
          error_ = kRegExpMissingBracket;
          return {};
        }
        high = pattern_[pos_++];
      }
      const auto lo = static_cast<unsigned char>(low);
      const auto hi = static_cast<unsigned char>(high);
      if (hi < lo) {
        error_ = kRegExpReversedRange;
        return {};
      }
      // The low byte is the lower end and the next byte the upper end: a-z is 0x61 and 0x7A,
      // packed as 0x7A61. A single character has both ends equal.
      ranges.push_back(static_cast<intptr_t>(lo) | (static_cast<intptr_t>(hi) << 8));
    }
    if (ranges.empty()) {
      error_ = kRegExpEmptySet;
      return {};
    }
    Fragment out;
    out.Emit(negated ? kNegatedSet : kSet, 1 + static_cast<intptr_t>(ranges.size()));
    for (intptr_t r : ranges) out.Emit(kNop, r);
    out.nullable = false;
    return out;
  }

  Fragment Capture() {
    ++pos_;  // "{"
    // The number is taken before the contents are compiled, so groups count by their opening
    // brace: in "{a{b}}" the outer group is 0 and the inner one is 1.
    const auto group = static_cast<intptr_t>(groups_++);
    Fragment contents = Sequence();
    if (error_) return {};
    if (pos_ >= pattern_.size() || pattern_[pos_] != '}') {
      error_ = kRegExpMissingBrace;
      return {};
    }
    ++pos_;
    Fragment out;
    // The old bounds go onto the stack before the start is overwritten. If the contents fail, the
    // code at 3 puts them back and fails further, so an abandoned attempt leaves no trace in the
    // group.
    out.Emit(kPushGroup, group);
    out.Emit(kGroupStart, group);
    out.Emit(kCall, 5);
    out.Emit(kPopGroup, group);
    out.Emit(kReturn);
    if (contents.size() == 0) out.Emit(kNop);
    out.Append(contents);
    out.Emit(kGroupEnd, group);
    out.nullable = contents.nullable;
    return out;
  }

  Fragment Parenthesised() {
    ++pos_;  // "("
    Fragment contents = Sequence();
    if (error_) return {};
    if (pos_ >= pattern_.size() || pattern_[pos_] != ')') {
      error_ = kRegExpMissingParen;
      return {};
    }
    ++pos_;
    return Wrap(contents);
  }

  Fragment Escape() {
    ++pos_;  // "\"
    if (pos_ >= pattern_.size()) return Symbol('\\');
    const char c = pattern_[pos_];
    if (c >= '0' && c <= '9') {
      size_t number = 0;
      // Takes all digits that follow, so "\10" means group 10 and not group 1 followed by a zero.
      // Groups count from 0, and the group must have been opened further left.
      while (pos_ < pattern_.size() && pattern_[pos_] >= '0' && pattern_[pos_] <= '9') {
        number = number * 10 + static_cast<size_t>(pattern_[pos_] - '0');
        if (number > groups_) number = groups_ + 1;  // keeps huge numbers from wrapping
        ++pos_;
      }
      if (number >= groups_) {
        error_ = kRegExpBadBackReference;
        return {};
      }
      Fragment out;
      out.Emit(kBackReference, static_cast<intptr_t>(number));
      out.nullable = true;  // the group may have matched nothing
      return out;
    }
    ++pos_;
    if (const char* text = PredefinedText(c)) {
      size_t no_groups = 0;
      Compiler sub(text, no_groups, memory_);
      Fragment contents = sub.Sequence();
      // The text must compile to its very end; stopping early at a closing character counts as an
      // error too.
      if (sub.error() || sub.pos() != std::string_view(text).size()) {
        error_ = kRegExpBadPredefined;
        return {};
      }
      return Wrap(contents);
    }
    return Symbol(c);
  }

  // If x fails, the code at 3 to 5 restores the position and goes on behind the look-ahead. If x
  // matches, the position is restored, the stack is cut back to its depth before the call, which
  // drops x's alternatives and resume address 3, and kReturn fails.
  Fragment LookAhead() {
    ++pos_;  // "!"
    if (!AtAtom()) return Symbol('!');
    // Takes a single atom without its quantifier: in "!a+" the "+" applies to the look-ahead
    // itself and is refused as an empty repeat, while "!(a+)" works.
    Fragment x = Atom();
    if (error_) return {};
    const auto position = static_cast<intptr_t>(memory_++);
    const auto depth = static_cast<intptr_t>(memory_++);
    const auto x_start = intptr_t{6};
    const auto end = x_start + static_cast<intptr_t>(x.size()) + 3;
    Fragment out;
    out.Emit(kStorePosition, position);
    out.Emit(kStoreDepth, depth);
    out.Emit(kCall, x_start);
    out.Emit(kGetPosition, position);
    out.Emit(kGetDepth, depth);
    out.Emit(kJump, end);
    out.Append(x);
    out.Emit(kGetPosition, position);
    out.Emit(kGetDepth, depth);
    out.Emit(kReturn);
    out.nullable = true;
    return out;
  }

  Fragment Atom() {
    const char c = pattern_[pos_];
    switch (c) {
      case '.': {
        ++pos_;
        Fragment out;
        out.Emit(kAny);
        out.nullable = false;
        return out;
      }
      case '[': return Set();
      case '{': return Capture();
      case '(': return Parenthesised();
      case '\\': return Escape();
      case '!': return LookAhead();
      case '$':
        // Just the last character of the pattern is the end mark; in "(a$)" the dollar is an
        // ordinary character. Operand 0 tells kSymbol to test for the end of the text.
        if (pos_ + 1 == pattern_.size()) {
          ++pos_;
          Fragment out;
          out.Emit(kSymbol, 0);
          out.nullable = true;
          return out;
        }
        break;
      default: break;
    }
    ++pos_;
    return Symbol(c);
  }

  std::string pattern_;
  size_t pos_ = 0;
  size_t& groups_;
  size_t& memory_;
  RegExpParseError error_ = kRegExpOk;
};

}  // namespace

RegExpParseError RegExp::Parse(std::string_view pattern) {
  instructions_.clear();
  groupCount_ = 0;
  memoryCount_ = 0;
  if (pattern.empty()) return lastError_ = kRegExpNoPattern;
  try {
    const bool anchored = pattern.front() == '^';
    size_t groups = 0;
    size_t memory = 0;
    Compiler compiler(LowerCopy(pattern), groups, memory);
    if (anchored) compiler.set_pos(1);
    Fragment body = compiler.Sequence();
    if (compiler.error() != kRegExpOk) return lastError_ = compiler.error();
    Fragment whole;
    // Puts address 1 at the bottom of the stack. Once the body has no alternative left, control
    // arrives there and either moves to the next start or, for a pattern with "^", ends the
    // search.
    whole.Emit(kCall, 2);
    whole.Emit(anchored ? kFailMatch : kAdvance);
    whole.Append(body);
    whole.Emit(kMatch);
    instructions_ = std::move(whole.code);
    groupCount_ = groups;
    memoryCount_ = memory;
    return lastError_ = kRegExpOk;
  } catch (const std::bad_alloc&) {
    instructions_.clear();
    return lastError_ = kRegExpOutOfMemory;
  }
}

// Positions count from the start of the text given here. `end` and the match span are set on
// success alone; running out of memory or of stack entries gives false, just like finding nothing.
bool RegExp::Match(std::string_view text, RegExpMatch& context, size_t& end) const {
  if (lastError_ != kRegExpOk || instructions_.empty()) return false;
  try {
    const std::string subject = caseSensitive_ ? std::string(text) : LowerCopy(text);
    const auto n = static_cast<ptrdiff_t>(subject.size());
    auto& stack = context.stack;
    auto& groups = context.groups;
    auto& memory = context.memory;
    stack.reserve(256);
    for (ptrdiff_t start = 0;;) {
      // Backtracking from the previous start may have left values behind, so a new start begins
      // with unset groups. The vectors keep their capacity from one start to the next.
      groups.assign(groupCount_, {-1, -1});
      memory.assign(memoryCount_, 0);
      stack.clear();
      size_t ip = 0;
      ptrdiff_t p = start;
      bool advance = false;
      while (!advance) {
        const RegExpInstruction& ins = instructions_[ip];
        const intptr_t arg = ins.operand;
        bool fail = false;
        switch (ins.op) {
          case kNop: ++ip; break;
          case kGroupStart: groups[arg].first = p; ++ip; break;
          case kGroupEnd: groups[arg].second = p; ++ip; break;
          case kSymbol:
            if (arg == 0) {
              fail = p != n;
            } else if (p < n && static_cast<unsigned char>(subject[p]) == arg) {
              ++p;
            } else {
              fail = true;
            }
            if (!fail) ++ip;
            break;
          case kAny:
            if (p < n) {
              ++p;
              ++ip;
            } else {
              fail = true;
            }
            break;
          case kSet:
          case kNegatedSet: {
            if (p >= n) {
              fail = true;
              break;
            }
            const auto c = static_cast<unsigned char>(subject[p]);
            bool inside = false;
            for (size_t r = ip + 1; r < static_cast<size_t>(arg); ++r) {
              const intptr_t pair = instructions_[r].operand;
              if (c >= (pair & 0xFF) && c <= ((pair >> 8) & 0xFF)) inside = true;
            }
            if (inside == (ins.op == kSet)) {
              ++p;
              ip = static_cast<size_t>(arg);
            } else {
              fail = true;
            }
            break;
          }
          case kJump: ip = static_cast<size_t>(arg); break;
          case kPushPosition: stack.push_back(p); ++ip; break;
          case kPopPosition: p = stack.back(); stack.pop_back(); ++ip; break;
          case kCall:
            stack.push_back(static_cast<ptrdiff_t>(ip + 1));
            ip = static_cast<size_t>(arg);
            break;
          case kReturn: fail = true; break;
          case kPushMemory: stack.push_back(memory[arg]); ++ip; break;
          case kPopMemory: memory[arg] = stack.back(); stack.pop_back(); ++ip; break;
          case kStorePosition: memory[arg] = p; ++ip; break;
          case kStoreDepth: memory[arg] = static_cast<ptrdiff_t>(stack.size()); ++ip; break;
          case kGetPosition: p = memory[arg]; ++ip; break;
          case kGetDepth: stack.resize(static_cast<size_t>(memory[arg])); ++ip; break;
          case kNoProgress:
            if (p == memory[arg]) fail = true; else ++ip;
            break;
          case kBackReference: {
            const auto [gs, ge] = groups[arg];
            // A group that is unset or not yet closed counts as empty and matches without moving.
            // For "{a}\0" on "aa" the group is 0 to 1, so one character is compared at position 1.
            const ptrdiff_t length = (gs >= 0 && ge >= gs) ? ge - gs : 0;
            if (length > n - p || subject.compare(p, length, subject, gs < 0 ? 0 : gs, length) != 0) {
              fail = true;
            } else {
              p += length;
              ++ip;
            }
            break;
          }
          case kPushGroup:
            stack.push_back(groups[arg].first);
            stack.push_back(groups[arg].second);
            ++ip;
            break;
          case kPopGroup:
            groups[arg].second = stack.back();
            stack.pop_back();
            groups[arg].first = stack.back();
            stack.pop_back();
            ++ip;
            break;
          case kFailMatch: return false;
          case kAdvance: advance = true; break;
          case kMatch:
            context.matchStart = start;
            context.matchEnd = p;
            end = static_cast<size_t>(p);
            return true;
          default: return false;
        }
        if (stack.size() > kMaxStackEntries) return false;
        if (fail) {
          if (stack.empty()) {
            advance = true;
            break;
          }
          // The top entry is an address at this point, because instructions that fail do so before
          // pushing anything.
          ip = static_cast<size_t>(stack.back());
          stack.pop_back();
        }
      }
      // Starts run from 0 to n - 1. An empty text still gets one try at 0.
      if (start + 1 >= n) return false;
      ++start;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A pattern without a capture adds no values but still gives true. For "{\z}" on "a12b12" the
// first match ends at 3 and yields "12"; the second, found in "b12", yields "12" again and is
// dropped.
bool RegExpFindAll(std::string_view pattern, std::string_view text,
                   std::vector<std::string>& values) {
  values.clear();
  if (pattern.empty() || text.empty()) return false;
  RegExp expression;
  if (expression.Parse(pattern) != kRegExpOk) return false;
  RegExpMatch context;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = 0;
    // The search sees just the remaining text, so "^" means the place where the previous match
    // ended, and group positions need `from` added.
    if (!expression.Match(text.substr(from), context, end)) break;
    if (!context.groups.empty() && context.groups[0].first >= 0 &&
        context.groups[0].second >= context.groups[0].first) {
      std::string value(text.substr(from + static_cast<size_t>(context.groups[0].first),
                                    static_cast<size_t>(context.groups[0].second -
                                                        context.groups[0].first)));
      bool seen = false;
      // Compares without case but stores the original spelling, so the first spelling found is the
      // one kept.
      for (const std::string& old : values) seen = seen || LowerCopy(old) == LowerCopy(value);
      if (!seen) values.push_back(std::move(value));
    }
    // A match that consumed nothing would be found again at the same place.
    from += end == 0 ? 1 : end;
  }
  return true;
}
