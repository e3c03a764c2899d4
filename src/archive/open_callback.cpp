/*
 * Answers what an archive handler asks while opening: properties of the archive file, streams for
 * it and its volumes, and the password. Until SetSubArchiveName is called the answers come from
 * archive_item_; from then on only the sub-archive's name is given and no stream is opened.
 * Exceptions become result codes before they reach the caller, since they must not cross a COM
 * call.
 */
#include "archive/open_callback.h"

#include "archive/arc_prop_variant.h"
#include "archive/file_streams.h"
#include "archive/path_functions.h"

namespace arc {

OpenCallback::OpenCallback(const ArcArchiveHandler& handler, const std::wstring& archive_path)
    : Callback(handler), archive_item_(archive_path, L"") {}

HRESULT OpenCallback::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Several bases derive from IUnknown, and COM compares object identity by that pointer, so it
  // has to come from the same base on each query.
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, kIID_IArchiveOpenVolumeCallback))
    *out = static_cast<IArchiveOpenVolumeCallback*>(this);
  else if (SameGuid(iid, kIID_IArchiveOpenSetSubArchiveName))
    *out = static_cast<IArchiveOpenSetSubArchiveName*>(this);
  else if (SameGuid(iid, kIID_ICryptoGetTextPassword))
    *out = static_cast<ICryptoGetTextPassword*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT OpenCallback::SetTotal(const UInt64*, const UInt64*) { return S_OK; }

HRESULT OpenCallback::SetCompleted(const UInt64*, const UInt64*) { return S_OK; }

HRESULT OpenCallback::GetProperty(PROPID id, PROPVARIANT* value) {
  try {
    ArcPropVariant result;
    // In this mode other properties stay empty, because archive_item_ describes the outer file and
    // not the sub-archive.
    if (sub_archive_mode_) {
      if (id == kpidName) result = ArcPropVariant(sub_archive_name_);
    } else {
      switch (id) {
        case kpidName: result = ArcPropVariant(archive_item_.Name()); break;
        case kpidIsDir: result = ArcPropVariant(archive_item_.IsDir()); break;
        case kpidSize: result = ArcPropVariant(archive_item_.Size()); break;
        case kpidAttrib: result = ArcPropVariant(static_cast<uint32_t>(archive_item_.Attributes())); break;
        case kpidCTime: result = ArcPropVariant(archive_item_.CreationTime()); break;
        case kpidATime: result = ArcPropVariant(archive_item_.AccessTime()); break;
        case kpidMTime: result = ArcPropVariant(archive_item_.LastWriteTime()); break;
        default: break;
      }
    }
    result.Detach(value);
    return S_OK;
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT OpenCallback::GetStream(const wchar_t* name, IInStream** stream) {
  try {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    if (sub_archive_mode_ || archive_item_.IsDir()) return S_FALSE;
    std::wstring path = archive_item_.Path();
    if (name) {
      // For the archive "D:\a\x.7z.001" and the name "x.7z.002" this gives "D:\a\x.7z.002";
      // without a name the archive file itself is opened.
      path = ParentPath(archive_item_.Path()) + L"\\" + name;
      // S_FALSE is a success code, so a volume that does not exist is told apart from one that
      // exists but cannot be opened.
      if (!PathExists(path) || IsDirectory(path)) return S_FALSE;
    }
    auto* file = new CInFileStream;
    // This reference goes to the caller on success and is given back below when opening fails.
    file->AddRef();
    if (!file->Open(path.c_str())) {
      const HRESULT result = StreamErrorResult();
      file->Release();
      return result;
    }
    *stream = file;
    return S_OK;
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT OpenCallback::SetSubArchiveName(const wchar_t* name) {
  try {
    sub_archive_mode_ = true;
    sub_archive_name_ = name ? name : L"";
    return S_OK;
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT OpenCallback::CryptoGetTextPassword(BSTR* password) {
  try {
    const std::wstring text = PasswordForCrypto();
    // An empty password counts as none: the request is aborted and the recorded message tells why.
    if (text.empty()) {
      SetErrorMessage(L"Password is not defined");
      return E_ABORT;
    }
    return AllocSystemString(text, password);
  } catch (...) {
    return ResultOfCurrentException();
  }
}

}  // namespace arc
