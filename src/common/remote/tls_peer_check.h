#pragma once
// A second, explicit check of the server certificate on libcurl requests,
// made with the system's chain engine once the TLS connection stands and
// before anything is sent. libcurl's Schannel back-end leaves validation to
// the system's TLS provider, and not every provider does it (Wine's does
// not); this check does not depend on that.
#include <curl/curl.h>

#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

// The chain of `certificate` ends in a trusted root and is valid for `host`
// as a TLS server; on failure `error` gets the policy or chain error.
bool VerifyServerCertificate(PCCERT_CONTEXT certificate, const std::wstring& host, DWORD& error);

// The chain of a code-signing certificate ends in a trusted root and allows
// code signing; on failure `error` gets the chain error. (Wine's trust
// provider does not look at the root, so self update checks the signer's
// chain with this as well.)
bool VerifyCodeSigningChain(PCCERT_CONTEXT certificate, DWORD& error);

// DER certificates trusted as roots besides the system's: none in the
// product. Tests add the CA of their loopback HTTPS stand-in, because Wine's
// root store is the host's read-only bundle and ignores added certificates.
void SetExtraTrustedRootsForTesting(std::vector<std::string> der_certificates);
// True when `root` is one of those certificates (the code-signing check of
// self update uses the same anchors).
bool IsExtraTrustedRoot(PCCERT_CONTEXT root);

class TlsPeerCheck {
 public:
  // Hooks itself into `curl` (which must outlive it) for a request to `url`.
  TlsPeerCheck(CURL* curl, const std::string& url);
  // True when the transfer was stopped because the certificate failed.
  bool refused() const { return refused_; }

 private:
  static int OnConnected(void* self, char*, char*, int, int);

  CURL* curl_;
  std::wstring host_;
  bool refused_ = false;
};
