/*
 * Judges certificates through the Windows chain engine, for TLS servers and for code signing.
 * BuildChain does the shared part: it builds the chain for one usage, reduces its status to the
 * faults in kChainFaults and forgives an untrusted root listed by SetExtraTrustedRootsForTesting.
 * VerifyServerCertificate then applies the SSL policy with the host name, while
 * VerifyCodeSigningChain asks just for a chain without faults. TlsPeerCheck ties the server check
 * to a curl transfer: curl calls OnConnected when the connection is up but before the request is
 * sent, so a refusal stops the request from leaving.
 */
#include "common/remote/tls_peer_check.h"

#include "platform/encoding.h"

#include <mutex>
#include <vector>

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#ifndef SECPKG_ATTR_REMOTE_CERT_CONTEXT
#define SECPKG_ATTR_REMOTE_CERT_CONTEXT 0x53
#endif

namespace {

std::mutex g_extra_mutex;
std::vector<std::string> g_extra_roots;

// Chain faults a TLS server certificate must not have. The system's SSL policy
// should report them too, but Wine's ignores an incomplete chain.
constexpr DWORD kChainFaults =
    CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_REVOKED | CERT_TRUST_IS_NOT_SIGNATURE_VALID |
    CERT_TRUST_IS_NOT_VALID_FOR_USAGE | CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_CYCLIC |
    CERT_TRUST_INVALID_EXTENSION | CERT_TRUST_INVALID_POLICY_CONSTRAINTS |
    CERT_TRUST_INVALID_BASIC_CONSTRAINTS | CERT_TRUST_INVALID_NAME_CONSTRAINTS |
    CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_EXPLICIT_DISTRUST;

// A simple chain runs from the end certificate upwards, so its last element is the root.
// BuildChain asks this only when the untrusted root is the sole fault.
bool IsExtraRoot(PCCERT_CHAIN_CONTEXT chain) {
  if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) return false;
  const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
  return IsExtraTrustedRoot(simple->rgpElement[simple->cElement - 1]->pCertContext);
}

// Builds the certificate's chain for one usage. `faults` are the chain's
// faults, less an untrusted root that is one of the extra trusted roots
// (`extra_root` then tells so). nullptr, with `error`, when no chain was built.
PCCERT_CHAIN_CONTEXT BuildChain(PCCERT_CONTEXT certificate, LPCSTR usage, DWORD& faults,
                                bool& extra_root, DWORD& error) {
  CERT_CHAIN_PARA chain_para{};
  chain_para.cbSize = sizeof(chain_para);
  LPSTR usages[] = {const_cast<LPSTR>(usage)};
  chain_para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  chain_para.RequestedUsage.Usage.cUsageIdentifier = 1;
  chain_para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  // The store that came with the certificate is searched too, so intermediate certificates sent by
  // the server can complete the chain.
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chain_para, 0,
                               nullptr, &chain)) {
    error = GetLastError();
    return nullptr;
  }
  faults = chain->TrustStatus.dwErrorStatus & kChainFaults;
  extra_root = false;
  // The comparison is for equality on purpose: an expired certificate under an extra root has two
  // faults and stays refused.
  if (faults == CERT_TRUST_IS_UNTRUSTED_ROOT && IsExtraRoot(chain)) {
    faults = 0;
    extra_root = true;
  }
  // The chain is returned even with faults, so the caller has to free it in that case too. An
  // untrusted root decides the error code when several faults are present.
  if (faults != 0)
    error = static_cast<DWORD>((faults & CERT_TRUST_IS_UNTRUSTED_ROOT) ? CERT_E_UNTRUSTEDROOT
                                                                      : CERT_E_CHAINING);
  return chain;
}

}  // namespace

// Compares the complete encoded certificate byte by byte; a renewed root with the same name does
// not count as the listed one.
bool IsExtraTrustedRoot(PCCERT_CONTEXT root) {
  if (!root) return false;
  const std::string encoded(reinterpret_cast<const char*>(root->pbCertEncoded), root->cbCertEncoded);
  std::lock_guard<std::mutex> lock(g_extra_mutex);
  for (const std::string& extra : g_extra_roots)
    if (extra == encoded) return true;
  return false;
}

