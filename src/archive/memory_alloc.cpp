#include "archive/memory_alloc.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>

namespace arc {

namespace {
constexpr size_t kAlignment = 128;
}

void* PlainAlloc(size_t size) { return size == 0 ? nullptr : std::malloc(size); }

void PlainFree(void* block) { std::free(block); }

void* PageAlloc(size_t size) {
  if (size == 0) return nullptr;
  return ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void PageFree(void* block) {
  if (block) ::VirtualFree(block, 0, MEM_RELEASE);
}

void* AlignedAlloc128(size_t size) {
  if (size > SIZE_MAX - kAlignment) return nullptr;
  void* raw = std::malloc(size + kAlignment);
  if (!raw) return nullptr;
  // At least 8 bytes lie below the aligned address: malloc's blocks are
  // 16-byte aligned, so the next multiple of 128 is 16 to 128 bytes up.
  const auto aligned =
      (reinterpret_cast<uintptr_t>(raw) + kAlignment) & ~static_cast<uintptr_t>(kAlignment - 1);
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return reinterpret_cast<void*>(aligned);
}

void AlignedFree128(void* block) {
  if (block) std::free(static_cast<void**>(block)[-1]);
}

}  // namespace arc
