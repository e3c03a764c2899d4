/*
 * Opens an archive file as a library object and answers questions about its items. Both
 * constructors prepare a stream and share OpenArchiveStream; after that each call goes straight to
 * the library, and its failures become ArcException, except in Close and QueryOutArchive, which
 * return the raw result.
 */
#include "archive/arc_input_archive.h"

#include <fmt/xchar.h>

#include "archive/arc_exception.h"
#include "archive/extract_callback.h"
#include "archive/file_streams.h"
#include "archive/open_callback.h"
#include "platform/scoped_handle.h"

namespace arc {

namespace {

constexpr HRESULT kOpenFailed = ERROR_OPEN_FAILED;  // the bare error number, by design

}  // namespace

ArcInputArchive::ArcInputArchive(const ArcArchiveHandler& handler, const std::wstring& path)
    : format_(handler.Format()) {
  auto* stream = new CInFileStream;
  platform::ComPtr<IInStream> hold(stream);
  // Takes the reference that hold gives back, so it must come before anything that can throw.
  stream->AddRef();
  if (!stream->Open(path.c_str()))
    throw ArcException(L"Cannot open archive file '" + path + L"'", kOpenFailed);
  OpenArchiveStream(handler, path, stream);
}

ArcInputArchive::ArcInputArchive(const ArcArchiveHandler& handler, const std::wstring& path,
                                 HANDLE open_file)
    : format_(handler.Format()) {
  auto* stream = new CInFileStream;
  platform::ComPtr<IInStream> hold(stream);
  stream->AddRef();
  if (!stream->OpenFrom(open_file))
    throw ArcException(L"Cannot open archive file '" + path + L"'", kOpenFailed);
  OpenArchiveStream(handler, path, stream);
}

// Drops the one reference taken over in OpenArchiveStream.
ArcInputArchive::~ArcInputArchive() {
  if (archive_) archive_->Release();
}

void ArcInputArchive::OpenArchiveStream(const ArcArchiveHandler& handler, const std::wstring& path,
                                        IInStream* stream) {
  // Kept in a local pointer until the open has succeeded. A constructor that throws gets no
  // destructor call, so storing the object in archive_ earlier would leak it.
  platform::ComPtr<IInArchive> archive(
      CreateInArchiveObject(handler.Library(), handler.Format().Guid()));
  auto* callback = new OpenCallback(handler, path);
  platform::ComPtr<IArchiveOpenCallback> hold(callback);
  callback->AddRef();
  // Each result but S_OK counts as failure, including S_FALSE, which the library returns when the
  // file is not of this format. Its code is replaced by the bare 110.
  if (archive->Open(stream, nullptr, callback) != S_OK)
    throw ArcException(L"Cannot open archive '" + path + L"'", kOpenFailed);
  // Ownership moves to archive_ here.
  archive_ = archive.Detach();
}

uint32_t ArcInputArchive::ItemsCount() const {
  UInt32 count = 0;
  const HRESULT result = archive_->GetNumberOfItems(&count);
  if (result != S_OK)
    throw ArcException("Could not retrieve the number of items in the archive", result);
  return count;
}

ArcPropVariant ArcInputArchive::GetItemProperty(uint32_t index, PROPID id) const {
  ArcPropVariant value;
  const HRESULT result = archive_->GetProperty(index, id, &value);
  if (result != S_OK)
    throw ArcException(fmt::format("Could not retrieve property for item at index {}", index),
                       result);
  return value;
}

bool ArcInputArchive::IsItemFolder(uint32_t index) const {
  const ArcPropVariant value = GetItemProperty(index, kpidIsDir);
  // Formats that do not report the property leave it empty, and the item then counts as a file.
  return value.IsEmpty() ? false : value.GetBool();
}

void ArcInputArchive::Extract(const std::vector<uint32_t>& indices,
                              ExtractCallback* callback) const {
  // A null list with the count 0xFFFFFFFF is the library's way to ask for all items. A count of 0
  // would extract nothing.
  const UInt32* list = indices.empty() ? nullptr : indices.data();
  const auto count = indices.empty() ? 0xFFFFFFFFu : static_cast<UInt32>(indices.size());
  const HRESULT result =
      archive_->Extract(list, count, 0, static_cast<IArchiveExtractCallback*>(callback));
  // The message comes from the callback, so it must still be alive at this point.
  if (result != S_OK) throw ArcException(callback->ErrorMessage(), result);
}

// Closes the archive but keeps the object, which is released in the destructor.
HRESULT ArcInputArchive::Close() const { return archive_->Close(); }

// On success the caller receives a reference of its own and must release it.
HRESULT ArcInputArchive::QueryOutArchive(IOutArchive** out) const {
  return archive_->QueryInterface(kIID_IOutArchive, reinterpret_cast<void**>(out));
}

}  // namespace arc
