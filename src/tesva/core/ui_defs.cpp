/*
 * Turns skin attribute text into values without reporting errors: null gives false or zeros, and
 * numbers missing at the end stay 0.
 */
#include "tesva/core/ui_defs.h"

#include <cstdlib>
#include <cwchar>

namespace Tesva {

bool ParseBool(const wchar_t* value) { return value != nullptr && _wcsicmp(value, L"true") == 0; }

DWORD ParseColor(const wchar_t* value) {
  if (value == nullptr) return 0;
  // The # is optional: "#FF102030" and "FF102030" both give 0xFF102030.
  if (*value == L'#') ++value;
  wchar_t* end = nullptr;
  return static_cast<DWORD>(wcstoul(value, &end, 16));
}

UiRect ParseRect(const wchar_t* value) {
  long v[4] = {0, 0, 0, 0};
  if (value != nullptr) {
    const wchar_t* p = value;
    for (int i = 0; i < 4 && *p; ++i) {
      wchar_t* end = nullptr;
      v[i] = wcstol(p, &end, 10);
      if (end == nullptr || *end == L'\0') break;
      // Skips one separator of whatever kind: "4,8" sets v[0] to 4, moves p to the 8 and leaves
      // the rest 0.
      p = end + 1;
    }
  }
  return UiRect(v[0], v[1], v[2], v[3]);
}

UiSize ParseSize(const wchar_t* value) {
  long v[2] = {0, 0};
  if (value != nullptr) {
    const wchar_t* p = value;
    for (int i = 0; i < 2 && *p; ++i) {
      wchar_t* end = nullptr;
      v[i] = wcstol(p, &end, 10);
      if (end == nullptr || *end == L'\0') break;
      p = end + 1;
    }
  }
  return UiSize(v[0], v[1]);
}

}  // namespace Tesva
