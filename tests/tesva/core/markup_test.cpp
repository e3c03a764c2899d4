/*
 * Feeds small XML texts to UiMarkup and checks the node tree, the error texts and the limits that
 * come out. Most cases load a wide string; others pass raw bytes to LoadFromMem or a name to
 * LoadFromFile, which looks in the resource path or the skin zip set on CPaintManagerUI. Nodes are
 * reached from GetRoot through GetChild and GetSibling, and a step past the last one gives a node
 * whose IsValid is false. Resource settings are static, so the file and zip tests reset them when
 * they finish.
 */
#include "tesva/core/markup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tesva/core/paint_manager.h"
#include "support/test_support.h"

using namespace Tesva;

TEST(UiMarkup, ParsesElementsAttributesAndText) {
  UiMarkup xml;
  // The declaration and the comments must leave no nodes behind: the root is a, and c directly
  // follows b although a comment stands between them. Blanks around the = of y are accepted.
  ASSERT_TRUE(xml.Load(L"<?xml version=\"1.0\"?>\n<!-- skin -->\n<a x=\"1\" y = \"2\"><b/><!-- between --><c>text &lt;b&gt;</c></a>"));
  UiMarkupNode a = xml.GetRoot();
  ASSERT_TRUE(a.IsValid());
  EXPECT_STREQ(a.GetName(), L"a");
  EXPECT_EQ(a.GetAttributeCount(), 2);
  EXPECT_STREQ(a.GetAttributeName(1), L"y");
  EXPECT_STREQ(a.GetAttributeValue(L"X"), L"1");  // names found without regard to case
  EXPECT_STREQ(a.GetAttributeValue(5), L"");
  UiMarkupNode b = a.GetChild();
  EXPECT_STREQ(b.GetName(), L"b");
  EXPECT_FALSE(b.HasChildren());
  EXPECT_FALSE(b.HasAttributes());
  UiMarkupNode c = b.GetSibling();
  EXPECT_STREQ(c.GetName(), L"c");
  EXPECT_STREQ(c.GetValue(), L"text <b>");
  EXPECT_FALSE(c.GetSibling().IsValid());
  wchar_t buffer[4] = {0};
  // The limit is one less than the buffer's size, so a terminator fits whether or not the limit
  // counts it.
  EXPECT_TRUE(a.GetAttributeValue(L"y", buffer, 3));
  EXPECT_STREQ(buffer, L"2");
}

TEST(UiMarkup, ReportsTheExactErrors) {
  struct Case {
    const wchar_t* xml;
    // Compared character by character, so rewording a parser message breaks this table.
    const wchar_t* error;
  } cases[] = {
      {L"<a x='1'/>", L"Expected attribute value"},
      {L"<a></b>", L"Unmatched closing tag"},
      {L"text<a/>", L"Expected start tag"},
      {L"<a x>", L"Error while parsing attributes"},
      {L"<a x=\"1", L"Error while parsing attribute string"},
      {L"<a", L"Error parsing element name"},
      {L"<a x=\"1\"/ >", L"Expected start-tag closing"},
      {L"<a><b><c>", L"Expected end-tag start"},
      {L"<a><b><c/>", L"Expected start tag"},
  };
  for (const Case& c : cases) {
    UiMarkup xml;
    EXPECT_FALSE(xml.Load(c.xml)) << c.xml;
    EXPECT_STREQ(xml.GetLastErrorMessage(), c.error) << c.xml;
    // A failed load leaves no partial tree to walk, even where a and b had been read before the
    // error.
    EXPECT_FALSE(xml.GetRoot().IsValid());
  }
  // One object takes both loads; no clean-up call is needed between them.
  UiMarkup open;
  EXPECT_TRUE(open.Load(L"<a>"));  // an unclosed top-level element is accepted
  EXPECT_STREQ(open.GetRoot().GetName(), L"a");
  EXPECT_TRUE(open.Load(L"<a><b>"));  // and so is one inside the first element
}

