#include "common/feedback/diagnosis_bundle.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "archive/arc_archive_creator.h"
#include "archive/arc_exception.h"
#include "archive/arc_library.h"
#include "archive/archive_format.h"
#include "common/feedback/diagnosis_collect.h"
#include "platform/client_paths.h"
#include "platform/file_tree.h"
#include "platform/final_path.h"
#include "platform/protected_files.h"
#include "platform/windows_helpers.h"
#include "platform/work_folder.h"

namespace fs = std::filesystem;

namespace {

struct HeldLibrary {
  platform::ScopedHandle hold;  // against writers while it is loaded
  std::wstring path;            // the way to exactly the file held
};

// The installed client's copy of the 7-Zip library, else the installer's
// own. An elevated installer writes its own into its working folder and
// never takes one from the user's temporary folder, where anybody's program
// could have put it; without elevation it is read where such an installer
// writes it.
std::optional<HeldLibrary> ArchiveLibrary() {
  std::vector<std::wstring> places = {
      (fs::path(ClientPaths::Instance().GetComponentVersionDir(ComponentKind::kApplication)) /
       L"7za.dll")
          .wstring()};
  if (!IsProcessElevated()) {
    places.push_back(
        (fs::path(ClientPaths::GetTempDir(TempDirKind::kInstallResources)) / L"7za.dll").wstring());
  } else if (const std::wstring own = platform::ExistingWorkFolder(); !own.empty()) {
    places.push_back((fs::path(own) / L"7za.dll").wstring());
  }
  for (const std::wstring& place : places) {
    if (::GetFileAttributesW(place.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    HeldLibrary library{platform::OpenFileDenyingWriters(place), {}};
    if (!library.hold) return std::nullopt;
    library.path = platform::FinalPathOf(library.hold.Get());
    if (library.path.empty()) return std::nullopt;
    return library;
  }
  return std::nullopt;
}

bool Compress(const fs::path& staging, const std::wstring& archive_path) {
  std::vector<std::wstring> files;
  for (const platform::TreeEntry& entry : platform::ListFolder(staging.wstring())) {
    if (!entry.folder) files.push_back(entry.path);
  }
  const std::optional<HeldLibrary> held = ArchiveLibrary();
  if (!held) return false;
  try {
    arc::ArcLibrary library(held->path);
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
