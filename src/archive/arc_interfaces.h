/*
 * Declares the binary contract with the library: the identifiers by which interfaces are
 * requested, the tables of virtual methods, and the numbers and structures that cross the border.
 * Some interfaces are implemented by the library and called here, such as IInArchive and
 * IOutArchive; the stream and callback ones are implemented here and called by the library.
 * CMyUnknownImp supplies the reference counting for the latter.
 */
#pragma once
// The 7-Zip library's object interfaces as this system calls and implements
// them. Every interface starts with the IUnknown slots; the slot orders below
// are the library's and must not change.
#include <windows.h>
#include <objbase.h>
#include <propidl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace arc {

using UInt32 = uint32_t;
using Int32 = int32_t;
using UInt64 = uint64_t;
using Int64 = int64_t;

// {23170F69-40C1-278A-0000-00gg00ii0000}
constexpr GUID ArcInterfaceId(uint8_t group, uint8_t id) {
  // The group goes into the fourth and the id into the sixth of the last eight bytes: (0x06, 0xA0)
  // gives {23170F69-40C1-278A-0000-000600A00000}.
  return GUID{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, id, 0x00, 0x00}};
}

inline constexpr GUID kIID_ISequentialInStream = ArcInterfaceId(0x03, 0x01);
inline constexpr GUID kIID_ISequentialOutStream = ArcInterfaceId(0x03, 0x02);
inline constexpr GUID kIID_IInStream = ArcInterfaceId(0x03, 0x03);
inline constexpr GUID kIID_IOutStream = ArcInterfaceId(0x03, 0x04);
inline constexpr GUID kIID_IStreamGetSize = ArcInterfaceId(0x03, 0x06);
inline constexpr GUID kIID_IStreamGetProps = ArcInterfaceId(0x03, 0x08);
inline constexpr GUID kIID_IStreamGetProps2 = ArcInterfaceId(0x03, 0x09);
inline constexpr GUID kIID_ICompressProgressInfo = ArcInterfaceId(0x04, 0x04);
inline constexpr GUID kIID_ICryptoGetTextPassword = ArcInterfaceId(0x05, 0x10);
inline constexpr GUID kIID_ICryptoGetTextPassword2 = ArcInterfaceId(0x05, 0x11);
inline constexpr GUID kIID_ISetProperties = ArcInterfaceId(0x06, 0x03);
inline constexpr GUID kIID_IArchiveExtractCallback = ArcInterfaceId(0x06, 0x20);
inline constexpr GUID kIID_IArchiveOpenVolumeCallback = ArcInterfaceId(0x06, 0x30);
inline constexpr GUID kIID_IArchiveOpenSetSubArchiveName = ArcInterfaceId(0x06, 0x50);
inline constexpr GUID kIID_IInArchive = ArcInterfaceId(0x06, 0x60);
inline constexpr GUID kIID_IArchiveUpdateCallback = ArcInterfaceId(0x06, 0x80);
inline constexpr GUID kIID_IArchiveUpdateCallback2 = ArcInterfaceId(0x06, 0x82);
inline constexpr GUID kIID_IOutArchive = ArcInterfaceId(0x06, 0xA0);

// Compares all 16 bytes, for QueryInterface methods that look up a requested id by value.
inline bool SameGuid(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::equal(a.Data4, a.Data4 + 8, b.Data4);
}

// Item property ids, in the library's numbering.
enum PropertyId : PROPID {
  // These numbers are sent to and received from the library, so they cannot be renumbered.
  kpidPath = 3,
  kpidName = 4,
  kpidIsDir = 6,
  kpidSize = 7,
  kpidAttrib = 9,
  kpidCTime = 10,
  kpidATime = 11,
  kpidMTime = 12,
  kpidIsAnti = 21,
};

