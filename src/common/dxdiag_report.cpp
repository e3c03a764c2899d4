/*
 * Runs the DirectX diagnostic tool and turns its text report into adapter records.
 * ParseDxdiagReport chooses the path, waits for the tool and opens the file; ParseDxdiagText then
 * reads it line by line, tracking whether the display section has begun and whether an adapter is
 * open but not yet stored.
 */
#include "common/dxdiag_report.h"

#include "common/contains_no_case.h"
#include "common/inspect_host.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"

#include <windows.h>

#include <filesystem>
#include <fstream>

namespace {

std::string LineValue(const std::wstring& line) {
  const size_t colon = line.find(L':');
  if (colon == std::wstring::npos) return {};
  // Cuts at the first colon, so the colons of a time of day stay in the value, as does the blank
  // after the label.
  return WideToUtf8(std::wstring_view(line).substr(colon + 1));
}

}  // namespace

std::wstring DxdiagReportFileName(const std::wstring& module_name) {
  std::wstring name = module_name;
  // "setup.exe" becomes "setup_", giving "setup_dxdiag.log". The search is case-sensitive.
  for (size_t at = name.find(L".exe"); at != std::wstring::npos; at = name.find(L".exe", at + 1))
    name.replace(at, 4, L"_");
  return name + L"dxdiag.log";
}

std::vector<GraphicCardInfo> ParseDxdiagText(std::wistream& report) {
  std::vector<GraphicCardInfo> cards;
  GraphicCardInfo card;  // not cleared between adapters: a missing line keeps the last value
  bool have_card = false;
  bool in_section = false;
  std::wstring line;
  while (std::getline(report, line)) {
    if (!in_section) {
      in_section = ContainsNoCase(line, L"Display Devices");
      continue;
    }
    if (ContainsNoCase(line, L"Card name:")) {
      card.name = LineValue(line);
      have_card = true;
    } else if (ContainsNoCase(line, L"Manufacturer:")) {
      if (have_card) card.manufacturer = LineValue(line);
    } else if (ContainsNoCase(line, L"Driver Version:")) {
      if (have_card) card.driver_version = LineValue(line);
    } else if (ContainsNoCase(line, L"Driver Date/Size:")) {
      // This line completes an adapter: a card name without a date line after it is never stored.
      // " 5/2/2023 10:30:00, 800 bytes" is cut to " 5/2/2023 10:30:00".
      if (have_card) {
        std::string date = LineValue(line);
        const size_t comma = date.find(',');
        if (comma != std::string::npos) date.resize(comma);
        card.driver_date = date;
        cards.push_back(card);
        have_card = false;
      }
    } else if (ContainsNoCase(line, L"Sound Devices")) {
      break;
    }
  }
  return cards;
}

std::vector<GraphicCardInfo> ParseDxdiagReport() {
  inspect::InspectHost& host = inspect::Host();
  const std::wstring path = ClientPaths::GetTempDir(TempDirKind::kRoot) +
                            DxdiagReportFileName(host.CurrentModuleName());
  // A dxdiag that hangs is ended at the bound, not left running.
  if (host.RunProcessAndWait(L"dxdiag", L"/t " + path, true, L"", SW_SHOWNORMAL,
                             kDxdiagTimeoutMs, true) != 0)
    return {};
  std::wifstream report{std::filesystem::path(path)};
  if (!report.is_open()) return {};
  return ParseDxdiagText(report);
}
