/*
 * Feeds an archive writer with items numbered in one row: those of the old archive first, then the
 * new files from items_. UpdateCallback decides by index which items are kept and passes on
 * progress and the password; FileUpdateCallback supplies properties and data for the new ones.
 * Files that cannot be opened are collected under failed_mutex_ and skipped, and ErrorMessage
 * lists them afterwards. SetOldArchive has to run before the writer asks for items, because the
 * indices depend on its count.
 */
#include "archive/update_callback.h"

#include <fmt/xchar.h>

#include "archive/arc_input_archive.h"
#include "archive/arc_prop_variant.h"
#include "archive/file_streams.h"

namespace arc {

void UpdateCallback::SetOldArchive(const ArcInputArchive* archive) {
  // Only the pointer is kept, so the archive must outlive the calls that read item properties. A
  // null archive sets the count to 0, which makes all items new.
  old_archive_ = archive;
  old_items_count_ = archive ? archive->ItemsCount() : 0;
}

HRESULT UpdateCallback::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown is given through one fixed base, since COM compares object identity by that pointer.
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, kIID_IArchiveUpdateCallback2))
    *out = static_cast<IArchiveUpdateCallback2*>(this);
  else if (SameGuid(iid, kIID_ICompressProgressInfo))
    *out = static_cast<ICompressProgressInfo*>(this);
  else if (SameGuid(iid, kIID_ICryptoGetTextPassword2))
    *out = static_cast<ICryptoGetTextPassword2*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT UpdateCallback::SetTotal(UInt64 total) {
  try {
    return ReportTotal(total);
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT UpdateCallback::SetCompleted(const UInt64* done) {
  try {
    return ReportCompleted(done);
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT UpdateCallback::SetRatioInfo(const UInt64* in_size, const UInt64* out_size) {
  try {
    return ReportRatio(in_size, out_size);
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT UpdateCallback::GetUpdateItemInfo(UInt32 index, Int32* new_data, Int32* new_props,
                                          UInt32* index_in_archive) {
  // With 3 old items, index 2 is kept as old item 2 with neither new data nor new properties,
  // while index 3 is the first new file and gets 0xFFFFFFFF in place of an old index.
  const bool existing = index < old_items_count_;
  if (new_data) *new_data = existing ? 0 : 1;
  if (new_props) *new_props = existing ? 0 : 1;
  if (index_in_archive) *index_in_archive = existing ? index : 0xFFFFFFFFu;
  return S_OK;
}

HRESULT UpdateCallback::SetOperationResult(Int32) { return S_OK; }

HRESULT UpdateCallback::CryptoGetTextPassword2(Int32* defined, BSTR* password) {
  try {
    const std::wstring text = Handler().Password();
    // No password is not an error when writing: defined becomes 0 and an empty string is handed
    // over.
    if (defined) *defined = text.empty() ? 0 : 1;
    return AllocSystemString(text, password);
  } catch (...) {
    return ResultOfCurrentException();
  }
}

uint32_t FileUpdateCallback::ItemsCount() const {
  // items_ is a reference to the caller's vector, which must stay alive and unchanged while the
  // archive is written.
  return old_items_count_ + static_cast<uint32_t>(items_.size());
}

std::vector<FailedFile> FileUpdateCallback::FailedFiles() const {
  std::lock_guard lock(failed_mutex_);
  return failed_files_;
}

std::wstring FileUpdateCallback::ErrorMessage() const {
  // Works on a copy, so the lock is not held while the text is built. The base class's message is
  // used only when no file failed.
  const std::vector<FailedFile> failed = FailedFiles();
  if (failed.empty()) return Callback::ErrorMessage();
  std::wstring text = L"Error for files: \n";
  // The code is printed as a signed number: 0x80070005 appears as -2147024891.
  for (const FailedFile& file : failed)
    text += fmt::format(L"{} (error code: {})\n", file.path, static_cast<int32_t>(file.code));
  return text;
}

HRESULT FileUpdateCallback::GetProperty(UInt32 index, PROPID id, PROPVARIANT* value) {
  try {
    if (!value) return E_POINTER;
    ArcPropVariant result;
    // Answered before the index is looked at, so neither old nor new items are ever marked as
    // anti-items.
    if (id == kpidIsAnti) {
      result = ArcPropVariant(false);
    } else if (index < old_items_count_) {
      // old_archive_ cannot be null here, as a null archive leaves the count at 0.
      result = old_archive_->GetItemProperty(index, id);
    } else {
      // Cannot wrap around, because smaller indices took the branch above. With 3 old items, index
      // 5 is items_[2].
      const size_t item_index = index - old_items_count_;
      if (item_index >= items_.size()) return E_INVALIDARG;
      const FileItem& item = items_[item_index];
      switch (id) {
        case kpidPath: result = ArcPropVariant(item.InArchivePath()); break;
        case kpidIsDir: result = ArcPropVariant(item.IsDir()); break;
        case kpidSize: result = ArcPropVariant(item.Size()); break;
        case kpidAttrib: result = ArcPropVariant(static_cast<uint32_t>(item.Attributes())); break;
        case kpidCTime: result = ArcPropVariant(item.CreationTime()); break;
        case kpidATime: result = ArcPropVariant(item.AccessTime()); break;
        case kpidMTime: result = ArcPropVariant(item.LastWriteTime()); break;
        default: break;
      }
    }
    result.Detach(value);
    return S_OK;
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT FileUpdateCallback::GetStream(UInt32 index, ISequentialInStream** stream) {
  try {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    if (index < old_items_count_) return S_OK;
    const size_t item_index = index - old_items_count_;
    if (item_index >= items_.size()) return E_INVALIDARG;
    const FileItem& item = items_[item_index];
    // Called before the directory test and before opening, so it also reports folders and files
    // that turn out to be unreadable.
    if (const auto fn = Handler().FileCallback()) fn(item.Name());
    if (item.IsDir()) return S_OK;

    auto* file = new CInFileStream;
    file->AddRef();
    if (!file->Open(item.Path().c_str())) {
      const HRESULT code = StreamErrorResult();
      file->Release();
      // One unreadable file does not stop the whole archive; its path and code are kept for
      // ErrorMessage.
      std::lock_guard lock(failed_mutex_);
      failed_files_.push_back(FailedFile{item.Path(), code});
      // S_FALSE tells the library the file is not available.
      return S_FALSE;
    }
    *stream = static_cast<IInStream*>(file);
    return S_OK;
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT FileUpdateCallback::GetVolumeSize(UInt32, UInt64*) { return S_FALSE; }

HRESULT FileUpdateCallback::GetVolumeStream(UInt32, ISequentialOutStream** stream) {
  if (stream) *stream = nullptr;
  return E_NOTIMPL;
}

}  // namespace arc
