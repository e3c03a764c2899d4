#pragma once
// Unpacks every item of one archive file into one folder.
#include <windows.h>

#include <string>
#include <vector>

#include "archive/arc_archive_handler.h"

namespace arc {

class ArcInputArchive;

class ArcExtractor : public ArcArchiveOpener {
 public:
  // The library must outlive the extractor.
  ArcExtractor(const ArcLibrary& library, const ArchiveFormatSpec& format)
      : ArcArchiveOpener(library, format, L"") {}

  // Throws ArcException on any failure; what was written before it stays.
  void ExtractArchive(const std::wstring& archive_path, const std::wstring& output_folder) const;
  // The same from an archive file already open for reading (a file held
  // against writers, say): it is read through a duplicate of that handle,
  // never looked up by its path again.
  void ExtractArchive(HANDLE archive_file, const std::wstring& archive_path,
                      const std::wstring& output_folder) const;

 private:
  void ExtractToFolder(const ArcInputArchive& archive, const std::vector<uint32_t>& indices,
                       const std::wstring& archive_path, const std::wstring& output_folder) const;
};

}  // namespace arc
