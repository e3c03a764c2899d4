#pragma once
// The archive formats the library's format handlers are reached by, and the
// compression methods named to it.
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

namespace arc {

enum class CompressionMethod : uint32_t {
  Copy = 0,
  Deflate = 1,
  Deflate64 = 2,
  BZip2 = 3,
  Lzma = 4,
  Lzma2 = 5,
  Ppmd = 6,
};

// The method's name as the library spells it; empty for an unknown value.
std::wstring MethodName(CompressionMethod method);

enum class FormatFeature : uint32_t {
  MultipleFiles = 1,
  SolidArchive = 2,
  CompressionLevel = 4,
  HeaderEncryption = 16,
  MultipleMethods = 64,
};

struct ArchiveFormatSpec {
  uint8_t id;
  std::wstring extension;  // with its leading point
  CompressionMethod default_method;
  uint32_t features;

  // The library's class id of this format's handler.
  GUID Guid() const;
  CompressionMethod DefaultMethod() const { return default_method; }
  bool HasFeature(FormatFeature feature) const {
    return (features & static_cast<uint32_t>(feature) & 0x7F) != 0;
  }
  bool operator==(const ArchiveFormatSpec& other) const { return id == other.id; }
};

inline const ArchiveFormatSpec kFormatZip{0x01, L".zip", CompressionMethod::Deflate, 0x4D};
inline const ArchiveFormatSpec kFormatBZip2{0x02, L".bz2", CompressionMethod::BZip2, 0x24};
inline const ArchiveFormatSpec kFormat7z{0x07, L".7z", CompressionMethod::Lzma2, 0x5F};
inline const ArchiveFormatSpec kFormatXz{0x0C, L".xz", CompressionMethod::Lzma2, 0x3C};
inline const ArchiveFormatSpec kFormatWim{0xE6, L".wim", CompressionMethod::Copy, 0x01};
inline const ArchiveFormatSpec kFormatTar{0xEE, L".tar", CompressionMethod::Copy, 0x21};
inline const ArchiveFormatSpec kFormatGZip{0xEF, L".gz", CompressionMethod::Deflate, 0x24};

inline const std::array<const ArchiveFormatSpec*, 7> kArchiveFormats{
    &kFormatZip, &kFormatBZip2, &kFormat7z, &kFormatXz, &kFormatWim, &kFormatTar, &kFormatGZip};

}  // namespace arc
