#pragma once
// Sending a packed bundle to the maker's log-upload service.
#include <cstdint>
#include <functional>
#include <string>

struct DiagnosisUploadResponse {
  int32_t http_code = 0;   // 0 when nothing answered
  int32_t error_code = 0;  // transport error, 0 on success
};

// Posts the file as multipart form data to the URL: the remote services'
// upload unless replaced (tests record instead).
using DiagnosisUploadTransport =
    std::function<DiagnosisUploadResponse(const std::string& url, const std::wstring& file)>;
void SetDiagnosisUploadTransport(DiagnosisUploadTransport transport);

// Origins ("https://host") of the production and test endpoints; the build
// sets them, tests point them at the loopback stand-in.
void SetDiagnosisUploadOrigins(std::string production, std::string test);

// The endpoint URL for a remote path, chosen by the debug-mode switch.
std::string DiagnosisUploadUrl(const std::string& remote_path);

// True when the file was sent and accepted.
bool Upload(const std::string& remote_path, const std::wstring& file);
