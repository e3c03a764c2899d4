/*
 * Reads and writes cached graphics values under one of two registry keys, picked by the dxdiag
 * flag. A read turns to the machine hive when the user hive gives nothing, and a write stores the
 * same value in both. Text is UTF-8 for callers and wide in the registry.
 */
#include "common/graphic_info_cache.h"

#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/registry.h"

std::wstring GraphicInfoKey(bool dxdiag_key) {
  return ClientPaths::Instance().GetEnvKey() + L"\\GraphicInfo\\" +
         (dxdiag_key ? L"dxdiag.exe" : L"QuorvexAssistant.exe");
}

std::string ReadGraphicInfoString(const std::wstring& name, bool dxdiag_key) {
  const std::wstring key = GraphicInfoKey(dxdiag_key);
  std::string value = WideToUtf8(RegReadString(HKEY_CURRENT_USER, key, name, L""));
  if (!value.empty()) return value;
  return WideToUtf8(RegReadString(HKEY_LOCAL_MACHINE, key, name, L""));
}

uint64_t ReadGraphicInfoQword(const std::wstring& name, bool dxdiag_key) {
  const std::wstring key = GraphicInfoKey(dxdiag_key);
  const uint64_t value = static_cast<uint64_t>(RegReadQword(HKEY_CURRENT_USER, key, name, 0));
  // Zero stands for missing, so a 0 stored in the user hive also falls through to the machine
  // hive.
  if (value != 0) return value;
  return static_cast<uint64_t>(RegReadQword(HKEY_LOCAL_MACHINE, key, name, 0));
}

void WriteGraphicInfoString(const std::wstring& name, const std::string& value, bool dxdiag_key) {
  const std::wstring key = GraphicInfoKey(dxdiag_key);
  const std::wstring wide = Utf8ToWide(value);
  RegWriteString(HKEY_CURRENT_USER, key, name, wide);
  RegWriteString(HKEY_LOCAL_MACHINE, key, name, wide);
}

// The pointer must not be null. The casts keep all 64 bits, and ReadGraphicInfoQword casts them
// back.
void WriteGraphicInfoQword(const std::wstring& name, const uint64_t* value, bool dxdiag_key) {
  const std::wstring key = GraphicInfoKey(dxdiag_key);
  RegWriteQword(HKEY_CURRENT_USER, key, name, static_cast<int64_t>(*value));
  RegWriteQword(HKEY_LOCAL_MACHINE, key, name, static_cast<int64_t>(*value));
}
