/*
 * Adapts FileHandle to the stream interfaces of the library. Calls go straight to the handle, and
 * most failures are turned from the Windows last error into an HRESULT by StreamErrorResult. Both
 * streams share one seek helper and one way of answering QueryInterface. The output stream also
 * keeps a running count of the bytes it has written.
 */
#include "archive/file_streams.h"

#include "archive/arc_exception.h"

namespace arc {

namespace {

// Origins are passed to Windows unchanged, so larger values are rejected first.
constexpr UInt32 kMaxOrigin = 2;  // FILE_BEGIN, FILE_CURRENT, FILE_END

// Several interfaces answer through one object; the cast picks the part.
template <typename Part, typename Object>
HRESULT Answer(Object* object, void** out) {
  *out = static_cast<Part*>(object);
  // The pointer handed out carries its own reference, which the caller must release.
  object->AddRef();
  return S_OK;
}

// The seek of both file streams.
HRESULT SeekFile(FileHandle& file, Int64 offset, UInt32 origin, UInt64* new_position) {
  if (origin > kMaxOrigin) return STG_E_INVALIDFUNCTION;
  uint64_t position = 0;
  const bool ok = file.Seek(offset, origin, position);
  // Stored on failure as well, in which case it is 0.
  if (new_position) *new_position = position;
  return ok ? S_OK : StreamErrorResult();
}

}  // namespace

HRESULT StreamErrorResult() {
  // Must run directly after the failed call, before another Windows call replaces the error.
  const DWORD error = ::GetLastError();
  if (error == 0) return E_FAIL;
  // A negative value already has the form of an HRESULT and is passed through.
  if (static_cast<LONG>(error) < 0) return static_cast<HRESULT>(error);
  // Packs a Win32 code into an HRESULT: access denied, 5, becomes 0x80070005.
  return static_cast<HRESULT>((error & 0xFFFF) | 0x80070000u);
}

HRESULT CInFileStream::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown is reached through several bases, so one is chosen. COM requires the same pointer
  // each time it is asked for.
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, kIID_IInStream))
    return Answer<IInStream>(this, out);
  if (SameGuid(iid, kIID_IStreamGetSize)) return Answer<IStreamGetSize>(this, out);
  if (SameGuid(iid, kIID_IStreamGetProps)) return Answer<IStreamGetProps>(this, out);
  if (SameGuid(iid, kIID_IStreamGetProps2)) return Answer<IStreamGetProps2>(this, out);
  return E_NOINTERFACE;
}

HRESULT CInFileStream::Read(void* data, UInt32 size, UInt32* processed) {
  uint32_t read = 0;
  // One call delivers at most 4 MiB, so a request for 10 MiB comes back short without being an
  // error. The caller has to go by processed and ask again.
  const bool ok = file_.Read(data, size, read);
  if (processed) *processed = read;
  return ok ? S_OK : StreamErrorResult();
}

HRESULT CInFileStream::Seek(Int64 offset, UInt32 origin, UInt64* new_position) {
  return SeekFile(file_, offset, origin, new_position);
}

HRESULT CInFileStream::GetSize(UInt64* size) {
  uint64_t length = 0;
  if (!file_.GetLength(length)) return StreamErrorResult();
  if (size) *size = length;
  return S_OK;
}

HRESULT CInFileStream::GetProps(UInt64* size, FILETIME* creation, FILETIME* access,
                                FILETIME* write, UInt32* attributes) {
  BY_HANDLE_FILE_INFORMATION info;
  // One query supplies all the values, and null outputs are skipped.
  if (!::GetFileInformationByHandle(file_.Get(), &info)) return StreamErrorResult();
  if (size) *size = (static_cast<UInt64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (creation) *creation = info.ftCreationTime;
  if (access) *access = info.ftLastAccessTime;
  if (write) *write = info.ftLastWriteTime;
  if (attributes) *attributes = info.dwFileAttributes;
  return S_OK;
}

HRESULT CInFileStream::GetProps2(StreamFileProps* props) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file_.Get(), &info)) return StreamErrorResult();
  if (!props) return S_OK;
  props->size = (static_cast<UInt64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  props->volume_id = info.dwVolumeSerialNumber;
  props->file_id_low = (static_cast<UInt64>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  // This query gives a 64-bit file index, which fits in the low half.
  props->file_id_high = 0;
  props->num_links = 1;
  props->attributes = info.dwFileAttributes;
  props->creation = info.ftCreationTime;
  props->access = info.ftLastAccessTime;
  props->write = info.ftLastWriteTime;
  return S_OK;
}

bool COutFileStream::Create(const wchar_t* name, bool create_always, DWORD attributes) {
  // Reset before the attempt, so a failed creation also leaves the count at 0.
  written_ = 0;
  return file_.CreateForWrite(name, create_always, attributes);
}

// Reports a failed close, which the handle's destructor would ignore. Closing twice succeeds.
HRESULT COutFileStream::Close() { return file_.Close() ? S_OK : StreamErrorResult(); }

HRESULT COutFileStream::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, kIID_IOutStream))
    return Answer<IOutStream>(this, out);
  return E_NOINTERFACE;
}

HRESULT COutFileStream::Write(const void* data, UInt32 size, UInt32* processed) {
  uint32_t written = 0;
  const bool ok = file_.WriteFull(data, size, written);
  // Adds up what was written, even when the call fails part way. Overwriting counts again: 100
  // bytes, a seek to 0 and 20 more give 120.
  written_ += written;
  if (processed) *processed = written;
  return ok ? S_OK : StreamErrorResult();
}

HRESULT COutFileStream::Seek(Int64 offset, UInt32 origin, UInt64* new_position) {
  return SeekFile(file_, offset, origin, new_position);
}

// SetLength moves the file position to the new end, so the old position is saved and restored. At
// position 10, setting the size to 100 leaves the next write at 10. Failures give plain E_FAIL,
// not the Windows code.
HRESULT COutFileStream::SetSize(UInt64 size) {
  uint64_t position = 0;
  if (!file_.Seek(0, FILE_CURRENT, position)) return E_FAIL;
  if (!file_.SetLength(size)) return E_FAIL;
  uint64_t back = 0;
  if (!file_.Seek(static_cast<int64_t>(position), FILE_BEGIN, back)) return E_FAIL;
  return S_OK;
}

}  // namespace arc
