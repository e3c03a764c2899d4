// The ring: its image turns 36 degrees per timer tick around the centre.
#include <gtest/gtest.h>

#include "tesva/control/control_test_support.h"
#include "tesva/control/ring.h"

using namespace Tesva;
using namespace controltest;

namespace {
CRingUI* RingOf(WindowTree& t) { return static_cast<CRingUI*>(t[L"r"]->GetInterface(L"Ring")); }
DWORD CornerAfterPaint(CRingUI* ring) {
  tesvatest::Canvas c(30, 30);
  ring->PaintBkImage(c.dc());
  return c.Rgb(4, 4);
}
}  // namespace

TEST(Ring, TenTicksTurnTheImageOnce) {
  SkinZip skin;
  // The grid image: red top-left corner, navy bottom-right corner.
  WindowTree t(L"<Ring name=\"r\" bkimage=\"images/grid.png\"/>", RECT{0, 0, 30, 30});
  CRingUI* ring = RingOf(t);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->GetInterface(L"ring"), nullptr);  // the name is case-sensitive
  EXPECT_FALSE(HasTimer(t.w.pm, ring, 100));         // the image loads at the first paint
  EXPECT_TRUE(Near(CornerAfterPaint(ring), 0xFF0000));
  EXPECT_TRUE(HasTimer(t.w.pm, ring, 100));
  for (int i = 0; i < 5; ++i) Send(ring, UIEVENT_TIMER, 0, 0, 100);
  EXPECT_FLOAT_EQ(ring->GetAngle(), 180.0f);
  EXPECT_TRUE(Near(CornerAfterPaint(ring), 0x000080));
  for (int i = 0; i < 5; ++i) Send(ring, UIEVENT_TIMER, 0, 0, 100);
  EXPECT_FLOAT_EQ(ring->GetAngle(), 360.0f);
  EXPECT_TRUE(Near(CornerAfterPaint(ring), 0xFF0000));
  Send(ring, UIEVENT_TIMER, 0, 0, 100);
  EXPECT_FLOAT_EQ(ring->GetAngle(), 36.0f);

  // A new image loads at the next paint and keeps the angle.
  for (int i = 0; i < 4; ++i) Send(ring, UIEVENT_TIMER, 0, 0, 100);
  ring->SetAttribute(L"bkimage", L"images/red.png");
  EXPECT_FALSE(ring->HasImage());
  EXPECT_FLOAT_EQ(ring->GetAngle(), 180.0f);
  EXPECT_TRUE(Near(CornerAfterPaint(ring), 0xFF0000));
  EXPECT_TRUE(ring->HasImage());
}

TEST(Ring, WithoutAnImageItIsALabelAndStartsNoTimer) {
  SkinZip skin;
  WindowTree t(L"<Ring name=\"r\" text=\"busy\" bkcolor=\"#FF00FF00\"/>", RECT{0, 0, 30, 30});
  CRingUI* ring = RingOf(t);
  tesvatest::Canvas c(30, 30);
  ring->Paint(c.dc(), RECT{0, 0, 30, 30});
  EXPECT_TRUE(Near(c.Rgb(1, 1), 0x00FF00));
  EXPECT_FALSE(ring->HasImage());
  EXPECT_FALSE(HasTimer(t.w.pm, ring, 100));
}
