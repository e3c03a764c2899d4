// The scroll bar's orientation switch and the sizes it leaves.
#include <gtest/gtest.h>

#include "tesva/control/scroll_bar.h"

using namespace Tesva;

TEST(ScrollBar, TurningHorizontalDropsAWidthUnlessAHeightIsSet) {
  struct Case {
    const char* what;
    int width, height;        // fixed size before "hor"
    int horWidth, horHeight;  // after
  } cases[] = {
      {"the constructor's vertical bar", -1, -1, 0, 16},
      {"a width from the skin goes too", 100, 0, 0, 16},
      {"a height of its own keeps both", 100, 10, 100, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CScrollBarUI bar;
    if (k.width >= 0) bar.SetFixedWidth(k.width);
    if (k.height >= 0) bar.SetFixedHeight(k.height);
    bar.SetAttribute(L"hor", L"TRUE");
    EXPECT_TRUE(bar.IsHorizontal());
    EXPECT_EQ(bar.GetFixedWidth(), k.horWidth);
    EXPECT_EQ(bar.GetFixedHeight(), k.horHeight);
  }
  // Back to vertical: a bar without a width gets 16 and loses its height.
  CScrollBarUI bar;
  bar.SetHorizontal(true);
  bar.SetHorizontal(false);
  EXPECT_EQ(bar.GetFixedWidth(), 16);
  EXPECT_EQ(bar.GetFixedHeight(), 0);
}
