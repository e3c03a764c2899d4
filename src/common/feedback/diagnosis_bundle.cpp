#include "common/feedback/diagnosis_bundle.h"

#include <filesystem>
#include <system_error>

#include "archive/arc_archive_creator.h"
#include "archive/arc_exception.h"
#include "archive/arc_library.h"
#include "archive/archive_format.h"
#include "common/feedback/diagnosis_collect.h"
#include "platform/client_paths.h"
#include "platform/file_tree.h"
#include "platform/protected_files.h"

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
  for (const platform::TreeEntry& entry : platform::ListFolder(staging.wstring())) {
    if (!entry.folder) files.push_back(entry.path);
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
  // Both lie in the user's temporary folder: what is in the way goes, a link
  // there as the link.
  platform::RemoveTree(archive_path);
  const fs::path staging(StagingFolderFor(archive_path));
  platform::RemoveTree(staging.wstring());
  std::error_code ec;
  fs::create_directories(staging, ec);
  bool packed = false;
  {
    // The copies go into this folder, and are packed from it: held so it
    // cannot be swapped for a link meanwhile, refused when it is one.
    const platform::ScopedHandle held = platform::HoldFolder(staging.wstring());
    if (!held || platform::IsReparsePoint(staging.wstring())) return false;
    CollectDiagnosisMaterial(staging.wstring());
    for (const std::wstring& file : extra) {
      if (!IsAcceptedExtraFile(file)) continue;
      platform::CopyFileNoFollow(file, (staging / fs::path(file).filename()).wstring());
    }
    packed = Compress(staging, archive_path);
  }
  platform::RemoveTree(staging.wstring());
  return packed;
}
