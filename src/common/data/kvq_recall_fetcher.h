#pragma once
// Client of the maker's recall service: a command, a business id and a set of
// conditions in, one configured item out.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

std::string BuildRecallRequest(const std::string& cmd, const std::string& bid,
                               const nlohmann::json& listS);
// The item at queue[0].items[0].fieldS (null when the answer lacks a level);
// nothing on any transport, HTTP or reading failure.
std::optional<nlohmann::json> FetchKvqRecall(const std::string& cmd, const std::string& bid,
                                             const nlohmann::json& listS);
