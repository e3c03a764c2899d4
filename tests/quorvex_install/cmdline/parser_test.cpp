/*
 * Pins down how the command-line parser turns arguments into typed option values, presence flags,
 * unnamed arguments and error messages. The fixture registers four options, and its Parse() helper
 * runs one argument list through the shared parser. A parse succeeds only when it leaves no
 * message, and an absent option leaves one too, so most tests here filter those out through
 * OwnErrors(). The same parser may be parsed with repeatedly, as some tests do, because each run
 * starts with fresh messages and values. The integer table builds its own parser per case to
 * compare the full message list.
 */
#include "cmdline/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Result of one parse, with the messages copied out so that a later parse on the same parser does
// not change them.
struct Parsed {
  bool ok;
  std::vector<std::wstring> errors;
};

// A parser with a few of the installer's option kinds.
class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parser_.add_option<int>(L"mode", L""));
    ASSERT_TRUE(parser_.add_option<unsigned long long>(L"force-channel", L""));
    ASSERT_TRUE(parser_.add_option<std::wstring>(L"app-id", L"", L""));
    ASSERT_TRUE(parser_.add_option<std::wstring>(L"a", L"", L""));
  }

  // Puts a program name in front, since the parser does not treat the first argument as input. The
  // name must be inserted before the pointers are gathered: inserting can move the strings and
  // leave the pointers dangling.
  Parsed Parse(std::vector<std::wstring> args) {
    args.insert(args.begin(), L"installer.exe");
    std::vector<const wchar_t*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    const bool ok = parser_.parse_arguments(static_cast<int>(argv.size()), argv.data());
    return {ok, parser_.errors()};
  }

  // The messages other than the "need option" ones every absent option leaves.
  std::vector<std::wstring> OwnErrors() const {
    std::vector<std::wstring> out;
    // A message is dropped only when it begins with the "need option" text, which is what rfind at
    // position 0 tests.
    for (const auto& e : parser_.errors())
      if (e.rfind(L"need option: --", 0) != 0) out.push_back(e);
    return out;
  }

  cmdline::parser parser_;
};

TEST_F(ParserTest, IntegerValuesAndTheirMessages) {
  struct Case {
    std::vector<std::wstring> args;
    bool set;
    int value;
    std::vector<std::wstring> errors;
  };
  // Blanks before the number are accepted but anything after it is not, even a single blank. A
  // repeated option keeps the last value, and 99999999999 is refused because it does not fit a
  // 32-bit int.
  const Case cases[] = {
      {{L"--mode=2"}, true, 2, {}},
      {{L"--mode", L"2"}, true, 2, {}},
      {{L"--mode= 2"}, true, 2, {}},
      {{L"--mode=1", L"--mode=2"}, true, 2, {}},
      {{L"--mode"}, false, 0, {L"option needs value: --mode"}},
      {{L"--mode=2x"}, false, 0, {L"option value is invalid: --mode=2x"}},
      {{L"--mode=2 "}, false, 0, {L"option value is invalid: --mode=2 "}},
      {{L"--mode="}, false, 0, {L"option value is invalid: --mode="}},
      {{L"--mode=99999999999"}, false, 0, {L"option value is invalid: --mode=99999999999"}},
      {{L"--mode=-3"}, true, -3, {}},
  };
  for (const auto& c : cases) {
    // A fresh parser with one option keeps an earlier case's value out of the next and limits the
    // "need option" message to --mode.
    cmdline::parser fresh;
    ASSERT_TRUE(fresh.add_option<int>(L"mode", L""));
    std::vector<const wchar_t*> argv{L"installer.exe"};
    for (const auto& a : c.args) argv.push_back(a.c_str());
    const bool ok = fresh.parse_arguments(static_cast<int>(argv.size()), argv.data());
    const std::wstring label = c.args.front();
    EXPECT_EQ(fresh.is_present(L"mode"), c.set) << label;
    // A registered option without a usable value reads as 0 here, so only is_present() tells it
    // from a given 0.
    EXPECT_EQ(fresh.option_value<int>(L"mode"), c.value) << label;
    std::vector<std::wstring> expected = c.errors;
    // A value that was refused counts as absent, so --mode=2x leaves two messages: the invalid
    // value first, then the needed option.
    if (!c.set) expected.push_back(L"need option: --mode");
    EXPECT_EQ(fresh.errors(), expected) << label;
    EXPECT_EQ(ok, expected.empty()) << label;
  }
}

