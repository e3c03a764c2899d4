#pragma once
// The user's ways to reach support: the error-code text, the clipboard text
// with the diagnosis path, the pre-filled feedback page and opening links.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// "code-<exit>-d0-<d0>-d1-<d1>-d2-<d2>-d3-<d3>".
std::string FormatErrorCodeText(int32_t exit_code, const std::array<int32_t, 4>& details);
std::string ErrorCodeText();

// "Diagnosis Path: <path>\nChannel Id: <id>\n<error code text>".
std::string DiagnosisClipboardText(const std::string& remote_path, uint32_t channel_id,
                                   const std::string& error_code_text);
// Puts the text on the clipboard as CF_TEXT; failures stay inside.
void CopyDiagnosisTextToClipboard(const std::string& remote_path, const std::string& error_code_text);

// What the feedback page is told about the machine.
struct FeedbackMachineInfo {
  std::string cpu_brand;
  std::vector<std::string> adapters;  // display adapter descriptions, any order
  uint64_t memory_bytes = 0;
  std::string main_version;       // of the client
  std::string component_version;  // of the application component
  std::string os_version;         // "major.minor.build"
};
FeedbackMachineInfo ReadFeedbackMachineInfo();

std::string BuildFeedbackPageUrl(const std::string& device_id, const std::string& tag,
                                 const std::string& info, const std::string& extra,
                                 const std::string& installer_version,
                                 const FeedbackMachineInfo& machine);
std::string BuildFeedbackPageUrl(const std::string& device_id, const std::string& tag,
                                 const std::string& info, const std::string& extra,
                                 const std::string& installer_version);

// Opens a link in the user's browser; tests record the link instead.
using FeedbackLinkOpener = std::function<void(const std::wstring& link)>;
void SetFeedbackLinkOpener(FeedbackLinkOpener opener);

void OpenFeedbackLink(const std::string& link, bool with_diagnosis);
void OpenFeedbackPage(bool with_diagnosis);
