#pragma once
// Which known security products are installed, as one number in which each
// product owns a decimal digit. Only the client store scans (over WMI); every
// process reads the stored result.
#include <cstdint>
#include <string>
#include <vector>

struct SecuritySoftwareFlag {
  const wchar_t* name;
  int32_t flag;
};
// In the order they are tried against a display name.
extern const SecuritySoftwareFlag SecuritySoftwareFlags[5];

// The stored sum, or 0 while none is stored; starts the scan in the store.
int32_t GetSecuritySoftwareType();

// The sum of the distinct flags the display names show.
int32_t SumSecuritySoftwareFlags(const std::vector<std::wstring>& display_names);

// Display names of the anti-virus products the Security Center knows.
void QuerySecuritySoftware(std::vector<std::wstring>& display_names);

// Queries, sums and stores "SecuritySoftwareType".
void ScanSecuritySoftware();
