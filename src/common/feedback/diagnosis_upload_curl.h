#pragma once
// The multipart post of a bundle over libcurl: the part "file" (file name
// "data") and the fields "cache-control:" and "content-type:".
#include <string>

#include "common/feedback/diagnosis_upload.h"

DiagnosisUploadResponse CurlMultipartUpload(const std::string& url, const std::wstring& file);
