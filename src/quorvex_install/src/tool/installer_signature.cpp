/*
 * Decides from embedded Authenticode signatures whether one installer file may be started in place
 * of another. EmbeddedSigner walks the PE headers to the certificate table, takes the PKCS #7 data
 * from it and looks up the signer's certificate. MayHandOver and SignedByPublisherOf first collect
 * the signers to match, then pass the candidate to SignedByOneOf, which checks the signature, the
 * signer's chain and finally the publisher's name. The caller opens the files and keeps the
 * handles open through the call, so the checks read the file behind the handle.
 */
#include "tool/installer_signature.h"

#include "common/remote/tls_peer_check.h"
#include "platform/protected_files.h"
#include "platform/scoped_handle.h"

#include <fmt/format.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// Far above any real signature; a larger table is no signature of ours.
constexpr DWORD kMaxCertificateTable = 16u << 20;

// Compares names, not keys or serial numbers, so a renewed certificate with the same subject from
// the same issuer still matches. Both contexts must be non-null.
bool SameSigner(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
  return CertCompareCertificateName(X509_ASN_ENCODING, &a->pCertInfo->Subject, &b->pCertInfo->Subject) &&
         CertCompareCertificateName(X509_ASN_ENCODING, &a->pCertInfo->Issuer, &b->pCertInfo->Issuer);
}

// The offset travels in the OVERLAPPED, so it does not matter where an earlier read left the file
// pointer. Offset 0x100000010 splits into OffsetHigh 1 and Offset 0x10. A short read counts as a
// failure, so callers never see a half-filled structure.
bool ReadAt(HANDLE file, uint64_t offset, void* buffer, DWORD size) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  return ::ReadFile(file, buffer, size, &read, &at) && read == size;
}

// The certificate table's place in the file (the security entry of the
// optional header's data directory, whose address is a file offset); none
// for a file that is no PE image or names no table.
std::optional<IMAGE_DATA_DIRECTORY> CertificateTable(HANDLE file) {
  IMAGE_DOS_HEADER dos{};
  // e_lfanew is signed: a negative value has to go before the cast below, which would turn it into
  // a huge offset.
  if (!ReadAt(file, 0, &dos, sizeof(dos)) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0)
    return std::nullopt;
  const uint64_t nt = static_cast<uint64_t>(dos.e_lfanew);
  DWORD signature = 0;
  IMAGE_FILE_HEADER header{};
  if (!ReadAt(file, nt, &signature, sizeof(signature)) || signature != IMAGE_NT_SIGNATURE ||
      !ReadAt(file, nt + sizeof(signature), &header, sizeof(header)))
    return std::nullopt;
  const uint64_t optional = nt + sizeof(signature) + sizeof(header);
  WORD magic = 0;
  if (!ReadAt(file, optional, &magic, sizeof(magic))) return std::nullopt;
  // One body serves both header layouts: the argument's type picks the structure, and its zeroed
  // value is the buffer that is read into.
  const auto entry = [&](auto optional_header) -> std::optional<IMAGE_DATA_DIRECTORY> {
    // The file may declare a shorter optional header than the structure, so no more than the
    // declared size is read.
    const DWORD size = std::min<DWORD>(header.SizeOfOptionalHeader, sizeof(optional_header));
    if (!ReadAt(file, optional, &optional_header, size)) return std::nullopt;
    // The security entry has index 4, so it ends 5 * 8 = 40 bytes into DataDirectory: at byte 152
    // of a 64-bit header (112 + 40) and 136 of a 32-bit one (96 + 40). A header that ends earlier,
    // or counts fewer than five entries, names no table.
    const size_t end_of_entry = offsetof(decltype(optional_header), DataDirectory) +
                                (IMAGE_DIRECTORY_ENTRY_SECURITY + 1) * sizeof(IMAGE_DATA_DIRECTORY);
    if (size < end_of_entry || optional_header.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_SECURITY)
      return std::nullopt;
    const IMAGE_DATA_DIRECTORY table = optional_header.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
    if (table.VirtualAddress == 0 || table.Size == 0) return std::nullopt;
    return table;
  };
  if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) return entry(IMAGE_OPTIONAL_HEADER64{});
  if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) return entry(IMAGE_OPTIONAL_HEADER32{});
  return std::nullopt;
}

