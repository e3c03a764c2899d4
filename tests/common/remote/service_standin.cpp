#include "service_standin.h"

#include "common/remote/tls_peer_check.h"
#include "support/test_support.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

#include <windows.h>
#include <wincrypt.h>

namespace remote_test {
namespace {

// libcurl may deliver one body in several calls, so this appends rather than assigns. Returning
// anything but size * count would make the transfer fail.
size_t Append(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  // The size check comes first because std::equal takes no end for b and would read past a shorter
  // one. The casts matter too: std::tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

ServiceStandIn::ServiceStandIn()
    : port_(testsupport::ServerPort("quorvex_services")), ns_(testsupport::UniqueName("ns")) {}

ServiceStandIn::~ServiceStandIn() { remote::SetServiceOriginsForTesting(std::nullopt); }

std::string ServiceStandIn::Origin(bool test_host) const {
  return fmt::format("http://127.0.0.1:{}/t/{}", port_, Namespace(test_host));
}

std::string ServiceStandIn::HttpsOrigin(bool trusted) const {
  const nlohmann::json info = Info();
  // A missing port key yields port 0 instead of an exception, so check Info() for the key before
  // using the URL.
  const int port = info.value(trusted ? "trusted_port" : "untrusted_port", 0);
  // The certificates name "localhost" (and 127.0.0.1, which not every name
  // check reads).
  return fmt::format("https://localhost:{}/t/{}", port, ns_);
}

remote::ServiceOrigins ServiceStandIn::Origins() const {
  // Values are matched to the fields of ServiceOrigins by position, so a change in the order of
  // those fields has to be repeated here.
  return {Origin(false), Origin(true), Origin(false), Origin(true), Origin(false)};
}

void ServiceStandIn::UseForServices() const { remote::SetServiceOriginsForTesting(Origins()); }

std::string ServiceStandIn::Control(const std::string& method, const std::string& path,
                                    const std::string& body) const {
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("curl_easy_init");
  std::string answer;
  const std::string url = fmt::format("http://127.0.0.1:{}/_control/{}", port_, path);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  // The control path is this test's own: a proxy a test puts in the
  // environment is not for it.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  if (method != "GET") {
    // libcurl keeps only the pointer, so body must live until the transfer ends. The explicit size
    // lets bytes after a NUL through. This option alone would mean POST; the custom request set
    // above keeps PUT as PUT.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The handle is released before the check below, which may throw. If no response came, status is
  // still 0.
  curl_easy_cleanup(curl);
  if (code != CURLE_OK || status != 200)
    throw std::runtime_error(fmt::format("stand-in control {} failed: {} {}", path, static_cast<int>(code), status));
  return answer;
}

void ServiceStandIn::SetScenario(const nlohmann::json& scenario, bool test_host) const {
  Control("POST", Namespace(test_host) + "/scenario", scenario.dump());
}

void ServiceStandIn::Respond(const std::string& path, const nlohmann::json& responses,
                             bool test_host) const {
  // A braced single response arrives as the object itself, not a list.
  const nlohmann::json list = responses.is_array() ? responses : nlohmann::json::array({responses});
  // For path "/tls" the scenario is {"responses": {"/tls": [...]}}, with a list even for a single
  // response.
  SetScenario({{"responses", {{path, list}}}}, test_host);
}

void ServiceStandIn::PutFile(const std::string& name, const std::string& bytes) const {
  Control("PUT", ns_ + "/files/" + name, bytes);
}

nlohmann::json ServiceStandIn::Requests(bool test_host) const {
  return nlohmann::json::parse(Control("GET", Namespace(test_host) + "/requests"));
}

std::vector<nlohmann::json> ServiceStandIn::RequestsTo(const std::string& path, bool test_host) const {
  std::vector<nlohmann::json> out;
  for (const auto& request : Requests(test_host))
    if (request.at("path") == path) out.push_back(request);
  return out;
}

nlohmann::json ServiceStandIn::Info() const { return nlohmann::json::parse(Control("GET", "info")); }

std::string ServiceStandIn::CaPem() const { return Control("GET", "tls/ca.crt"); }

std::string HeaderValue(const nlohmann::json& request, const std::string& name) {
  for (const auto& header : request.at("headers"))
    if (EqualNoCase(header.at(0).get<std::string>(), name)) return header.at(1).get<std::string>();
  return {};
}

// Tells an absent header (0) from one sent with an empty value, which HeaderValue cannot, and
// reveals repeated headers.
int HeaderCount(const nlohmann::json& request, const std::string& name) {
  int count = 0;
  for (const auto& header : request.at("headers"))
    if (EqualNoCase(header.at(0).get<std::string>(), name)) ++count;
  return count;
}

// Each early return leaves added_ null, so ok() is false and the destructor skips what was never
// acquired.
TrustedRoot::TrustedRoot(const std::string& pem) {
  // The first call, without a buffer, only asks for the size; the second decodes and sets size to
  // the bytes written.
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr))
    return;
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            der.data(), &size, nullptr, nullptr))
    return;
  der_.assign(der.begin(), der.begin() + size);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
  store_ = store;
  if (!store) return;
  PCCERT_CONTEXT added = nullptr;
  // Replacing an existing entry lets the add succeed when an earlier run left the same certificate
  // in the store.
  CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                   CERT_STORE_ADD_REPLACE_EXISTING, &added);
  added_ = added;
  SetExtraTrustedRootsForTesting({der_});
}

TrustedRoot::~TrustedRoot() {
  SetExtraTrustedRootsForTesting({});
  // Deleting the certificate also frees its context.
  if (added_) CertDeleteCertificateFromStore(static_cast<PCCERT_CONTEXT>(added_));
  // The store is closed last because the deletion above still works on it.
  if (store_) CertCloseStore(static_cast<HCERTSTORE>(store_), 0);
}

}  // namespace remote_test
