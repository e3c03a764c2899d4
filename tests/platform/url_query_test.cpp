#include "platform/url_query.h"

#include <gtest/gtest.h>

using Params = std::unordered_map<std::string, std::string>;

TEST(UrlQuery, Table) {
  const struct {
    std::string link;
    std::string path;
    Params params;
  } cases[] = {
      {"quorvex://app/open?rid=42&from=7&rid=43", "quorvex://app/open",
       {{"rid", "43"}, {"from", "7"}}},
      // No "?": no path, but the pairs are still found.
      {"a=1&b=2", "", {{"a", "1"}, {"b", "2"}}},
      // A "=" in the path makes a pair of the path too.
      {"a/b=c?x=1", "a/b=c", {{"a/b", "c"}, {"x", "1"}}},
      // The path runs to the last "?".
      {"p?q?k=v", "p?q", {{"k", "v"}}},
      {"?k=v", "", {{"k", "v"}}},
      {"??k=v", "?", {{"k", "v"}}},
      {"x?k=&flag&=v&j=1", "x", {{"k", ""}, {"j", "1"}}},
      // A key runs to the last "=" of its stretch.
      {"x?a=b=c&==", "x", {{"a=b", "c"}, {"=", ""}}},
      {"", "", {}},
      {"noquery", "", {}},
      {"x?", "x", {}},
  };
  for (const auto& c : cases) {
    const UrlQuery query = ParseUrlQuery(c.link);
    EXPECT_EQ(query.path, c.path) << c.link;
    EXPECT_EQ(query.params, c.params) << c.link;
  }
}

TEST(UrlQuery, PathStopsAtLineBreaks) {
  // The path never spans a line break: it is taken from the first line that
  // holds a "?" after its first character.
  EXPECT_EQ(ParseUrlQuery("ab\ncd?e=1").path, "cd");
  EXPECT_EQ(ParseUrlQuery("a?b\nc?d").path, "a");
  EXPECT_EQ(ParseUrlQuery("?\n?").path, "");
  EXPECT_EQ(ParseUrlQuery("k=v\nw").params, (Params{{"k", "v\nw"}}));
}

TEST(UrlQuery, VeryLongLinkParses) {
  std::string link = "quorvex://app/installAndNoticeDownloader?data=";
  link.append(100000, 'x');
  link += "&from=9";
  const UrlQuery query = ParseUrlQuery(link);
  EXPECT_EQ(query.path, "quorvex://app/installAndNoticeDownloader");
  ASSERT_EQ(query.params.size(), 2u);
  EXPECT_EQ(query.params.at("data").size(), 100000u);
  EXPECT_EQ(query.params.at("from"), "9");

  std::string path_only(100000, 'p');
  path_only += "?a=1";
  EXPECT_EQ(ParseUrlQuery(path_only).path.size(), 100000u);
}
