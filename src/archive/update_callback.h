#pragma once
// What the library calls while it writes an archive: which items are new,
// their properties and their data streams.
#include <mutex>
#include <string>
#include <vector>

#include "archive/callback.h"
#include "archive/file_item.h"

namespace arc {

class ArcInputArchive;

class UpdateCallback : public Callback,
                       public IArchiveUpdateCallback2,
                       public ICompressProgressInfo,
                       public ICryptoGetTextPassword2 {
 public:
  explicit UpdateCallback(const ArcArchiveHandler& handler) : Callback(handler) {}

  // Items of an archive that is being updated come first and are kept.
  void SetOldArchive(const ArcInputArchive* archive);
  virtual uint32_t ItemsCount() const = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ARC_UNKNOWN_REFCOUNT

  HRESULT STDMETHODCALLTYPE SetTotal(UInt64 total) override;
  HRESULT STDMETHODCALLTYPE SetCompleted(const UInt64* done) override;
  HRESULT STDMETHODCALLTYPE GetUpdateItemInfo(UInt32 index, Int32* new_data, Int32* new_props,
                                              UInt32* index_in_archive) override;
  HRESULT STDMETHODCALLTYPE SetOperationResult(Int32 result) override;
  HRESULT STDMETHODCALLTYPE SetRatioInfo(const UInt64* in_size, const UInt64* out_size) override;
  HRESULT STDMETHODCALLTYPE CryptoGetTextPassword2(Int32* defined, BSTR* password) override;

 protected:
  const ArcInputArchive* old_archive_ = nullptr;
  uint32_t old_items_count_ = 0;
};

struct FailedFile {
  std::wstring path;
  HRESULT code;
};

class FileUpdateCallback : public UpdateCallback {
 public:
  FileUpdateCallback(const ArcArchiveHandler& handler, const std::vector<FileItem>& items)
      : UpdateCallback(handler), items_(items) {}

  uint32_t ItemsCount() const override;
  // With failed files: "Error for files: " and one line per file.
  std::wstring ErrorMessage() const override;
  std::vector<FailedFile> FailedFiles() const;

  HRESULT STDMETHODCALLTYPE GetProperty(UInt32 index, PROPID id, PROPVARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetStream(UInt32 index, ISequentialInStream** stream) override;
  HRESULT STDMETHODCALLTYPE GetVolumeSize(UInt32 index, UInt64* size) override;
  HRESULT STDMETHODCALLTYPE GetVolumeStream(UInt32 index, ISequentialOutStream** stream) override;

 private:
  const std::vector<FileItem>& items_;
  mutable std::mutex failed_mutex_;
  std::vector<FailedFile> failed_files_;
};

}  // namespace arc
