/*
 * Extracts the link's `rid` parameter; a link without one clears pseudo_protocol_rid, while an
 * empty link leaves it untouched.
 */
#include "config/global_config.h"
#include "platform/url_query.h"

void GlobalConfig::ParsePseudoProtocol() {
  const std::string link = install_config.client_pseudo_protocol.value_or("");
  if (link.empty()) return;
  const UrlQuery query = ParseUrlQuery(link);
  const auto it = query.params.find("rid");
  pseudo_protocol_rid = it != query.params.end() ? it->second : std::string();
}
