#pragma once
// The small allocation functions of the archive code's family.
#include <cstddef>

namespace arc {

void* PlainAlloc(size_t size);  // null for 0
void PlainFree(void* block);
// Committed read-write pages, for middle-sized and big blocks alike.
void* PageAlloc(size_t size);  // null for 0
void PageFree(void* block);
// Aligned to 128 bytes; the raw block's address sits in the 8 bytes below.
void* AlignedAlloc128(size_t size);  // null when the size overflows
void AlignedFree128(void* block);

}  // namespace arc
