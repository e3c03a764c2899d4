#include "tool/installer_signature.h"

#include "common/remote/tls_peer_check.h"

#include <fmt/format.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

struct CertificateGuard {
  PCCERT_CONTEXT cert = nullptr;
  ~CertificateGuard() {
    if (cert) CertFreeCertificateContext(cert);
  }
};

bool SameSigner(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
  return CertCompareCertificateName(X509_ASN_ENCODING, &a->pCertInfo->Subject, &b->pCertInfo->Subject) &&
         CertCompareCertificateName(X509_ASN_ENCODING, &a->pCertInfo->Issuer, &b->pCertInfo->Issuer);
}

}  // namespace

PCCERT_CONTEXT EmbeddedSigner(const std::wstring& path) {
  DWORD encoding = 0, content = 0, format = 0;
  HCERTSTORE store = nullptr;
  HCRYPTMSG message = nullptr;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format, &store, &message,
                        nullptr))
    return nullptr;
  PCCERT_CONTEXT signer = nullptr;
  DWORD size = 0;
  if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size > 0) {
    std::vector<BYTE> buffer(size);
    if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
      const auto* info = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
      CERT_INFO wanted{};
      wanted.Issuer = info->Issuer;
      wanted.SerialNumber = info->SerialNumber;
      signer = CertFindCertificateInStore(store, kEncoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
    }
  }
  CryptMsgClose(message);
  CertCloseStore(store, 0);  // the found certificate keeps what it needs
  return signer;
}

LONG VerifyAuthenticode(const std::wstring& path, HANDLE file) {
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof(file_info);
  file_info.pcwszFilePath = path.c_str();
  file_info.hFile = file;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file_info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // The tests' own anchors (none in the product): Wine's trust provider
  // reads its roots from the host's bundle only.
  if (status == CERT_E_UNTRUSTEDROOT && data.hWVTStateData) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    if (signer && signer->csCertChain > 0 &&
        IsExtraTrustedRoot(signer->pasCertChain[signer->csCertChain - 1].pCert))
      status = 0;
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return status;
}

bool MayHandOver(const std::wstring& running, const std::wstring& candidate, HANDLE candidate_file,
                 std::string& why) {
  const CertificateGuard running_signer{EmbeddedSigner(running)};
  if (!running_signer.cert) return true;  // an unsigned installer checks no signature
  const LONG status = VerifyAuthenticode(candidate, candidate_file);
  if (status != 0) {
    why = fmt::format("signature not valid, status: {:#x}", static_cast<uint32_t>(status));
    return false;
  }
  const CertificateGuard candidate_signer{EmbeddedSigner(candidate)};
  if (!candidate_signer.cert) {
    why = "no signer";
    return false;
  }
  if (!SameSigner(running_signer.cert, candidate_signer.cert)) {
    why = "signed by another publisher";
    return false;
  }
  return true;
}
