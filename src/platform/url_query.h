#pragma once
// Splits a link of the form path?key=value&... into its path and its pairs.
#include <string>
#include <unordered_map>

struct UrlQuery {
  std::string path;
  std::unordered_map<std::string, std::string> params;
};

// `path` is everything before the last "?" (empty without one). Pairs are
// collected from the whole link, the path included: every run of characters
// other than "?" and "&" that holds a "=" after its first character gives
// one, split at its last "="; a later pair replaces an earlier one.
UrlQuery ParseUrlQuery(const std::string& link);
