/*
 * Turns a list of files into a new archive, or adds to one that exists, by letting the library's
 * output object pull the items from an update callback. The settings are first translated into
 * named properties for that object, then an output stream is opened, and then the update run
 * writes into it. A run into an existing file goes to a ".tmp" file beside it, which takes the old
 * name only after the run has succeeded. Passwords, callbacks and settings are read during the
 * run, so they have to be set before it starts.
 */
#include "archive/arc_archive_creator.h"

#include "archive/arc_exception.h"
#include "archive/arc_input_archive.h"
#include "archive/file_item.h"
#include "archive/file_streams.h"
#include "archive/multi_vol_out_stream.h"
#include "archive/path_functions.h"
#include "archive/update_callback.h"

namespace arc {

namespace {

// Bare Windows error numbers, kept as codes on purpose.
constexpr HRESULT kNotSupported = ERROR_NOT_SUPPORTED;  // 50
constexpr HRESULT kFileExists = ERROR_FILE_EXISTS;      // 80

}  // namespace

// The format is kept by reference, so the spec must outlive the creator. Its default method is the
// starting choice, and BuildArchiveProperties later compares against it.
ArcArchiveCreator::ArcArchiveCreator(const ArcLibrary& library, const ArchiveFormatSpec& format)
    : ArcArchiveHandler(library, L""), format_(format), compression_method_(format.DefaultMethod()) {}

// Goes through the two-argument setter so that the header flag is worked out again: an empty
// password also switches header encryption off.
void ArcArchiveCreator::SetPassword(const std::wstring& password) {
  SetPasswordAndHeaderEncryption(password, header_encryption_);
}

void ArcArchiveCreator::SetPasswordAndHeaderEncryption(const std::wstring& password,
                                                       bool encrypt_headers) {
  password_ = password;
  // Keeps the rule that header encryption is never on without a password.
  header_encryption_ = encrypt_headers && !password.empty();
}

// Names and values stay parallel: the lambda appends to both, and SetProperties pairs them by
// index. For a 7z format with the three features below, level 5, its default method, solid off and
// a dictionary of 1048576, the result is x=5, s=false, 0d="1048576b".
ArcArchiveCreator::ArchiveProperties ArcArchiveCreator::BuildArchiveProperties() const {
  ArchiveProperties props;
  auto add = [&props](const wchar_t* name, ArcPropVariant value) {
    props.names.emplace_back(name);
    props.values.push_back(std::move(value));
  };
  const bool is_7z = format_ == kFormat7z;
  if (header_encryption_ && format_.HasFeature(FormatFeature::HeaderEncryption))
    add(L"he", ArcPropVariant(true));
  if (format_.HasFeature(FormatFeature::CompressionLevel)) {
    add(L"x", ArcPropVariant(compression_level_));
    // The method is named only when it differs from the format's default; otherwise the choice is
    // left to the library. 7z numbers its coders, so its names carry the index 0, while other
    // formats use plain "m".
    if (format_.HasFeature(FormatFeature::MultipleMethods) &&
        compression_method_ != format_.DefaultMethod())
      add(is_7z ? L"0" : L"m", ArcPropVariant(MethodName(compression_method_)));
  }
  // Sent even when it is false, because leaving it out would let the library's own default decide.
  if (format_.HasFeature(FormatFeature::SolidArchive)) add(L"s", ArcPropVariant(solid_));
  if (dictionary_size_ != 0) {
    const bool ppmd = compression_method_ == CompressionMethod::Ppmd;
    const wchar_t* name = is_7z ? (ppmd ? L"0mem" : L"0d") : (ppmd ? L"mem" : L"d");
    // The "b" marks a size in bytes. Without a suffix the library reads a small number as a power
    // of two, so 24 would mean 16 MB.
    add(name, ArcPropVariant(std::to_wstring(dictionary_size_) + L"b"));
  }
  return props;
}

void ArcArchiveCreator::SetArchiveProperties(IOutArchive* archive) const {
  const ArchiveProperties props = BuildArchiveProperties();
  // With nothing to set, the object is not even asked for ISetProperties, so a format without that
  // interface still works.
  if (props.names.empty()) return;
  platform::ComPtr<ISetProperties> setter;
  if (archive->QueryInterface(kIID_ISetProperties, setter.ReceiveVoid()) != S_OK || !setter)
    throw ArcException("ISetProperties unsupported", kNotSupported);
  // These pointers refer into props.names, which must stay unchanged until SetProperties has
  // returned.
  std::vector<const wchar_t*> names;
  for (const std::wstring& name : props.names) names.push_back(name.c_str());
  // The values are passed as a plain PROPVARIANT array, so ArcPropVariant must keep exactly the
  // size of a PROPVARIANT.
  if (setter->SetProperties(names.data(), props.values.data(),
                            static_cast<UInt32>(names.size())) != S_OK)
    throw ArcException("Cannot set properties of the archive", E_INVALIDARG);
}

void ArcArchiveCreator::CompressItems(const std::vector<FileItem>& items,
                                      const std::wstring& archive_path) const {
  // The reference taken here belongs to hold, which gives it back at the end, also when
  // CompressOut throws. The items are the caller's and have to live until then.
  auto* callback = new FileUpdateCallback(*this, items);
  callback->AddRef();
  platform::ComPtr<IArchiveUpdateCallback2> hold(callback);
  CompressOut(archive_path, callback);
}

platform::ComPtr<IOutArchive> ArcArchiveCreator::CreateOutArchive() const {
  platform::ComPtr<IOutArchive> archive;
  Library().CreateArchiveObject(format_.Guid(), kIID_IOutArchive, archive.ReceiveVoid());
  SetArchiveProperties(archive.Get());
  return archive;
}

// Picks one of three targets: volumes, a new file, or a temporary file for an update. Only the
// last one fills file, existing and replacement, and CompressOut recognises an update by them.
ArcArchiveCreator::OutTarget ArcArchiveCreator::OpenOutStream(
    const std::wstring& archive_path) const {
  OutTarget target;
  // Volumes return before update mode is looked at, so that setting has no effect on them.
  if (volume_size_ != 0) {
    auto* volumes = new CMultiVolOutStream(volume_size_, archive_path);
    volumes->AddRef();
    target.stream = platform::ComPtr<ISequentialOutStream>(volumes);
    return target;
  }

  auto* file = new COutFileStream;
  file->AddRef();
  // The stream is owned before the first Create, so each throw below also frees it.
  target.stream = platform::ComPtr<ISequentialOutStream>(file);
  if (file->Create(archive_path.c_str(), false)) return target;

  // Read at once, since building the message strings could change the thread's last error.
  const DWORD error = ::GetLastError();
  // Only an existing file can lead to an update; for example, a missing folder or denied access
  // ends here with its own error.
  if (error != ERROR_FILE_EXISTS)
    throw ArcException(L"Cannot create output archive file '" + archive_path + L"'", error);
  if (!update_mode_)
    throw ArcException(L"Cannot update existing archive file '" + archive_path + L"'",
                       kFileExists);
  if (!format_.HasFeature(FormatFeature::MultipleFiles))
    throw ArcException("Format does not support updating existing archive files", E_INVALIDARG);
  // The same stream object is used again for the temporary file, so target.stream already points
  // to the right place.
  if (!file->Create((archive_path + L".tmp").c_str(), false))
    throw ArcException(L"Cannot create temp archive file for updating '" + archive_path + L"'",
                       LastErrorResult());
  target.file = file;
  target.existing = std::make_unique<ArcInputArchive>(*this, archive_path);
  // An update needs the output object that belongs to the opened archive, because only that one
  // can carry over its items.
  if (target.existing->QueryOutArchive(target.replacement.Receive()) != S_OK ||
      !target.replacement)
    throw ArcException("Format does not support updating existing archive files", E_INVALIDARG);
  // The properties set in CreateOutArchive went to a different object, so this one needs them too.
  SetArchiveProperties(target.replacement.Get());
  return target;
}

void ArcArchiveCreator::UpdateItems(IOutArchive* archive, ISequentialOutStream* stream,
                                    UpdateCallback* callback) const {
  const HRESULT result = archive->UpdateItems(stream, callback->ItemsCount(),
                                              static_cast<IArchiveUpdateCallback2*>(callback));
  if (result == S_OK) return;
  // E_NOTIMPL is reported under the bare code 50. For other failures the callback's message is
  // preferred, as it can tell what went wrong with an item.
  if (result == E_NOTIMPL) throw ArcException("Unsupported operation!", kNotSupported);
  std::wstring message = callback->ErrorMessage();
  if (message.empty()) message = L"Failed operation (unkwown error)!";
  throw ArcException(message, result);
}

void ArcArchiveCreator::CompressOut(const std::wstring& archive_path,
                                    UpdateCallback* callback) const {
  platform::ComPtr<IOutArchive> archive = CreateOutArchive();
  OutTarget target = OpenOutStream(archive_path);
  // For an update the freshly created object is dropped in favour of the one tied to the existing
  // archive.
  if (target.replacement) archive = target.replacement;
  // Null for a new archive. This comes before UpdateItems, which asks the callback for its item
  // count.
  callback->SetOldArchive(target.existing.get());
  UpdateItems(archive.Get(), target.stream.Get(), callback);

  // Both files are closed before the rename, since Windows does not replace a file that is held
  // open without delete sharing. A failed update throws earlier and leaves the old archive under
  // its name.
  if (target.existing) {
    target.existing->Close();
    target.file->Close();
    if (!RenameFile(archive_path + L".tmp", archive_path))
      throw ArcException(L"Cannot rename temp archive file to  '" + archive_path + L"'",
                         LastErrorResult());
  }
}

void ArcCompressor::CompressFileList(const std::vector<std::wstring>& paths,
                                     const std::wstring& archive_path) const {
  // Checked before the paths are indexed, so a single-file format is refused by the number of
  // paths given.
  if (paths.size() > 1 && !Format().HasFeature(FormatFeature::MultipleFiles))
    throw ArcException("Unsupported operation!", kNotSupported);
  const std::vector<FileItem> items = IndexPaths(paths, true);
  CompressItems(items, archive_path);
}

}  // namespace arc
