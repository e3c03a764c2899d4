#pragma once
// Named shared-memory segments on the paging file, created or opened under
// ("Global" or "Local") + "\__IPC_SHM__" + name, shared with the client and the
// host applications.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ipc::shm {

// Security attributes that let the interactive user, SYSTEM and
// Administrators open the objects, and nobody else; null when they could not
// be built (default security then).
SECURITY_ATTRIBUTES* SharedObjectAttributes();

// UTF-8 name to the UTF-16 name of a system call.
std::wstring ToSystemName(const std::string& name);

struct SegmentRecord {
  HANDLE handle = nullptr;
  void* mem = nullptr;
  size_t size = 0;  // requested size until mapped, then the mapped size
};

// Creates or opens the mapping; an existing one keeps the size its creator gave.
SegmentRecord* acquire(const std::string& name, size_t size, bool global);
// Maps the whole segment once; later calls give the same address.
void* get_mem(SegmentRecord* record, size_t* size);
// Unmaps, closes and frees; -1 for a null record.
int release(SegmentRecord* record);

class ShmSegment {
 public:
  explicit ShmSegment(bool global = true) : global_(global) {}
  ~ShmSegment() { release(); }
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;

  // Releases what was held, then acquires and maps; true when mapped.
  bool acquire(const std::string& name, size_t size, std::optional<bool> global = {});
  void release();

  bool valid() const { return mem_ != nullptr; }
  bool opened() const { return record_ != nullptr; }
  void* get() const { return mem_; }
  size_t size() const { return size_; }
  const std::string& name() const { return name_; }
  bool global() const { return global_; }

 private:
  bool global_;
  std::string name_;
  SegmentRecord* record_ = nullptr;
  void* mem_ = nullptr;
  size_t size_ = 0;
};

}  // namespace ipc::shm
