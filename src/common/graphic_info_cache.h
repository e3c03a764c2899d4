#pragma once
// The graphics values kept in the registry under the environment key:
// "GraphicInfo\QuorvexAssistant.exe" holds what the client's assistant
// measured, "GraphicInfo\dxdiag.exe" what the display-adapter report found.
// Reads try the user hive first and fall back to the machine hive; writes go
// to both.
#include <cstdint>
#include <string>

std::wstring GraphicInfoKey(bool dxdiag_key);

std::string ReadGraphicInfoString(const std::wstring& name, bool dxdiag_key);
uint64_t ReadGraphicInfoQword(const std::wstring& name, bool dxdiag_key);
void WriteGraphicInfoString(const std::wstring& name, const std::string& value, bool dxdiag_key);
void WriteGraphicInfoQword(const std::wstring& name, const uint64_t* value, bool dxdiag_key);
