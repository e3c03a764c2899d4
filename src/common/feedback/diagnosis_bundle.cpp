#include "common/feedback/diagnosis_bundle.h"

#include <filesystem>
#include <system_error>

#include "archive/arc_archive_creator.h"
#include "archive/arc_exception.h"
#include "archive/arc_library.h"
#include "archive/archive_format.h"
#include "common/feedback/diagnosis_collect.h"
#include "platform/client_paths.h"

namespace fs = std::filesystem;

namespace {

std::wstring ArchiveLibraryPath() {
  const fs::path in_client =
      fs::path(ClientPaths::Instance().GetComponentVersionDir(ComponentKind::kApplication)) /
      L"7za.dll";
  std::error_code ec;
  if (fs::exists(in_client, ec)) return in_client.wstring();
  return (fs::path(ClientPaths::GetTempDir(TempDirKind::kInstallResources)) / L"7za.dll").wstring();
}

bool Compress(const fs::path& staging, const std::wstring& archive_path) {
  std::vector<std::wstring> files;
  std::error_code ec;
  for (fs::directory_iterator it(staging, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code kind_ec;
    if (it->is_regular_file(kind_ec)) files.push_back(it->path().wstring());
  }
  try {
    arc::ArcLibrary library(ArchiveLibraryPath());
    arc::ArcCompressor compressor(library, arc::kFormat7z);
    compressor.CompressFileList(files, archive_path);
    return true;
  } catch (const arc::ArcException&) {
    return false;
  }
}

}  // namespace

std::wstring StagingFolderFor(const std::wstring& archive_path) {
  return (fs::path(archive_path).parent_path() / L"QuorvexDiagnosis").wstring();
}

bool IsAcceptedExtraFile(const std::wstring& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const uintmax_t size = fs::file_size(path, ec);
  return !ec && size < kMaxExtraFileBytes;
}

bool BuildDiagnosisBundle(const std::wstring& archive_path, const std::vector<std::wstring>& extra) {
  std::error_code ec;
  if (fs::exists(archive_path, ec)) fs::remove_all(archive_path, ec);

  const fs::path staging(StagingFolderFor(archive_path));
  ec.clear();
  if (fs::exists(staging, ec)) fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);

  CollectDiagnosisMaterial(staging.wstring());
  for (const std::wstring& file : extra) {
    if (!IsAcceptedExtraFile(file)) continue;
    fs::copy(file, staging / fs::path(file).filename(), fs::copy_options::skip_existing, ec);
  }

  const bool packed = Compress(staging, archive_path);
  ec.clear();
  if (fs::exists(staging, ec)) fs::remove_all(staging, ec);
  return packed;
}
