/*
 * Creates or opens named mappings and keeps the handle, address and size of each in a heap record.
 * Opening and mapping are separate steps: the record starts with the requested size and no
 * address, and the first mapping replaces both. The class owns one record, runs the two steps
 * together and undoes them before taking another name or when destroyed.
 */
#include "ipc/shm/shm_segment.h"

#include "ipc/shm/shm_diag.h"
#include "platform/windows_helpers.h"

namespace ipc::shm {
namespace {

// Built once: the access list the platform gives every object the installer
// shares (the interactive user, SYSTEM and Administrators; nobody else may
// read, write or take over what the peers say to each other).
SECURITY_ATTRIBUTES* BuildSharedObjectAttributes() {
  SECURITY_ATTRIBUTES* attributes = ::GetSharedObjectSecurityAttributes();
  if (attributes == nullptr)
    DiagError("fail SetSecurityDescriptorDacl[%d]\n", static_cast<int>(::GetLastError()));
  return attributes;
}

}  // namespace

SECURITY_ATTRIBUTES* SharedObjectAttributes() {
  static SECURITY_ATTRIBUTES* const attributes = BuildSharedObjectAttributes();
  return attributes;
}

std::wstring ToSystemName(const std::string& name) {
  if (name.empty()) return {};
  // The first call measures and the second converts. The length is passed explicitly, so no
  // terminator is counted; a failed measure gives an empty name.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()),
                                      nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
  return wide;
}

SegmentRecord* acquire(const std::string& name, size_t size, bool global) {
  if (name.empty()) {
    DiagError("%s", "fail acquire: name is empty\n");
    return nullptr;
  }
  const std::wstring full =
      ToSystemName(std::string(global ? "Global" : "Local") + "\\__IPC_SHM__" + name);
  // An existing object of this name is opened instead of created, and the call succeeds the same
  // way, so the caller cannot tell the two apart from the result. The high size word is 0, which
  // keeps sizes below 4 GiB.
  HANDLE h = ::CreateFileMappingW(INVALID_HANDLE_VALUE, SharedObjectAttributes(),
                                  PAGE_READWRITE | SEC_COMMIT, 0, static_cast<DWORD>(size),
                                  full.c_str());
  if (h == nullptr) {
    DiagError("fail CreateFileMapping/OpenFileMapping[%d]: %s\n",
              static_cast<int>(::GetLastError()), name.c_str());
    return nullptr;
  }
  return new SegmentRecord{h, nullptr, size};
}

void* get_mem(SegmentRecord* record, size_t* size) {
  if (record == nullptr) {
    DiagError("%s", "fail get_mem: invalid id (null)\n");
    return nullptr;
  }
  if (record->mem != nullptr) {
    if (size) *size = record->size;
    return record->mem;
  }
  if (record->handle == nullptr) {
    DiagError("%s", "fail to_mem: invalid id (h = null)\n");
    return nullptr;
  }
  void* mem = ::MapViewOfFile(record->handle, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (mem == nullptr) {
    DiagError("fail MapViewOfFile[%d]\n", static_cast<int>(::GetLastError()));
    return nullptr;
  }
  // The size comes from the system, since the segment may have been created elsewhere with another
  // one. It is counted in whole pages: with 4096-byte pages a request of 24832 bytes is reported
  // as 28672.
  MEMORY_BASIC_INFORMATION info{};
  if (::VirtualQuery(mem, &info, sizeof(info)) == 0) {
    DiagError("fail VirtualQuery[%d]\n", static_cast<int>(::GetLastError()));
    ::UnmapViewOfFile(mem);
    return nullptr;
  }
  record->mem = mem;
  record->size = info.RegionSize;
  if (size) *size = record->size;
  return mem;
}

int release(SegmentRecord* record) {
  if (record == nullptr) {
    DiagError("%s", "fail release: invalid id (null)\n");
    return -1;
  }
  if (record->mem != nullptr && record->size != 0) {
    ::UnmapViewOfFile(record->mem);
  } else {
    DiagError("fail release: invalid id (mem = %p, size = %zd)\n", record->mem,
              static_cast<ptrdiff_t>(record->size));
  }
  if (record->handle != nullptr) {
    ::CloseHandle(record->handle);
  } else {
    DiagError("%s", "fail release: invalid id (h = null)\n");
  }
  delete record;
  return 0;
}

bool ShmSegment::acquire(const std::string& name, size_t size, std::optional<bool> global) {
  release();
  if (global) global_ = *global;
  name_ = name;
  record_ = shm::acquire(name, size, global_);
  if (record_ == nullptr) return false;
  // When mapping fails the record stays: opened() is true and valid() false until release() or the
  // next acquire closes the handle.
  mem_ = get_mem(record_, &size_);
  return mem_ != nullptr;
}

void ShmSegment::release() {
  if (record_ == nullptr) return;
  // A segment that never mapped is closed without the "invalid id" line.
  if (record_->mem == nullptr) {
    ::CloseHandle(record_->handle);
    delete record_;
  } else {
    shm::release(record_);
  }
  record_ = nullptr;
  mem_ = nullptr;
  size_ = 0;
}

}  // namespace ipc::shm
