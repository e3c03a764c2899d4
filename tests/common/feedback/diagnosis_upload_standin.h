#pragma once
// The loopback stand-in of the diagnosis log service
// (tools/diagnosis_upload_server.py, the server "diagnosis_upload"): where it
// listens and what it keeps under a remote path. For programs that link curl.
#include <curl/curl.h>

#include <string>

#include "support/test_support.h"

inline std::string DiagnosisUploadOrigin() {
  return "http://127.0.0.1:" + std::to_string(testsupport::ServerPort("diagnosis_upload"));
}

// The parts the stand-in keeps under `remote_path`, as JSON; empty while it
// keeps none there (it answers 404).
inline std::string ReceivedDiagnosisParts(const std::string& remote_path) {
  std::string body;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL,
                   (DiagnosisUploadOrigin() + "/received?remote_path=" + remote_path).c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION,
                   +[](char* data, size_t size, size_t count, void* out) {
                     static_cast<std::string*>(out)->append(data, size * count);
                     return size * count;
                   });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return status == 200 ? body : std::string();
}
