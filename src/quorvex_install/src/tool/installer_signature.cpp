#include "tool/installer_signature.h"

#include "common/remote/tls_peer_check.h"

#include <fmt/format.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

bool SameSigner(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
  return CertCompareCertificateName(X509_ASN_ENCODING, &a->pCertInfo->Subject, &b->pCertInfo->Subject) &&
         CertCompareCertificateName(X509_ASN_ENCODING, &a->pCertInfo->Issuer, &b->pCertInfo->Issuer);
}

}  // namespace

EmbeddedSigner::EmbeddedSigner(const std::wstring& path) {
  DWORD encoding = 0, content = 0, format = 0;
  HCRYPTMSG message = nullptr;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format, &store_, &message,
                        nullptr))
    return;
  DWORD size = 0;
  if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size > 0) {
    std::vector<BYTE> buffer(size);
    if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
      const auto* info = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
      CERT_INFO wanted{};
      wanted.Issuer = info->Issuer;
      wanted.SerialNumber = info->SerialNumber;
      signer_ = CertFindCertificateInStore(store_, kEncoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
    }
  }
  CryptMsgClose(message);
}

EmbeddedSigner::~EmbeddedSigner() {
  if (signer_) CertFreeCertificateContext(signer_);
  if (store_) CertCloseStore(store_, 0);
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
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return status;
}

bool MayHandOver(const std::wstring& running, const std::wstring& candidate, HANDLE candidate_file,
                 std::string& why) {
  return SignedByPublisherOf({running}, candidate, candidate_file, why);
}

bool SignedByPublisherOf(const std::vector<std::wstring>& references, const std::wstring& candidate,
                         HANDLE candidate_file, std::string& why) {
  std::vector<std::unique_ptr<EmbeddedSigner>> publishers;
  for (const std::wstring& reference : references) {
    auto signer = std::make_unique<EmbeddedSigner>(reference);
    if (signer->get()) publishers.push_back(std::move(signer));
  }
  if (publishers.empty()) return true;  // an unsigned build checks no signature
  const LONG status = VerifyAuthenticode(candidate, candidate_file);
  if (status != 0) {
    why = fmt::format("signature not valid, status: {:#x}", static_cast<uint32_t>(status));
    return false;
  }
  const EmbeddedSigner candidate_signer(candidate);
  if (!candidate_signer.get()) {
    why = "no signer";
    return false;
  }
  // The signer's own chain too: not every trust provider checks its root.
  DWORD chain_error = 0;
  if (!VerifyCodeSigningChain(candidate_signer.get(), chain_error)) {
    why = fmt::format("signer not trusted, error: {:#x}", static_cast<uint32_t>(chain_error));
    return false;
  }
  for (const auto& publisher : publishers) {
    if (SameSigner(publisher->get(), candidate_signer.get())) return true;
  }
  why = "signed by another publisher";
  return false;
}
