#include "platform/url_query.h"

// A hand-written scanner: links come from install configurations of any
// length, and a backtracking regular expression recurses once per character.

namespace {

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }
bool IsPairBreak(char c) { return c == '?' || c == '&'; }

// The path is the leftmost stretch without line breaks that reaches a "?"
// after at least one character, taken up to its last "?".
std::string FindPath(const std::string& link) {
  size_t start = 0;
  while (start < link.size()) {
    size_t end = start;
    while (end < link.size() && !IsLineBreak(link[end])) ++end;
    for (size_t q = end; q > start + 1; --q) {
      if (link[q - 1] == '?') return link.substr(start, q - 1 - start);
    }
    start = end + 1;
  }
  return std::string();
}

}  // namespace

UrlQuery ParseUrlQuery(const std::string& link) {
  UrlQuery query;
  query.path = FindPath(link);
  size_t pos = 0;
  while (pos < link.size()) {
    if (IsPairBreak(link[pos])) {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < link.size() && !IsPairBreak(link[end])) ++end;
    // The key needs one character before its "="; it runs to the last "=".
    for (size_t eq = end; eq > pos + 1; --eq) {
      if (link[eq - 1] == '=') {
        query.params[link.substr(pos, eq - 1 - pos)] = link.substr(eq, end - eq);
        break;
      }
    }
    pos = end;
  }
  return query;
}
