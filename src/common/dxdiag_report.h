#pragma once
// The display adapters as Windows' DirectX diagnostic tool lists them in its
// text report.
#include <istream>
#include <string>
#include <vector>

struct GraphicCardInfo {
  std::string name;
  std::string manufacturer;
  std::string driver_version;
  std::string driver_date;
};

// dxdiag can hang on a broken driver; the wait for it ends after this.
inline constexpr unsigned kDxdiagTimeoutMs = 60'000;

// "<program name with every .exe turned into _>dxdiag.log".
std::wstring DxdiagReportFileName(const std::wstring& module_name);

// The adapters of the report's "Display Devices" section, in report order.
std::vector<GraphicCardInfo> ParseDxdiagText(std::wistream& report);

// Runs dxdiag into the product's temporary folder and parses its report;
// empty when the tool fails or lists no adapter.
std::vector<GraphicCardInfo> ParseDxdiagReport();
