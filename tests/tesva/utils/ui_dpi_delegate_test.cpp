/*
 * Checks DPI scaling and the multicast event source. The scaling test moves one object through
 * several DPI values, so each group of expectations depends on the SetScale call before it. The
 * event test registers member functions of shared listeners and reads their call counts to see who
 * was reached.
 */
#include <gtest/gtest.h>

#include "tesva/utils/ui_delegate.h"
#include "tesva/utils/ui_dpi.h"

using namespace Tesva;

TEST(UiDpi, ScalesWithoutLettingValuesVanish) {
  UiDpi dpi;
  EXPECT_EQ(dpi.GetScale(), 100);
  EXPECT_EQ(dpi.Scale(37), 37);
  RECT rc{1, 2, 3, 4};
  dpi.ScaleRect(&rc);
  EXPECT_EQ(rc.right, 3);
  // 144 DPI over the standard 96 is 150 %; 1 then becomes 1.5, which rounds away from zero to 2,
  // and -1 to -2.
  EXPECT_EQ(dpi.SetScale(144), 150);
  EXPECT_EQ(dpi.GetInitialScale(), 100);
  EXPECT_EQ(dpi.GetDPI(), 144);
  EXPECT_EQ(dpi.Scale(1), 2);
  EXPECT_EQ(dpi.Scale(-1), -2);
  EXPECT_EQ(dpi.Scale(0), 0);
  EXPECT_EQ(dpi.ScaleBack(150), 100);
  dpi.SetScale(24);  // 25 %
  // A quarter would round to 0, but a non-zero value keeps at least 1 and its sign.
  EXPECT_EQ(dpi.Scale(1), 1);
  EXPECT_EQ(dpi.Scale(-1), -1);
  dpi.SetScale(120);  // 125 %
  UiRect r(1, 1, 4, 4);
  dpi.ScaleRect(&r);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 5);
  EXPECT_EQ(r.bottom, 5);
  SIZE sz{8, 4};
  UiSize scaled = dpi.GetScaledSize(sz);
  EXPECT_EQ(scaled.cx, 10);
  EXPECT_EQ(scaled.cy, 5);
}

namespace {
struct Listener {
  int calls = 0;
  bool answer = true;
  bool On(void*) {
    ++calls;
    return answer;
  }
  bool Other(void*) {
    ++calls;
    return true;
  }
};
}  // namespace

TEST(UiEventSource, FiresInOrderUntilAListenerRefuses) {
  UiEventSource empty;
  EXPECT_FALSE(empty.HasListeners());
  EXPECT_TRUE(empty.Fire(nullptr));

  Listener a, b, c;
  UiEventSource source;
  source += MakeDelegate(&a, &Listener::On);
  source += MakeDelegate(&a, &Listener::On);  // the same pair is stored once
  source += MakeDelegate(&a, &Listener::Other);
  source += MakeDelegate(&b, &Listener::On);
  source += MakeDelegate(&c, &Listener::On);
  EXPECT_TRUE(source.HasListeners());
  EXPECT_TRUE(source.Fire(nullptr));
  // One call through On and one through Other.
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(c.calls, 1);
  b.answer = false;
  EXPECT_FALSE(source.Fire(nullptr));
  EXPECT_EQ(b.calls, 2);
  EXPECT_EQ(c.calls, 1);  // never reached after the refusal
}
