#pragma once
// What the library calls while it opens an archive: the archive file's own
// properties, further volumes beside it, and the password.
#include <string>

#include "archive/callback.h"
#include "archive/file_item.h"

namespace arc {

class OpenCallback : public IArchiveOpenCallback,
                     public IArchiveOpenVolumeCallback,
                     public IArchiveOpenSetSubArchiveName,
                     public ICryptoGetTextPassword,
                     public Callback {
 public:
  // Throws "Invalid path '<path>'!" when the archive file cannot be found.
  OpenCallback(const ArcArchiveHandler& handler, const std::wstring& archive_path);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ARC_UNKNOWN_REFCOUNT

  HRESULT STDMETHODCALLTYPE SetTotal(const UInt64* files, const UInt64* bytes) override;
  HRESULT STDMETHODCALLTYPE SetCompleted(const UInt64* files, const UInt64* bytes) override;
  HRESULT STDMETHODCALLTYPE GetProperty(PROPID id, PROPVARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetStream(const wchar_t* name, IInStream** stream) override;
  HRESULT STDMETHODCALLTYPE SetSubArchiveName(const wchar_t* name) override;
  HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;

 private:
  bool sub_archive_mode_ = false;
  std::wstring sub_archive_name_;
  FileItem archive_item_;
};

}  // namespace arc