void SetExtraTrustedRootsForTesting(std::vector<std::string> der_certificates) {
  std::lock_guard<std::mutex> lock(g_extra_mutex);
  g_extra_roots = std::move(der_certificates);
}

bool VerifyServerCertificate(PCCERT_CONTEXT certificate, const std::wstring& host, DWORD& error) {
  error = 0;
  DWORD faults = 0;
  bool extra_root = false;
  PCCERT_CHAIN_CONTEXT chain =
      BuildChain(certificate, szOID_PKIX_KP_SERVER_AUTH, faults, extra_root, error);
  if (!chain) return false;
  if (faults != 0) {
    CertFreeCertificateChain(chain);
    return false;
  }
  HTTPSPolicyCallbackData https{};
  https.cbStruct = sizeof(https);
  https.dwAuthType = AUTHTYPE_SERVER;
  https.pwszServerName = const_cast<wchar_t*>(host.c_str());
  CERT_CHAIN_POLICY_PARA policy_para{};
  policy_para.cbSize = sizeof(policy_para);
  policy_para.pvExtraPolicyPara = &https;
  // The policy examines the chain again and would report the root that BuildChain has just
  // forgiven, so it has to be told to accept an unknown authority.
  if (extra_root) policy_para.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof(status);
  const BOOL checked =
      CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy_para, &status);
  CertFreeCertificateChain(chain);
  // The return value tells only whether the policy could be evaluated; the verdict on the
  // certificate, a wrong host name included, is in status.dwError.
  if (!checked) {
    error = GetLastError();
    return false;
  }
  error = status.dwError;
  return status.dwError == 0;
}

bool VerifyCodeSigningChain(PCCERT_CONTEXT certificate, DWORD& error) {
  error = 0;
  DWORD faults = 0;
  bool extra_root = false;
  PCCERT_CHAIN_CONTEXT chain =
      BuildChain(certificate, szOID_PKIX_KP_CODE_SIGNING, faults, extra_root, error);
  if (!chain) return false;
  CertFreeCertificateChain(chain);
  return faults == 0;
}

TlsPeerCheck::TlsPeerCheck(CURL* curl, const std::string& url) : curl_(curl) {
  if (CURLU* parsed = curl_url()) {
    char* host = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
      host_ = Utf8ToWide(host);
      curl_free(host);
    }
    curl_url_cleanup(parsed);
  }
  // curl keeps the bare pointer to this object, so the object must stay at its address until the
  // transfer is over.
  curl_easy_setopt(curl_, CURLOPT_PREREQFUNCTION, &TlsPeerCheck::OnConnected);
  curl_easy_setopt(curl_, CURLOPT_PREREQDATA, this);
}

int TlsPeerCheck::OnConnected(void* self_pointer, char*, char*, int, int) {
  auto* self = static_cast<TlsPeerCheck*>(self_pointer);
  curl_tlssessioninfo* info = nullptr;
  if (curl_easy_getinfo(self->curl_, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
      info->backend == CURLSSLBACKEND_NONE || !info->internals)
    return CURL_PREREQFUNC_OK;  // no TLS on this connection
  if (info->backend != CURLSSLBACKEND_SCHANNEL) return CURL_PREREQFUNC_OK;
  PCCERT_CONTEXT certificate = nullptr;
  const SECURITY_STATUS status = QueryContextAttributesW(static_cast<CtxtHandle*>(info->internals),
                                                         SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
  DWORD error = 0;
  const bool trusted =
      status == SEC_E_OK && certificate && VerifyServerCertificate(certificate, self->host_, error);
  // The query hands over a certificate context of its own, which has to be released whether or not
  // the check passed.
  if (certificate) CertFreeCertificateContext(certificate);
  if (trusted) return CURL_PREREQFUNC_OK;
  // curl reports the abort merely as one made by a callback; this flag records that the
  // certificate was the reason.
  self->refused_ = true;
  return CURL_PREREQFUNC_ABORT;
}