// The parser's text ends at its first NUL. A skin file may hold one inside
// it; reading on past it would be reading past the end of a text that ends
// there. What follows the NUL here would show as a second attribute or as
// the place of the error.
TEST(UiMarkup, NothingIsReadPastTheEndOfTheText) {
  struct Case {
    const char* what;
    // Built with an explicit length, because a plain literal would be cut at its NUL. The first
    // case has 9 characters up to its >, then the NUL, then 5 more: 15.
    std::string bytes;
    const wchar_t* error;  // null: the load succeeds
  } cases[] = {
      {"an unclosed element's attributes", std::string("<a x=\"1\">\0\"zz\">", 15), nullptr},
      {"an attribute without value", std::string("<a x=\0\"zz\">", 11), L"Expected attribute value"},
      {"an end tag without its bracket", std::string("<a></a\0>", 8), L"Unmatched closing tag"},
  };
  for (const Case& c : cases) {
    UiMarkup xml;
    const bool loaded = xml.LoadFromMem(reinterpret_cast<const BYTE*>(c.bytes.data()),
                                        static_cast<DWORD>(c.bytes.size()));
    if (c.error == nullptr) {
      ASSERT_TRUE(loaded) << c.what;
      UiMarkupNode a = xml.GetRoot();
      EXPECT_EQ(a.GetAttributeCount(), 1) << c.what;
      EXPECT_STREQ(a.GetAttributeValue(L"x"), L"1") << c.what;
      EXPECT_STREQ(a.GetAttributeName(1), L"") << c.what;
    } else {
      EXPECT_FALSE(loaded) << c.what;
      EXPECT_STREQ(xml.GetLastErrorMessage(), c.error) << c.what;
      // An empty location means the error was placed at the NUL itself; in the second case a scan
      // that ran on would give a location starting at or after "zz".
      EXPECT_STREQ(xml.GetLastErrorLocation(), L"") << c.what;
    }
  }
  // The attributes of a closed element end at its ">" too.
  UiMarkup closed(L"<a x=\"1\" y=\"&amp;\"><b/></a>");
  EXPECT_EQ(closed.GetRoot().GetAttributeCount(), 2);
  EXPECT_STREQ(closed.GetRoot().GetAttributeValue(L"y"), L"&");
}

// Every level of nesting is a level of the parser's recursion: a skin
// nested deeper than the bound is a load error, not a stack overflow.
TEST(UiMarkup, NestingDeeperThanTheBoundIsALoadError) {
  // Depth 2 gives <a><a></a></a> when closed and <a><a> when not.
  const auto nested = [](int depth, bool closed) {
    std::wstring text;
    for (int i = 0; i < depth; ++i) text += L"<a>";
    if (closed)
      for (int i = 0; i < depth; ++i) text += L"</a>";
    return text;
  };
  UiMarkup at;
  // A depth equal to the bound still loads; the first one refused is kMaxDepth + 1.
  ASSERT_TRUE(at.Load(nested(UiMarkup::kMaxDepth, true).c_str()));
  int depth = 0;
  // Follows the single chain of children. The innermost element has no child, so GetChild gives an
  // invalid node and the loop ends with the number of levels.
  for (UiMarkupNode n = at.GetRoot(); n.IsValid(); n = n.GetChild()) ++depth;
  EXPECT_EQ(depth, UiMarkup::kMaxDepth);
  EXPECT_EQ(at.GetDepth(), UiMarkup::kMaxDepth);
  // One past the bound catches an off-by-one; 100000 could exhaust the stack if the depth were
  // checked only after descending.
  for (int deeper : {UiMarkup::kMaxDepth + 1, 100000}) {
    // Unclosed texts must give the depth error as well, not one about a missing end tag, since the
    // bound is met on the way down.
    for (bool closed : {true, false}) {
      UiMarkup xml;
      EXPECT_FALSE(xml.Load(nested(deeper, closed).c_str())) << deeper;
      EXPECT_STREQ(xml.GetLastErrorMessage(), L"Elements nested too deeply") << deeper;
      EXPECT_FALSE(xml.GetRoot().IsValid());
    }
  }
}

// Attributes past the 64th are dropped without failing the load. Values equal their index here, so
// the last one kept, at index 63, must read 63.
TEST(UiMarkup, IndexesAtMostSixtyFourAttributes) {
  std::wstring xml = L"<a";
  for (int i = 0; i < 70; ++i) xml += L" k" + std::to_wstring(i) + L"=\"" + std::to_wstring(i) + L"\"";
  xml += L"/>";
  UiMarkup markup;
  ASSERT_TRUE(markup.Load(xml.c_str()));
  UiMarkupNode a = markup.GetRoot();
  EXPECT_EQ(a.GetAttributeCount(), 64);
  EXPECT_STREQ(a.GetAttributeValue(63), L"63");
}

