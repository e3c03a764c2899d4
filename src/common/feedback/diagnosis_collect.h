#pragma once
// Gathers what support needs into one flat staging folder: the machine report
// "diagnosis.log", the event logs and the client's log files, each copy
// named by a bracketed source tag followed by its own file name.
#include <cstdint>
#include <string>
#include <string_view>

// Folder names are compared as narrow (ANSI) text.
bool IsVersionFolderName(const std::string& name);
// Whether a file met inside a source folder is a log worth copying.
bool IsLogFileName(const std::string& name);

void BuildDiagnosisLog(const std::wstring& folder);
void ExportEventLogs(const std::wstring& folder);
void CollectLogs(const std::string& tag, const std::wstring& source, const std::wstring& folder);
void CopyLogFile(const std::wstring& folder, const std::string& tag, const std::wstring& file);
void CollectProductLogs(const std::wstring& root, const std::wstring& folder);
void CollectSetupLogs(const std::wstring& folder);
void CollectTempLogs(const std::wstring& folder);

// Every collector above, in the order the bundle lists its sources.
void CollectDiagnosisMaterial(const std::wstring& folder);

// Processor use of the whole machine since the previous call (since boot on
// the first), in percent; -1 when the times cannot be read.
int32_t SystemCpuUsage();
// The same computation over given times, updating the kept sample.
int32_t SystemCpuUsageFrom(uint64_t idle, uint64_t kernel, uint64_t user, uint64_t& previous_idle,
                           uint64_t& previous_total);

// The cloud-game SDK's log folder under the user temp folder.
std::wstring CloudSdkLogFolderName();
