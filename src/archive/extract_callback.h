/*
 * Splits the extraction callback into two layers. The base class holds the archive together with
 * the interface, progress and password calls, and the derived class adds the calls that take an
 * archive path and an output folder and deal with one item's output. The derived class keeps the
 * item's paths, time and attributes in plain members, so it has room for a single item at a time.
 */
#pragma once
// What the library calls while it extracts: where each item goes, the file
// stream it writes into, and the item's result.
#include <atomic>
#include <string>

#include "archive/callback.h"
#include "archive/compact_wstring.h"
#include "archive/file_streams.h"

namespace arc {

class ArcInputArchive;

class ExtractCallback : public Callback,
                        public IArchiveExtractCallback,
                        public ICompressProgressInfo,
                        public ICryptoGetTextPassword {
 public:
  ExtractCallback(const ArcArchiveHandler& handler, const ArcInputArchive& archive)
      : Callback(handler), archive_(archive) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ARC_UNKNOWN_REFCOUNT

  HRESULT STDMETHODCALLTYPE SetTotal(UInt64 total) override;
  HRESULT STDMETHODCALLTYPE SetCompleted(const UInt64* done) override;
  HRESULT STDMETHODCALLTYPE PrepareOperation(Int32 ask_mode) override;
  HRESULT STDMETHODCALLTYPE SetRatioInfo(const UInt64* in_size, const UInt64* out_size) override;
  HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;

 protected:
  // Held by reference: the archive must outlive this object, which is reference counted and lives
  // on while someone still holds it.
  const ArcInputArchive& archive_;
  std::atomic<bool> extract_mode_{true};
  // Atomic, so that an increment is not lost when calls overlap on several threads.
  std::atomic<uint64_t> error_count_{0};
};

class FileExtractCallback : public ExtractCallback {
 public:
  FileExtractCallback(const ArcArchiveHandler& handler, const ArcInputArchive& archive,
                      const std::wstring& archive_path, const std::wstring& output_folder);
  ~FileExtractCallback() override;

  HRESULT STDMETHODCALLTYPE GetStream(UInt32 index, ISequentialOutStream** stream,
                                      Int32 ask_mode) override;
  HRESULT STDMETHODCALLTYPE SetOperationResult(Int32 result) override;

 private:
  HRESULT GetStreamImpl(UInt32 index, ISequentialOutStream** stream, Int32 ask_mode);
  HRESULT SetOperationResultImpl(Int32 result);
  void ReleaseOutputFile();

  std::wstring archive_path_;
  std::wstring output_folder_;
  std::wstring item_path_;
  CompactWString output_path_;
  FILETIME modification_time_{};
  DWORD attributes_ = 0;
  bool is_directory_ = false;
  bool attributes_defined_ = false;
  bool time_defined_ = false;
  bool attributes_pending_ = false;  // set after the file is closed
  // A raw pointer: its own destruction releases nothing, so a reference kept here has to be given
  // back explicitly.
  COutFileStream* output_file_ = nullptr;
};

}  // namespace arc
