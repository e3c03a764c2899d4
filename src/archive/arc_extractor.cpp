/*
 * Opens an archive with this object as the source of format, password and callbacks, then lets the
 * library write the items through an extract callback.
 */
#include "archive/arc_extractor.h"

#include "archive/arc_input_archive.h"
#include "archive/extract_callback.h"
#include "platform/scoped_handle.h"

namespace arc {

void ArcExtractor::ExtractArchive(const std::wstring& archive_path,
                                  const std::wstring& output_folder) const {
  // A local object, so the archive is released on return and also when the extraction throws.
  const ArcInputArchive archive(*this, archive_path);
  // The empty index list selects every item.
  ExtractToFolder(archive, {}, archive_path, output_folder);
}

void ArcExtractor::ExtractArchive(HANDLE archive_file, const std::wstring& archive_path,
                                  const std::wstring& output_folder) const {
  const ArcInputArchive archive(*this, archive_path, archive_file);
  ExtractToFolder(archive, {}, archive_path, output_folder);
}

void ArcExtractor::ExtractToFolder(const ArcInputArchive& archive,
                                   const std::vector<uint32_t>& indices,
                                   const std::wstring& archive_path,
                                   const std::wstring& output_folder) const {
  // The callback is given the archive and both paths; hold keeps it alive until Extract has
  // returned, error message included.
  auto* callback = new FileExtractCallback(*this, archive, archive_path, output_folder);
  callback->AddRef();
  platform::ComPtr<IArchiveExtractCallback> hold(callback);
  archive.Extract(indices, callback);
}

}  // namespace arc