// The PKCS #7 signed data of the table's first Authenticode entry.
std::string SignedData(HANDLE file, const IMAGE_DATA_DIRECTORY& table) {
  // Checked before anything is allocated; it also keeps the 32-bit sums on `at` below from
  // wrapping.
  if (table.Size > kMaxCertificateTable) return {};
  constexpr DWORD kHeader = offsetof(WIN_CERTIFICATE, bCertificate);
  DWORD at = 0;
  while (at + kHeader <= table.Size) {
    WIN_CERTIFICATE entry{};
    if (!ReadAt(file, uint64_t{table.VirtualAddress} + at, &entry, kHeader)) return {};
    // dwLength includes the 8 header bytes, so a smaller value would wrap the subtraction below,
    // and zero would keep the loop in place. The loop condition keeps `at` below table.Size, so
    // the remainder cannot wrap either.
    if (entry.dwLength < kHeader || entry.dwLength > table.Size - at) return {};
    if (entry.wCertificateType == WIN_CERT_TYPE_PKCS_SIGNED_DATA) {
      std::string data(entry.dwLength - kHeader, '\0');
      if (!ReadAt(file, uint64_t{table.VirtualAddress} + at + kHeader, data.data(),
                  static_cast<DWORD>(data.size())))
        return {};
      return data;
    }
    // A length of 1001 moves on by 1008. The step may pass the table's end, which simply ends the
    // loop.
    at += (entry.dwLength + 7) & ~7u;  // entries are 8-byte aligned
  }
  return {};
}

}  // namespace

EmbeddedSigner::EmbeddedSigner(HANDLE file) { Read(file); }

// The handle is needed only while Read runs. If the file cannot be opened, get() stays null and
// has_certificate_table() false.
EmbeddedSigner::EmbeddedSigner(const std::wstring& path) {
  const platform::ScopedHandle file = platform::OpenFileDenyingWriters(path);
  if (file) Read(file.Get());
}

void EmbeddedSigner::Read(HANDLE file) {
  const std::optional<IMAGE_DATA_DIRECTORY> table = CertificateTable(file);
  if (!table) return;
  // Set before the signature is parsed, so that MayHandOver can tell a file without a table from
  // one whose table yields no signer.
  has_table_ = true;
  std::string data = SignedData(file, *table);
  if (data.empty()) return;
  CRYPT_DATA_BLOB blob{static_cast<DWORD>(data.size()), reinterpret_cast<BYTE*>(data.data())};
  DWORD encoding = 0, content = 0, format = 0;
  HCRYPTMSG message = nullptr;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &blob, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format, &store_,
                        &message, nullptr))
    return;
  // The first call asks for the size, the second fills the buffer. Index 0 means the message's
  // first signer.
  DWORD size = 0;
  if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size > 0) {
    std::vector<BYTE> buffer(size);
    if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
      const auto* info = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
      // CERT_FIND_SUBJECT_CERT matches on issuer and serial number alone, so the other fields stay
      // zero. Both blobs point into `buffer`, which must therefore outlive the search.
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

// Having the handle in hFile makes the provider read that open file instead of opening the path
// again. No window is shown and no revocation check is asked for.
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
  // The verify call leaves state data behind that this second call releases, whatever the verdict
  // was. Its own result is dropped; the status returned is the first call's.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return status;
}

namespace {

// Whether the candidate carries a valid signature, trusted for code signing,
// of one of the (signed) publishers; its signer is read through its handle.
bool SignedByOneOf(const std::vector<const EmbeddedSigner*>& publishers,
                   const std::wstring& candidate, HANDLE candidate_file, std::string& why) {
  const LONG status = VerifyAuthenticode(candidate, candidate_file);
  if (status != 0) {
    why = fmt::format("signature not valid, status: {:#x}", static_cast<uint32_t>(status));
    return false;
  }
  const EmbeddedSigner candidate_signer(candidate_file);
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
  // Every publisher passed in must have a signer: both callers sort out the null ones beforehand.
  // One match is enough.
  for (const EmbeddedSigner* publisher : publishers) {
    if (SameSigner(publisher->get(), candidate_signer.get())) return true;
  }
  why = "signed by another publisher";
  return false;
}

}  // namespace

bool MayHandOver(HANDLE running_file, const std::wstring& candidate, HANDLE candidate_file,
                 std::string& why) {
  if (running_file == nullptr || running_file == INVALID_HANDLE_VALUE) {
    why = "the running installer's file cannot be read";
    return false;
  }
  const EmbeddedSigner running_signer(running_file);
  if (!running_signer.get()) {
    // A table without a readable signer is refused rather than treated as unsigned; otherwise a
    // damaged signature would switch the checks off.
    if (running_signer.has_certificate_table()) {
      why = "the running installer's signature cannot be read";
      return false;
    }
    return true;  // an unsigned installer checks no signature
  }
  return SignedByOneOf({&running_signer}, candidate, candidate_file, why);
}

bool SignedByPublisherOf(const std::vector<HANDLE>& references, const std::wstring& candidate,
                         HANDLE candidate_file, std::string& why) {
  // `signers` owns the objects and `publishers` points at those with a signer. The objects live on
  // the heap, so the pointers stay good while the vector grows. With one signed reference among
  // three, that one alone decides.
  std::vector<std::unique_ptr<EmbeddedSigner>> signers;
  std::vector<const EmbeddedSigner*> publishers;
  for (HANDLE reference : references) {
    auto signer = std::make_unique<EmbeddedSigner>(reference);
    if (signer->get()) publishers.push_back(signer.get());
    signers.push_back(std::move(signer));
  }
  if (publishers.empty()) return true;  // an unsigned build checks no signature
  return SignedByOneOf(publishers, candidate, candidate_file, why);
}
