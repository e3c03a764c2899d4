#include "archive/extract_callback.h"

#include <utility>

#include "archive/arc_exception.h"
#include "archive/arc_input_archive.h"
#include "archive/file_info.h"
#include "archive/file_operations.h"
#include "archive/path_functions.h"
#include "archive/path_prefix.h"

namespace arc {

namespace {

constexpr Int32 kAskExtract = 0;

// Archives made on Unix carry the file's mode in the high word, marked by
// this bit; the Windows attributes are the low word.
constexpr DWORD kUnixExtension = 0x8000;

// The attributes a new file can be given by the call that creates it.
constexpr DWORD kCreatableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                       FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                       FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD WindowsAttributes(DWORD attributes) {
  return (attributes & kUnixExtension) ? (attributes & 0x7FFF) : attributes;
}

bool CreatableAttributes(bool defined, DWORD attributes) {
  if (!defined) return false;
  const DWORD windows = WindowsAttributes(attributes);
  return windows != 0 && (windows & ~kCreatableAttributes) == 0;
}

const wchar_t* ResultMessage(Int32 result) {
  switch (result) {
    case kOpResultUnsupportedMethod: return L"Unsupported Method";
    case kOpResultDataError: return L"Data Error";
    case kOpResultCrcError: return L"CRC Failed";
    default: return L"Unknown Error";
  }
}

}  // namespace

HRESULT ExtractCallback::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, kIID_IArchiveExtractCallback))
    *out = static_cast<IArchiveExtractCallback*>(this);
  else if (SameGuid(iid, kIID_ICompressProgressInfo))
    *out = static_cast<ICompressProgressInfo*>(this);
  else if (SameGuid(iid, kIID_ICryptoGetTextPassword))
    *out = static_cast<ICryptoGetTextPassword*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT ExtractCallback::SetTotal(UInt64 total) {
  try {
    return ReportTotal(total);
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT ExtractCallback::SetCompleted(const UInt64* done) {
  try {
    return ReportCompleted(done);
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT ExtractCallback::SetRatioInfo(const UInt64* in_size, const UInt64* out_size) {
  try {
    return ReportRatio(in_size, out_size);
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT ExtractCallback::PrepareOperation(Int32 ask_mode) {
  extract_mode_ = (ask_mode == kAskExtract);
  return S_OK;
}

HRESULT ExtractCallback::CryptoGetTextPassword(BSTR* password) {
  try {
    const std::wstring text = PasswordForCrypto();
    if (text.empty()) {
      SetErrorMessage(L"Password is not defined");
      return E_FAIL;
    }
    return AllocSystemString(text, password);
  } catch (...) {
    return ResultOfCurrentException();
  }
}

FileExtractCallback::FileExtractCallback(const ArcArchiveHandler& handler,
                                         const ArcInputArchive& archive,
                                         const std::wstring& archive_path,
                                         const std::wstring& output_folder)
    : ExtractCallback(handler, archive), archive_path_(archive_path), output_folder_(output_folder) {
  AppendSeparator(output_folder_);
}

FileExtractCallback::~FileExtractCallback() { ReleaseOutputFile(); }

void FileExtractCallback::ReleaseOutputFile() {
  if (output_file_) std::exchange(output_file_, nullptr)->Release();
}

HRESULT FileExtractCallback::GetStream(UInt32 index, ISequentialOutStream** stream,
                                       Int32 ask_mode) {
  try {
    return GetStreamImpl(index, stream, ask_mode);
  } catch (const ArcException&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT FileExtractCallback::GetStreamImpl(UInt32 index, ISequentialOutStream** stream,
                                           Int32 ask_mode) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  ReleaseOutputFile();

  const ArcPropVariant path = archive_.GetItemProperty(index, kpidPath);
  if (path.IsEmpty()) {
    item_path_ = archive_path_.empty() ? std::wstring(L"[Content]") : FileName(archive_path_, false);
  } else if (path.IsString()) {
    item_path_ = path.GetString();
  } else {
    return E_FAIL;
  }

  if (ask_mode != kAskExtract) return S_OK;

  // The folder and the item's path are joined as they stand, so an item path
  // that could climb out of the folder or name another drive, and a name that
  // Windows would change (or take for an alternate stream), are refused
  // before anything is created.
  switch (CheckItemPath(item_path_)) {
    case ItemPathProblem::kNone:
      break;
    case ItemPathProblem::kLeavesFolder:
      SetErrorMessage(L"Refused item path outside the output folder: " + item_path_);
      return E_ABORT;
    case ItemPathProblem::kNameNotKept:
      SetErrorMessage(L"Refused item name that Windows does not keep as written: " + item_path_);
      return E_ABORT;
  }

  const ArcPropVariant attributes = archive_.GetItemProperty(index, kpidAttrib);
  if (attributes.IsEmpty()) {
    attributes_ = 0;
    attributes_defined_ = false;
  } else if (attributes.IsUInt32()) {
    attributes_ = attributes.GetUInt32();
    attributes_defined_ = true;
  } else {
    return E_FAIL;
  }

  is_directory_ = archive_.IsItemFolder(index);

  const ArcPropVariant time = archive_.GetItemProperty(index, kpidMTime);
  if (time.IsEmpty()) {
    time_defined_ = false;
  } else if (time.Kind() == PropValueKind::FileTime) {
    modification_time_ = time.GetFileTime();
    time_defined_ = true;
  } else {
    return E_FAIL;
  }

  const size_t separator = item_path_.rfind(L'\\');
  if (separator != std::wstring::npos)
    CreateDirectoryChain(CompactWString(output_folder_ + item_path_.substr(0, separator)));

  output_path_ = CompactWString(output_folder_ + item_path_);

  if (is_directory_) {
    CreateDirectoryChain(output_path_);
    return S_OK;
  }

  if (const auto fn = Handler().FileCallback()) fn(FileName(output_path_.View(), true));

  // A fresh folder is the common case: the file is made new in one call,
  // with its final attributes, and only when something stands in the way is
  // it looked up and removed (a read-only leftover is cleared first).
  const bool attributes_at_create = CreatableAttributes(attributes_defined_, attributes_);
  attributes_pending_ = attributes_defined_ && !attributes_at_create;
  const DWORD create_attributes =
      attributes_at_create ? WindowsAttributes(attributes_) : FILE_ATTRIBUTE_NORMAL;
  auto* file = new COutFileStream;
  file->AddRef();
  if (!file->Create(output_path_.Ptr(), false, create_attributes)) {
    FileInfo existing;
    if (existing.Find(output_path_) && !DeleteFileForce(output_path_)) {
      file->Release();
      SetErrorMessage(L"Cannot delete output file " + output_path_.Str());
      return E_ABORT;
    }
    if (!file->Create(output_path_.Ptr(), true, create_attributes)) {
      file->Release();
      SetErrorMessage(L"Cannot open output file " + output_path_.Str());
      return E_ABORT;
    }
  }
  output_file_ = file;
  file->AddRef();
  *stream = file;
  return S_OK;
}

HRESULT FileExtractCallback::SetOperationResult(Int32 result) {
  try {
    return SetOperationResultImpl(result);
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT FileExtractCallback::SetOperationResultImpl(Int32 result) {
  if (result != kOpResultOk) {
    ++error_count_;
    SetErrorMessage(ResultMessage(result));
  }
  if (output_file_) {
    if (time_defined_) output_file_->SetModificationTime(modification_time_);
    const HRESULT closed = output_file_->Close();
    if (closed != S_OK) return closed;
  }
  ReleaseOutputFile();
  // A file made with its attributes needs no second call; folders and values
  // a create cannot carry get them now, after the writing.
  if (extract_mode_ && attributes_defined_ && (is_directory_ || attributes_pending_))
    SetAttributes(output_path_, attributes_);
  return error_count_ != 0 ? E_FAIL : S_OK;
}

}  // namespace arc
