/*
 * Offers files on disk as reference-counted COM streams, one class for reading and one for
 * writing. Each owns a FileHandle, so the file closes at the latest when the stream is destroyed.
 * A stream starts without a file: Open, OpenFrom or Create must succeed before data can move.
 */
#pragma once
// The streams the library reads archives and source files through, and
// writes archives and extracted files through. They never throw.
#include "archive/arc_interfaces.h"
#include "archive/file_handle.h"

namespace arc {

// The result of a failed file call: E_FAIL without a last error.
HRESULT StreamErrorResult();

class CInFileStream : public IInStream,
                      public IStreamGetSize,
                      public IStreamGetProps,
                      public IStreamGetProps2,
                      public CMyUnknownImp {
 public:
  // The false denies write sharing, so others may read the file but not write to it while it is
  // open here.
  bool Open(const wchar_t* name) { return file_.OpenForRead(name, false); }
  // The stream closes only its duplicate; the handle passed in still belongs to the caller.
  bool OpenFrom(HANDLE open_file) { return file_.ReopenForRead(open_file); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ARC_UNKNOWN_REFCOUNT
  HRESULT STDMETHODCALLTYPE Read(void* data, UInt32 size, UInt32* processed) override;
  HRESULT STDMETHODCALLTYPE Seek(Int64 offset, UInt32 origin, UInt64* new_position) override;
  HRESULT STDMETHODCALLTYPE GetSize(UInt64* size) override;
  HRESULT STDMETHODCALLTYPE GetProps(UInt64* size, FILETIME* creation, FILETIME* access,
                                     FILETIME* write, UInt32* attributes) override;
  HRESULT STDMETHODCALLTYPE GetProps2(StreamFileProps* props) override;

 private:
  FileHandle file_;
};

class COutFileStream : public IOutStream, public CMyUnknownImp {
 public:
  bool Create(const wchar_t* name, bool create_always, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
  HRESULT Close();
  // Needs the open handle, so it has to come before Close.
  bool SetModificationTime(const FILETIME& time) { return file_.SetModificationTime(time); }
  // The total passed through Write, which is not necessarily the file's length.
  UInt64 BytesWritten() const { return written_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ARC_UNKNOWN_REFCOUNT
  HRESULT STDMETHODCALLTYPE Write(const void* data, UInt32 size, UInt32* processed) override;
  HRESULT STDMETHODCALLTYPE Seek(Int64 offset, UInt32 origin, UInt64* new_position) override;
  HRESULT STDMETHODCALLTYPE SetSize(UInt64 size) override;

 private:
  FileHandle file_;
  UInt64 written_ = 0;
};

}  // namespace arc
