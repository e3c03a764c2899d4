#pragma once
// Who signed an installer, and whether a downloaded installer may take over
// from the running one: a running installer that carries an Authenticode
// signature hands over only to one whose signature the system's trust
// provider accepts, whose signer's chain ends in a trusted root and allows
// code signing, and whose signer is the same publisher (same subject and
// issuer). An unsigned running installer (a test or developer build) hands
// over to anything it downloaded over a verified connection.
#include <windows.h>
#include <wincrypt.h>

#include <memory>
#include <string>
#include <vector>

// The signer certificate of the file's embedded Authenticode signature (the
// first signed-data entry of its certificate table), whether or not it is
// trusted, with the certificates that came with it (its hCertStore, where a
// chain finds the issuers); null when the file carries none. Read through
// the handle given, from explicit offsets; the path form opens the file for
// reading first. The store is kept open for as long as this lives: Wine
// empties a closed store even while its certificates are still in use.
class EmbeddedSigner {
 public:
  explicit EmbeddedSigner(HANDLE file);
  explicit EmbeddedSigner(const std::wstring& path);
  ~EmbeddedSigner();
  EmbeddedSigner(const EmbeddedSigner&) = delete;
  EmbeddedSigner& operator=(const EmbeddedSigner&) = delete;
  PCCERT_CONTEXT get() const { return signer_; }
  // The file's headers name a certificate table (whether or not a signer
  // could be read from it).
  bool has_certificate_table() const { return has_table_; }

 private:
  void Read(HANDLE file);
  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT signer_ = nullptr;
  bool has_table_ = false;
};

// WinVerifyTrust's verdict on the file (opened as `file`, which the caller
// keeps from writers): 0 when the signature is valid and its chain trusted.
// (Wine's provider checks the signature and the file's digest, not the
// chain's root.)
LONG VerifyAuthenticode(const std::wstring& path, HANDLE file);

// Whether `candidate` (held open as `candidate_file`) may be started in place
// of the running installer, read through `running_file`. A running installer
// that cannot be read, or whose certificate table yields no signer, hands
// over to nothing. On refusal `why` says what failed.
bool MayHandOver(HANDLE running_file, const std::wstring& candidate, HANDLE candidate_file,
                 std::string& why);

// Whether `candidate` (held open as `candidate_file`) carries a valid
// signature, trusted for code signing, of the publisher of one of the signed
// `references` (our own programs, read through their open files). When no
// reference is signed (a test or developer build) nothing is checked. On
// refusal `why` says what failed.
bool SignedByPublisherOf(const std::vector<HANDLE>& references, const std::wstring& candidate,
                         HANDLE candidate_file, std::string& why);
