/*
 * Holds the write position twice, as an absolute offset and as a volume index with an offset
 * inside that volume, so that callers can seek in the whole stream while writes go to a single
 * file.
 */
#pragma once
// An output stream split into numbered volume files of a fixed size:
// <archive>.001, <archive>.002, ...
#include <string>
#include <vector>

#include "archive/file_streams.h"

namespace arc {

class CMultiVolOutStream : public IOutStream, public CMyUnknownImp {
 public:
  CMultiVolOutStream(UInt64 volume_size, const std::wstring& archive_path)
      : volume_size_(volume_size), prefix_(archive_path + L".") {}
  ~CMultiVolOutStream() override;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ARC_UNKNOWN_REFCOUNT
  HRESULT STDMETHODCALLTYPE Write(const void* data, UInt32 size, UInt32* processed) override;
  HRESULT STDMETHODCALLTYPE Seek(Int64 offset, UInt32 origin, UInt64* new_position) override;
  HRESULT STDMETHODCALLTYPE SetSize(UInt64 size) override;

 private:
  struct Volume {
    COutFileStream* stream;  // one reference
    std::wstring name;
    // Where the volume's own file pointer stands; a write seeks only when this differs from
    // position_.
    UInt64 position;
    UInt64 real_size;
  };

  HRESULT WriteImpl(const void* data, UInt32 size, UInt32* processed);
  HRESULT SetSizeImpl(UInt64 size);
  HRESULT AddVolume();

  UInt64 volume_size_;
  std::wstring prefix_;
  UInt64 current_index_ = 0;
  UInt64 position_ = 0;  // in the current volume
  UInt64 absolute_position_ = 0;
  // Raised by writes that end past it and replaced by SetSize; seeks from the end start here.
  UInt64 length_ = 0;
  std::vector<Volume> volumes_;
};

}  // namespace arc
