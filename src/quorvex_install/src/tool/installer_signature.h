#pragma once
// Who signed an installer, and whether a downloaded installer may take over
// from the running one: a running installer that carries an Authenticode
// signature hands over only to one whose signature the system's trust
// provider accepts and whose signer is the same publisher (same subject and
// issuer). An unsigned running installer (a test or developer build) hands
// over to anything it downloaded over a verified connection.
#include <windows.h>
#include <wincrypt.h>

#include <string>

// The signer certificate of the file's embedded Authenticode signature,
// whether or not it is trusted; null when the file carries none. The caller
// frees it with CertFreeCertificateContext.
PCCERT_CONTEXT EmbeddedSigner(const std::wstring& path);

// WinVerifyTrust's verdict on the file (opened as `file`, which the caller
// keeps from writers): 0 when the signature is valid and its chain trusted.
LONG VerifyAuthenticode(const std::wstring& path, HANDLE file);

// Whether `candidate` (held open as `candidate_file`) may be started in place
// of the installer at `running`. On refusal `why` says what failed.
bool MayHandOver(const std::wstring& running, const std::wstring& candidate, HANDLE candidate_file,
                 std::string& why);
