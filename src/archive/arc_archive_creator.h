#pragma once
// Writes archives through the library's output-archive object: the output
// stream, the compression settings and the update run.
#include <memory>
#include <string>
#include <vector>

#include "archive/arc_archive_handler.h"
#include "archive/arc_interfaces.h"
#include "archive/arc_prop_variant.h"
#include "platform/scoped_handle.h"

namespace arc {

class ArcInputArchive;
class COutFileStream;
class UpdateCallback;
class FileItem;

class ArcArchiveCreator : public ArcArchiveHandler {
 public:
  ArcArchiveCreator(const ArcLibrary& library, const ArchiveFormatSpec& format);
  ~ArcArchiveCreator() override = default;

  const ArchiveFormatSpec& Format() const override { return format_; }
  // Keeps the current header-encryption wish.
  void SetPassword(const std::wstring& password) override;
  void SetPasswordAndHeaderEncryption(const std::wstring& password, bool encrypt_headers);

  void SetCompressionLevel(uint32_t level) { compression_level_ = level; }
  void SetCompressionMethod(CompressionMethod method) { compression_method_ = method; }
  void SetDictionarySize(uint32_t size) { dictionary_size_ = size; }
  void SetSolid(bool solid) { solid_ = solid; }
  void SetUpdateMode(bool update) { update_mode_ = update; }
  void SetVolumeSize(uint64_t size) { volume_size_ = size; }

  // The names and values handed to the library's ISetProperties, in order.
  struct ArchiveProperties {
    std::vector<std::wstring> names;
    std::vector<ArcPropVariant> values;
  };
  ArchiveProperties BuildArchiveProperties() const;
  void SetArchiveProperties(IOutArchive* archive) const;

 protected:
  void CompressItems(const std::vector<FileItem>& items, const std::wstring& archive_path) const;

 private:
  struct OutTarget {
    platform::ComPtr<ISequentialOutStream> stream;
    COutFileStream* file = nullptr;  // the temporary file of an update, not owned
    std::unique_ptr<ArcInputArchive> existing;
    platform::ComPtr<IOutArchive> replacement;
  };

  void CompressOut(const std::wstring& archive_path, UpdateCallback* callback) const;
  platform::ComPtr<IOutArchive> CreateOutArchive() const;
  OutTarget OpenOutStream(const std::wstring& archive_path) const;
  void UpdateItems(IOutArchive* archive, ISequentialOutStream* stream,
                   UpdateCallback* callback) const;

  const ArchiveFormatSpec& format_;
  uint32_t compression_level_ = 5;
  CompressionMethod compression_method_;
  uint32_t dictionary_size_ = 0;
  bool header_encryption_ = false;
  bool solid_ = false;
  bool update_mode_ = false;
  uint64_t volume_size_ = 0;
};

class ArcCompressor : public ArcArchiveCreator {
 public:
  // The library must outlive the compressor.
  ArcCompressor(const ArcLibrary& library, const ArchiveFormatSpec& format)
      : ArcArchiveCreator(library, format) {}

  // Packs the files (folders in the list are left out) into a new archive;
  // throws ArcException.
  void CompressFileList(const std::vector<std::wstring>& paths,
                        const std::wstring& archive_path) const;
};

}  // namespace arc
