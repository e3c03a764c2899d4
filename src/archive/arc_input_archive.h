#pragma once
// One archive opened through the library for reading.
#include <windows.h>

#include <string>
#include <vector>

#include "archive/arc_archive_handler.h"
#include "archive/arc_interfaces.h"
#include "archive/arc_prop_variant.h"

namespace arc {

class ExtractCallback;

class ArcInputArchive {
 public:
  // Opens the file with the handler's format; throws "Cannot open archive
  // file '<path>'" or "Cannot open archive '<path>'" (110).
  ArcInputArchive(const ArcArchiveHandler& handler, const std::wstring& path);
  // Reads the archive through a duplicate of `open_file` (the path is not
  // looked up again; `open_file` must not be read meanwhile); `path` names
  // it in messages.
  ArcInputArchive(const ArcArchiveHandler& handler, const std::wstring& path, HANDLE open_file);
  virtual ~ArcInputArchive();
  ArcInputArchive(const ArcInputArchive&) = delete;
  ArcInputArchive& operator=(const ArcInputArchive&) = delete;

  uint32_t ItemsCount() const;
  ArcPropVariant GetItemProperty(uint32_t index, PROPID id) const;
  bool IsItemFolder(uint32_t index) const;
  // Every item when the list is empty; throws with the callback's message.
  void Extract(const std::vector<uint32_t>& indices, ExtractCallback* callback) const;
  HRESULT Close() const;
  HRESULT QueryOutArchive(IOutArchive** out) const;

 private:
  void OpenArchiveStream(const ArcArchiveHandler& handler, const std::wstring& path,
                         IInStream* stream);

  IInArchive* archive_ = nullptr;
  const ArchiveFormatSpec& format_;
};

}  // namespace arc
