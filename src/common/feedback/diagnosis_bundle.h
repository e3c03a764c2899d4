#pragma once
// Packing the staging folder into one 7z archive.
#include <cstdint>
#include <string>
#include <vector>

// Extra files must be smaller than this (50 MiB).
inline constexpr uint64_t kMaxExtraFileBytes = 52'428'800;

// The staging folder beside an archive: "<parent>\QuorvexDiagnosis".
std::wstring StagingFolderFor(const std::wstring& archive_path);

// Collects into the staging folder, adds the extra files and packs the
// folder's files into the archive; true when the archive was written.
bool BuildDiagnosisBundle(const std::wstring& archive_path, const std::vector<std::wstring>& extra);

// The extra files that go into the staging folder.
bool IsAcceptedExtraFile(const std::wstring& path);
