#pragma once
// The tests' side of tools/quorvex_services.py: a namespace of its own on the
// shared stand-in, its scenario, files and request log, and the service
// origins pointed at it.
#include "common/remote/service_hosts.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace remote_test {

class ServiceStandIn {
 public:
  // A fresh namespace; production origins go to it, test (debug-mode)
  // origins to the namespace "<ns>.test".
  ServiceStandIn();
  ~ServiceStandIn();
  ServiceStandIn(const ServiceStandIn&) = delete;
  ServiceStandIn& operator=(const ServiceStandIn&) = delete;

  bool available() const { return port_ != 0; }
  int port() const { return port_; }
  const std::string& ns() const { return ns_; }
  std::string Origin(bool test_host = false) const;
  // The same namespace over HTTPS, certificate from the test CA or a rogue CA.
  std::string HttpsOrigin(bool trusted) const;
  remote::ServiceOrigins Origins() const;
  // Makes the process's service requests go to this stand-in.
  void UseForServices() const;

  void SetScenario(const nlohmann::json& scenario, bool test_host = false) const;
  // Shorthand: the responses of one path.
  void Respond(const std::string& path, const nlohmann::json& responses, bool test_host = false) const;
  void PutFile(const std::string& name, const std::string& bytes) const;
  nlohmann::json Requests(bool test_host = false) const;
  std::vector<nlohmann::json> RequestsTo(const std::string& path, bool test_host = false) const;
  nlohmann::json Info() const;
  std::string CaPem() const;

 private:
  std::string Control(const std::string& method, const std::string& path,
                      const std::string& body = {}) const;
  std::string Namespace(bool test_host) const { return test_host ? ns_ + ".test" : ns_; }

  int port_ = 0;
  std::string ns_;
};

// Trusts the PEM certificate as a root until destroyed: it goes into the
// current user's ROOT store and, because Wine's chain engine reads its roots
// from the host's bundle only and never sees that store, into the TLS
// check's own anchor list too.
class TrustedRoot {
 public:
  explicit TrustedRoot(const std::string& pem);
  ~TrustedRoot();
  TrustedRoot(const TrustedRoot&) = delete;
  TrustedRoot& operator=(const TrustedRoot&) = delete;
  bool ok() const { return added_ != nullptr; }
  // The certificate in DER form.
  const std::string& der() const { return der_; }

 private:
  void* store_ = nullptr;
  const void* added_ = nullptr;
  std::string der_;
};

// The value of a header (first of that name, case ignored); empty if absent.
std::string HeaderValue(const nlohmann::json& request, const std::string& name);
int HeaderCount(const nlohmann::json& request, const std::string& name);

}  // namespace remote_test
