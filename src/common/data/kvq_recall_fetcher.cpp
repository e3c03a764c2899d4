/*
 * Posts one JSON query to the recall service and takes the configured item out of the reply.
 * BuildRecallRequest makes the body; FetchKvqRecall wraps it in headers, sends it and turns each
 * failure it detects into a log line and an empty optional.
 */
#include "common/data/kvq_recall_fetcher.h"

#include "common/remote/http_request.h"
#include "common/remote/service_hosts.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"

#include <fmt/format.h>

std::string BuildRecallRequest(const std::string& cmd, const std::string& bid,
                               const nlohmann::json& listS) {
  nlohmann::json request;
  request["condition"]["bid"] = bid;
  request["condition"]["listS"] = listS;
  request["reqHead"]["cmd"] = cmd;
  request["reqHead"]["requestId"] = NewGuidString();
  return request.dump();
}

std::optional<nlohmann::json> FetchKvqRecall(const std::string& cmd, const std::string& bid,
                                             const nlohmann::json& listS) {
  const std::string url = remote::RecallServiceUrl("/pckvqopen/pckvq_recall");
  std::string body;
  try {
    body = BuildRecallRequest(cmd, bid, listS);
  } catch (const nlohmann::json::exception& error) {
    // A text that is not UTF-8 cannot be serialised: nothing is sent.
    INSTALL_LOG("json parse fail, message: {}", error.what());
    return std::nullopt;
  }
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/json");
  // curl_slist_append copies the text, so the formatted temporary may end with this statement.
  headers = curl_slist_append(headers, fmt::format("Content-Length: {}", body.size()).c_str());
  headers = curl_slist_append(headers, fmt::format("Ual-Access-Businessid: {}", bid).c_str());
  const HttpResponse response = CurlPost(url, headers, body);
  // The list belongs to this function and libcurl does not copy it, so it is freed only after the
  // request has returned.
  curl_slist_free_all(headers);
  // Codes up to 399 pass: a 302 with a body goes on to the parser, a 404 stops here.
  if (response.http_code > 399 || response.error_code != 0 || response.body.empty()) {
    INSTALL_LOG("curl request fail, error_code: {}, http_code: {}", response.error_code,
                response.http_code);
    return std::nullopt;
  }
  try {
    nlohmann::json answer = nlohmann::json::parse(response.body);
    // operator[] creates missing levels, so an answer without them gives null.
    return answer["queue"][0]["items"][0]["fieldS"];
  } catch (const nlohmann::json::exception& error) {
    INSTALL_LOG("json parse fail, message: {}", error.what());
    return std::nullopt;
  }
}