// Plain unsigned conversion would turn -1 into 18446744073709551615, a valid-looking channel; the
// parser must refuse the text instead.
TEST_F(ParserTest, UnsignedOptionRejectsNegativeTextInsteadOfWrapping) {
  Parse({L"--force-channel=-1"});
  EXPECT_FALSE(parser_.is_present(L"force-channel"));
  EXPECT_EQ(parser_.option_value<unsigned long long>(L"force-channel"), 0u);
  EXPECT_EQ(OwnErrors(), std::vector<std::wstring>{L"option value is invalid: --force-channel=-1"});

  // The blank before the minus sign matters: a check of the first character alone would let " -5"
  // through.
  Parse({L"--force-channel", L" -5"});
  EXPECT_FALSE(parser_.is_present(L"force-channel"));

  // The largest 64-bit value is still accepted, so the refusal goes by the sign and not by the
  // size.
  Parse({L"--force-channel=18446744073709551615"});
  EXPECT_EQ(parser_.option_value<unsigned long long>(L"force-channel"), 18446744073709551615ull);
}

TEST_F(ParserTest, TextValues) {
  // The next argument is taken as the value whatever it looks like.
  Parse({L"--app-id", L"--mode", L"2"});
  EXPECT_EQ(parser_.option_value<std::wstring>(L"app-id"), L"--mode");
  EXPECT_FALSE(parser_.is_present(L"mode"));
  EXPECT_EQ(parser_.unnamed_arguments(), std::vector<std::wstring>{L"2"});

  // The name ends at the first equals sign, so the value of --a is "b=c". An empty value is valid
  // for text, although the integer table refuses it for --mode.
  Parse({L"--a=b=c", L"--app-id="});
  EXPECT_EQ(parser_.option_value<std::wstring>(L"a"), L"b=c");
  EXPECT_TRUE(parser_.is_present(L"app-id"));
  EXPECT_EQ(parser_.option_value<std::wstring>(L"app-id"), L"");
  EXPECT_TRUE(OwnErrors().empty());
}

TEST_F(ParserTest, UnknownNamesAndShortOptions) {
  // "--=x" is an option with an empty name, and "-yz" is read as two short options, y and z. A
  // lone "-" leaves neither a message nor an unnamed argument.
  const Parsed p = Parse({L"--=x", L"--nothing", L"--what=1", L"-", L"-x", L"-yz", L"plain"});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(OwnErrors(), (std::vector<std::wstring>{
                             L"undefined option: --",
                             L"undefined option: --nothing",
                             L"undefined option: --what",
                             L"undefined short option: -x",
                             L"undefined short option: -y",
                             L"undefined short option: -z",
                         }));
  EXPECT_EQ(parser_.unnamed_arguments(), std::vector<std::wstring>{L"plain"});
}

TEST_F(ParserTest, AbsentOptionsAreEachNamedAndNotPresent) {
  const Parsed p = Parse({L"--mode=1"});
  EXPECT_FALSE(p.ok);
  // In name order.
  EXPECT_EQ(p.errors, (std::vector<std::wstring>{L"need option: --a", L"need option: --app-id",
                                                 L"need option: --force-channel"}));
  EXPECT_FALSE(parser_.is_present(L"app-id"));
  EXPECT_FALSE(parser_.is_present(L"never-registered"));
  // An unregistered name gives no value at all, unlike a registered but absent integer option,
  // which gives 0.
  EXPECT_EQ(parser_.option_value<int>(L"never-registered"), std::nullopt);

  // A second parse starts from fresh messages.
  const Parsed all = Parse({L"--mode=1", L"--a=1", L"--app-id=x", L"--force-channel=3"});
  EXPECT_TRUE(all.ok);
  EXPECT_TRUE(all.errors.empty());
}

TEST_F(ParserTest, RegistrationAndDescriptions) {
  EXPECT_FALSE(parser_.add_option<int>(L"mode", L"again"));
  // With a count of zero the parse stops at its own message: no "need option" messages follow, and
  // the null array is acceptable.
  EXPECT_FALSE(parser_.parse_arguments(0, nullptr));
  EXPECT_EQ(parser_.errors(),
            std::vector<std::wstring>{L"argument number must be longer than 0"});

  // A required option describes itself by its type alone, while an optional one adds its default,
  // as in [=7], and is valid without having been set.
  cmdline::parser::option_with_value_with_reader<int> required(L"n", 0, true, 0, L"");
  EXPECT_EQ(required.description(), L" (int)");
  EXPECT_EQ(required.short_description(), L"--n=int");
  cmdline::parser::option_with_value_with_reader<unsigned long long> optional(L"u", 0, false, 7,
                                                                             L"count");
  EXPECT_EQ(optional.description(), L"count (unsigned __int64 [=7])");
  EXPECT_TRUE(optional.is_valid());
  EXPECT_FALSE(optional.set_flag());
  cmdline::parser::option_with_value_with_reader<std::wstring> text(L"s", 0, true, L"", L"");
  EXPECT_EQ(text.short_description(), L"--s=string");
}

}  // namespace
