/*
 * Spells compression methods as text and builds the class ids that select a format's handler.
 */
#include "archive/archive_format.h"

namespace arc {

std::wstring MethodName(CompressionMethod method) {
  switch (method) {
    case CompressionMethod::Copy: return L"Copy";
    case CompressionMethod::Deflate: return L"Deflate";
    case CompressionMethod::Deflate64: return L"Deflate64";
    case CompressionMethod::BZip2: return L"BZip2";
    case CompressionMethod::Lzma: return L"LZMA";
    case CompressionMethod::Lzma2: return L"LZMA2";
    case CompressionMethod::Ppmd: return L"PPMd";
  }
  return {};
}

GUID ArchiveFormatSpec::Guid() const {
  // Only the id byte varies: 7z, with id 0x07, gives 23170F69-40C1-278A-1000-000110070000.
  return GUID{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, id, 0x00, 0x00}};
}

}  // namespace arc