TEST(UiMarkup, DecodesUtf8Utf16AndAnsiBytes) {
  const BYTE utf8[] = {0xEF, 0xBB, 0xBF, '<', 'a', ' ', 't', '=', '"', 0xE4, 0xB8, 0xAD, '"', '/', '>'};
  UiMarkup xml;
  ASSERT_TRUE(xml.LoadFromMem(utf8, sizeof(utf8), UiMarkup::XMLFILE_ENCODING_UTF8));
  EXPECT_STREQ(xml.GetRoot().GetAttributeValue(L"t"), L"\u4E2D");
  const BYTE utf16be[] = {0xFE, 0xFF, 0, '<', 0, 'b', 0, '/', 0, '>'};
  ASSERT_TRUE(xml.LoadFromMem(utf16be, sizeof(utf16be), UiMarkup::XMLFILE_ENCODING_UNICODE));
  EXPECT_STREQ(xml.GetRoot().GetName(), L"b");
  // The UNICODE encoding needs a leading mark to tell the byte order; without one the load fails
  // instead of guessing.
  const BYTE noMark[] = {'<', 0, 'b', 0, '/', 0, '>', 0};
  EXPECT_FALSE(xml.LoadFromMem(noMark, sizeof(noMark), UiMarkup::XMLFILE_ENCODING_UNICODE));
  const BYTE ansi[] = {'<', 'c', '/', '>'};
  ASSERT_TRUE(xml.LoadFromMem(ansi, sizeof(ansi), UiMarkup::XMLFILE_ENCODING_ASNI));
  EXPECT_STREQ(xml.GetRoot().GetName(), L"c");
}

TEST(UiMarkup, FileLimitsAndMessages) {
  testsupport::TempDir dir;
  CPaintManagerUI::SetResourcePath(dir.path().c_str());
  // 4194304 bytes (4 MiB) is the largest size accepted. The padding is blanks after the root
  // element, so the two big files differ in size and not in markup.
  std::string exact(4194304, ' ');
  exact.replace(0, 4, "<a/>");
  testsupport::WriteFile(dir / "exact.xml", exact);
  testsupport::WriteFile(dir / "over.xml", exact + " ");
  testsupport::WriteFile(dir / "empty.xml", "");
  UiMarkup xml;
  EXPECT_TRUE(xml.LoadFromFile(L"exact.xml"));
  EXPECT_FALSE(xml.LoadFromFile(L"over.xml"));
  EXPECT_STREQ(xml.GetLastErrorMessage(), L"File too large");
  EXPECT_FALSE(xml.LoadFromFile(L"empty.xml"));
  EXPECT_STREQ(xml.GetLastErrorMessage(), L"File is empty");
  EXPECT_FALSE(xml.LoadFromFile(L"missing.xml"));
  EXPECT_STREQ(xml.GetLastErrorMessage(), L"Error opening file");
  CPaintManagerUI::ResetResourceSettingsForTesting();
}

TEST(UiMarkup, ZipEntryMessages) {
  // Starts from a reset because the first zip set wins: one left by an earlier test would keep
  // this one from being used.
  CPaintManagerUI::ResetResourceSettingsForTesting();
  const std::string zip = testsupport::ReadFile(testsupport::FixturesDir() / L"tesva" / L"skin.zip");
  CPaintManagerUI::SetResourceZip(zip.data(), static_cast<unsigned>(zip.size()));
  UiMarkup xml;
  EXPECT_TRUE(xml.LoadFromFile(L"MAIN.XML"));  // entries are found without regard to case
  EXPECT_STREQ(xml.GetRoot().GetName(), L"Window");
  EXPECT_FALSE(xml.LoadFromFile(L"nothere.xml"));
  EXPECT_STREQ(xml.GetLastErrorMessage(), L"Could not find ziped file");
  CPaintManagerUI::ResetResourceSettingsForTesting();
}