// Results of one extracted item (SetOperationResult).
enum OperationResult : Int32 {
  // Only 0 means that the item was unpacked correctly. A bad item is reported here and need not
  // make the whole Extract call fail.
  kOpResultOk = 0,
  kOpResultUnsupportedMethod = 1,
  kOpResultDataError = 2,
  kOpResultCrcError = 3,
};

struct ISequentialInStream : public IUnknown {
  // May deliver fewer bytes than asked for without being at the end. The end is S_OK with 0 bytes
  // processed for a size above 0.
  virtual HRESULT STDMETHODCALLTYPE Read(void* data, UInt32 size, UInt32* processed) = 0;
};

struct IInStream : public ISequentialInStream {
  // The origin is 0 for the start, 1 for the current position and 2 for the end, as in the Windows
  // file functions. The offset is signed so that it can go backwards.
  virtual HRESULT STDMETHODCALLTYPE Seek(Int64 offset, UInt32 origin, UInt64* new_position) = 0;
};

struct ISequentialOutStream : public IUnknown {
  // May accept only part of the data, so the caller has to go by the processed count.
  virtual HRESULT STDMETHODCALLTYPE Write(const void* data, UInt32 size, UInt32* processed) = 0;
};

struct IOutStream : public ISequentialOutStream {
  virtual HRESULT STDMETHODCALLTYPE Seek(Int64 offset, UInt32 origin, UInt64* new_position) = 0;
  // Sets the length of the stream, which can cut it short as well as extend it.
  virtual HRESULT STDMETHODCALLTYPE SetSize(UInt64 size) = 0;
};

struct IStreamGetSize : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSize(UInt64* size) = 0;
};

struct IStreamGetProps : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetProps(UInt64* size, FILETIME* creation, FILETIME* access,
                                             FILETIME* write, UInt32* attributes) = 0;
};

// Filled through a pointer across the library border, so order and widths are fixed: four 8-byte
// fields, two 4-byte fields and three 8-byte times make 64 bytes without padding.
struct StreamFileProps {
  UInt64 size;
  UInt64 volume_id;
  UInt64 file_id_low;
  UInt64 file_id_high;
  UInt32 num_links;
  UInt32 attributes;
  FILETIME creation;
  FILETIME access;
  FILETIME write;
};

struct IStreamGetProps2 : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetProps2(StreamFileProps* props) = 0;
};

struct ICompressProgressInfo : public IUnknown {
  // The sizes come by pointer because either may be unknown, and is then null.
  virtual HRESULT STDMETHODCALLTYPE SetRatioInfo(const UInt64* in_size, const UInt64* out_size) = 0;
};

struct ICryptoGetTextPassword : public IUnknown {
  // The string must be allocated with SysAllocString or its relatives, as the receiver frees it
  // with SysFreeString.
  virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) = 0;
};

struct ICryptoGetTextPassword2 : public IUnknown {
  // The form used when writing: defined tells whether to encrypt at all, so having no password is
  // not an error.
  virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword2(Int32* defined, BSTR* password) = 0;
};

struct ISetProperties : public IUnknown {
  // names[i] belongs to values[i], and both arrays must hold count entries.
  virtual HRESULT STDMETHODCALLTYPE SetProperties(const wchar_t* const* names,
                                                  const PROPVARIANT* values, UInt32 count) = 0;
};

struct IProgress : public IUnknown {
  // The total comes by value but the progress by pointer, so an implementation has to check the
  // latter for null.
  virtual HRESULT STDMETHODCALLTYPE SetTotal(UInt64 total) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UInt64* done) = 0;
};

struct IArchiveExtractCallback : public IProgress {
  // The library asks for a stream per item, then announces the operation and at last reports its
  // result. A null stream with S_OK skips the item.
  virtual HRESULT STDMETHODCALLTYPE GetStream(UInt32 index, ISequentialOutStream** stream,
                                              Int32 ask_mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE PrepareOperation(Int32 ask_mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOperationResult(Int32 result) = 0;
};

// Not derived from IProgress: here both totals are pointers, and null stands for a number that is
// not known.
struct IArchiveOpenCallback : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetTotal(const UInt64* files, const UInt64* bytes) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UInt64* files, const UInt64* bytes) = 0;
};

