/*
 * Builds the service URL for a bundle, hands URL and file to a replaceable transport and turns the
 * answer into true or false. The transport and both origins sit in one settings object behind one
 * mutex. Upload copies the transport under that lock and releases it before the call, so a slow
 * transfer does not block the setters.
 */
#include "common/feedback/diagnosis_upload.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/remote/http_request.h"
#include "platform/client_paths.h"
#include "platform/install_logger.h"

#ifndef QUORVEX_LOG_UPLOAD_ORIGIN
#define QUORVEX_LOG_UPLOAD_ORIGIN "https://log-upload.quorvex.com"
#endif
#ifndef QUORVEX_LOG_UPLOAD_TEST_ORIGIN
#define QUORVEX_LOG_UPLOAD_TEST_ORIGIN "https://log-upload-test.quorvex.com"
#endif

namespace {

DiagnosisUploadResponse RemoteUpload(const std::string& url, const std::wstring& file) {
  const HttpResponse response = CurlUploadFile(url, file);
  return {response.http_code, response.error_code};
}

struct UploadSettings {
  std::mutex mutex;
  DiagnosisUploadTransport transport = RemoteUpload;
  std::string production = QUORVEX_LOG_UPLOAD_ORIGIN;
  std::string test = QUORVEX_LOG_UPLOAD_TEST_ORIGIN;
};

// Built on first use, so it is ready even for a setter that runs during static initialisation.
UploadSettings& Settings() {
  static UploadSettings settings;
  return settings;
}

}  // namespace

void SetDiagnosisUploadTransport(DiagnosisUploadTransport transport) {
  std::lock_guard lock(Settings().mutex);
  // An empty function restores the built-in upload, so the stored transport can be called without
  // a test.
  Settings().transport = transport ? std::move(transport) : RemoteUpload;
}

void SetDiagnosisUploadOrigins(std::string production, std::string test) {
  std::lock_guard lock(Settings().mutex);
  Settings().production = std::move(production);
  Settings().test = std::move(test);
}

std::string DiagnosisUploadUrl(const std::string& remote_path) {
  std::string origin;
  {
    std::lock_guard lock(Settings().mutex);
    origin = Settings().production;
    // An empty test origin keeps production even in debug mode.
    if (!Settings().test.empty() && ClientPaths::Instance().IsApiDebugMode()) origin = Settings().test;
  }
  // The service takes the path as it is; its characters need no escaping.
  return origin + "/upload/callback_log?remote_path=" + remote_path;
}

bool Upload(const std::string& remote_path, const std::wstring& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return false;
  DiagnosisUploadTransport transport;
  {
    // The block must end before DiagnosisUploadUrl runs, which locks the same non-recursive mutex.
    std::lock_guard lock(Settings().mutex);
    transport = Settings().transport;
  }
  const DiagnosisUploadResponse response = transport(DiagnosisUploadUrl(remote_path), file);
  // Without a transport error, a status below 400 counts as accepted: 204 and 302 pass, 404 fails.
  if (response.http_code >= 400 || response.error_code != 0) {
    INSTALL_LOG("upload diagnosis fail, error code [{}], http code [{}]", response.error_code,
                response.http_code);
    return false;
  }
  return true;
}
