/*
 * Spreads one logical output stream over a row of files of volume_size_ bytes. Seek only records
 * the wanted offset; the next write turns it into a volume index and an offset inside that volume,
 * creates the volumes still needed and writes no further than the end of one volume. A caller must
 * therefore look at the processed count and write again for the rest. SetSize trims the volume in
 * which the new end falls and deletes the files after it.
 */
#include "archive/multi_vol_out_stream.h"

#include <fmt/xchar.h>

#include "archive/compact_wstring.h"
#include "archive/file_operations.h"

namespace arc {

namespace {

constexpr UInt64 kMaxVolumes = 999;  // three-digit volume numbers

}  // namespace

CMultiVolOutStream::~CMultiVolOutStream() {
  for (Volume& volume : volumes_) volume.stream->Release();
}

HRESULT CMultiVolOutStream::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!SameGuid(iid, IID_IUnknown) && !SameGuid(iid, kIID_IOutStream)) return E_NOINTERFACE;
  *out = static_cast<IOutStream*>(this);
  AddRef();
  return S_OK;
}

HRESULT CMultiVolOutStream::AddVolume() {
  if (volumes_.size() >= kMaxVolumes) return E_FAIL;
  // The number is the index plus one: with no volumes yet and the prefix "a.7z." the name is
  // "a.7z.001".
  const std::wstring name = fmt::format(L"{}{:03}", prefix_, volumes_.size() + 1);
  auto* stream = new COutFileStream;
  stream->AddRef();
  if (!stream->Create(name.c_str(), false)) {
    const HRESULT result = StreamErrorResult();
    stream->Release();
    return result;
  }
  volumes_.push_back(Volume{stream, name, 0, 0});
  return S_OK;
}

HRESULT CMultiVolOutStream::Write(const void* data, UInt32 size, UInt32* processed) {
  try {
    return WriteImpl(data, size, processed);
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT CMultiVolOutStream::WriteImpl(const void* data, UInt32 size, UInt32* processed) {
  if (processed) *processed = 0;
  if (size == 0) return S_OK;
  if (volume_size_ == 0) return E_FAIL;

  for (;;) {
    if (current_index_ >= volumes_.size()) {
      // Volumes are made in order; a seek beyond the last one fills the gap.
      while (current_index_ >= volumes_.size()) {
        const HRESULT made = AddVolume();
        if (made != S_OK) return made;
      }
    }
    if (position_ < volume_size_) break;
    // After a seek to 250 with volumes of 100 bytes, this walk goes from index 0 and offset 250 to
    // index 2 and offset 50.
    position_ -= volume_size_;
    ++current_index_;
  }

  // Taken only after the loop, since adding a volume may move the vector's elements.
  Volume& volume = volumes_[current_index_];
  if (volume.position != position_) {
    UInt64 reached = 0;
    const HRESULT sought = volume.stream->Seek(static_cast<Int64>(position_), FILE_BEGIN, &reached);
    if (sought != S_OK) return sought;
    volume.position = position_;
  }
  const UInt64 room = volume_size_ - position_;
  // With 10 bytes of room and 30 to write, the chunk is 10. The minimum cannot exceed size, so the
  // cast loses nothing.
  const auto chunk = static_cast<UInt32>(room < size ? room : size);
  UInt32 written = 0;
  const HRESULT result = volume.stream->Write(data, chunk, &written);
  volume.position += written;
  position_ += written;
  absolute_position_ += written;
  if (processed) *processed = written;
  if (absolute_position_ > length_) length_ = absolute_position_;
  if (position_ > volume.real_size) volume.real_size = position_;
  // A full volume moves on to the next index, but that file is made by the next write, so data
  // ending on a boundary leaves no empty volume.
  if (position_ == volume_size_) {
    ++current_index_;
    position_ = 0;
  }
  if (result != S_OK) return result;
  // Success with nothing written could keep a caller that loops for the rest running forever.
  return written == 0 ? E_FAIL : S_OK;
}

HRESULT CMultiVolOutStream::Seek(Int64 offset, UInt32 origin, UInt64* new_position) {
  switch (origin) {
    case FILE_BEGIN: absolute_position_ = static_cast<UInt64>(offset); break;
    // A negative offset works through unsigned wraparound: 100 plus -30 gives 70.
    case FILE_CURRENT: absolute_position_ += static_cast<UInt64>(offset); break;
    case FILE_END: absolute_position_ = length_ + static_cast<UInt64>(offset); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  position_ = absolute_position_;
  current_index_ = 0;
  if (new_position) *new_position = absolute_position_;
  return S_OK;
}

HRESULT CMultiVolOutStream::SetSize(UInt64 size) {
  try {
    return SetSizeImpl(size);
  } catch (...) {
    return ResultOfCurrentException();
  }
}

HRESULT CMultiVolOutStream::SetSizeImpl(UInt64 size) {
  UInt64 rest = size;
  for (size_t i = 0; i < volumes_.size(); ++i) {
    Volume& volume = volumes_[i];
    // With volumes of 100, 100 and 50 bytes and a new size of 150, rest is 50 at the second
    // volume, which is cut to 50, and the third is deleted.
    if (volume.real_size > rest) {
      const HRESULT cut = volume.stream->SetSize(rest);
      if (cut != S_OK) return cut;
      volume.real_size = rest;
      for (size_t j = volumes_.size(); j > i + 1; --j) {
        Volume dropped = volumes_[j - 1];
        volumes_.pop_back();
        // Released before the deletion, because an open handle can block it; the copy keeps the
        // name past pop_back.
        dropped.stream->Release();
        DeleteFileForce(CompactWString(dropped.name));
      }
      break;
    }
    rest -= volume.real_size;
  }
  position_ = absolute_position_;
  current_index_ = 0;
  // The new size is the total length, so a later seek from the end lands on it.
  length_ = size;
  return S_OK;
}

}  // namespace arc