struct IArchiveOpenVolumeCallback : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetProperty(PROPID id, PROPVARIANT* value) = 0;
  // Asks for another volume of a split archive by its name.
  virtual HRESULT STDMETHODCALLTYPE GetStream(const wchar_t* name, IInStream** stream) = 0;
};

struct IArchiveOpenSetSubArchiveName : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetSubArchiveName(const wchar_t* name) = 0;
};

// Only the slots this system calls are declared; later slots exist in the
// library's objects and are never reached through these declarations.
struct IInArchive : public IUnknown {
  // The object reads from the stream after Open has returned too, so the stream has to stay usable
  // until Close.
  virtual HRESULT STDMETHODCALLTYPE Open(IInStream* stream, const UInt64* max_start_position,
                                         IArchiveOpenCallback* callback) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfItems(UInt32* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProperty(UInt32 index, PROPID id, PROPVARIANT* value) = 0;
  // The indices have to be in ascending order. A test_mode other than 0 checks the data without
  // writing it out.
  virtual HRESULT STDMETHODCALLTYPE Extract(const UInt32* indices, UInt32 count, Int32 test_mode,
                                            IArchiveExtractCallback* callback) = 0;
};

struct IArchiveUpdateCallback : public IProgress {
  // Decides per item whether data and properties are new or taken from the old archive;
  // index_in_archive is 0xFFFFFFFF for an item that has no old counterpart.
  virtual HRESULT STDMETHODCALLTYPE GetUpdateItemInfo(UInt32 index, Int32* new_data,
                                                      Int32* new_props,
                                                      UInt32* index_in_archive) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProperty(UInt32 index, PROPID id, PROPVARIANT* value) = 0;
  // Asked only for items whose data is new.
  virtual HRESULT STDMETHODCALLTYPE GetStream(UInt32 index, ISequentialInStream** stream) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOperationResult(Int32 result) = 0;
};

// Adds the questions for split output behind the inherited slots, so an object of this type also
// serves where the base interface is expected.
struct IArchiveUpdateCallback2 : public IArchiveUpdateCallback {
  virtual HRESULT STDMETHODCALLTYPE GetVolumeSize(UInt32 index, UInt64* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVolumeStream(UInt32 index,
                                                    ISequentialOutStream** stream) = 0;
};

struct IOutArchive : public IUnknown {
  // The count is that of the finished archive, so items kept from an old one are included. The
  // callback is asked about the indices 0 to count - 1.
  virtual HRESULT STDMETHODCALLTYPE UpdateItems(ISequentialOutStream* stream, UInt32 count,
                                                IArchiveUpdateCallback* callback) = 0;
};

// The reference count of our own objects. The library calls them from its
// worker threads, so the count is atomic.
class CMyUnknownImp {
 public:
  // Virtual because ReleaseImp deletes the object through this base class.
  virtual ~CMyUnknownImp() = default;

 protected:
  ULONG AddRefImp() { return ++ref_count_; }
  // Frees the object with its last reference.
  ULONG ReleaseImp();

 private:
  // Starts at 0, not 1: the creator of an object has to call AddRef before handing it out, or the
  // first matching pair of AddRef and Release would delete it.
  std::atomic<ULONG> ref_count_{0};
};

// AddRef and Release of a class over CMyUnknownImp, for every interface it has.
#define ARC_UNKNOWN_REFCOUNT                                                  \
  ULONG STDMETHODCALLTYPE AddRef() override { return this->AddRefImp(); }   \
  ULONG STDMETHODCALLTYPE Release() override { return this->ReleaseImp(); }

// Turns an exception that reached a method the library called into a result:
// nothing may unwind through the library's frames.
HRESULT ResultOfCurrentException() noexcept;

}  // namespace arc
