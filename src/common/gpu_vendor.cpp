#include "common/gpu_vendor.h"

#include "common/contains_no_case.h"

namespace {

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// "ATI" is also a piece of many ordinary words ("CORPORATION", "Integration"),
// so it names the vendor only when it stands as a word of its own.
bool ContainsWord(const std::string& text, const std::string& word) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !IsWordChar(text[at - 1]);
    const size_t end = at + word.size();
    const bool ends = end == text.size() || !IsWordChar(text[end]);
    if (starts && ends) return true;
  }
  return false;
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

std::string ClassifyGpuVendor(const std::string& vendor, const std::string& renderer) {
  const std::string joined = vendor + " " + renderer;
  if (Contains(joined, "NVIDIA")) return "NVIDIA";
  if (Contains(joined, "AMD")) return "AMD";
  if (ContainsWord(joined, "ATI")) return "AMD";
  if (Contains(joined, "Radeon")) return "AMD";
  if (Contains(joined, "Intel")) return "Intel";
  if (Contains(joined, "Qualcomm")) return "Qualcomm";
  if (ContainsNoCase(joined, "microsoft")) return "Microsoft";
  return "UNKNOWN";
}
