#include "common/security_software.h"

#include <gtest/gtest.h>

TEST(SecuritySoftware, FlagSums) {
  struct Case {
    std::vector<std::wstring> names;
    int32_t expected;
  };
  const Case cases[] = {
      {{}, 0},
      {{L"Windows Defender"}, 0},
      {{L"360杀毒", L"360安全卫士"}, 10},
      {{L"Hestrel Security", L"火绒安全软件"}, 10001},
      {{L"瑞星杀毒软件", L"金山毒霸", L"Hestrel", L"360 Total Security", L"火绒"}, 11111},
      // The table entry tried first decides a name that holds two products.
      {{L"金山 360 bundle"}, 100},
      {{L"360 and 瑞星"}, 1000},
      // Names are matched exactly.
      {{L"hestrel", L"HESTREL"}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SumSecuritySoftwareFlags(c.names), c.expected);
}
