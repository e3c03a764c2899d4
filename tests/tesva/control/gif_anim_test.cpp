// Animated images: frame stepping on the manager timer, per-frame delays,
// stopping when hidden, and the frame a paint shows.
#include <gtest/gtest.h>

#include "tesva/control/control_test_support.h"
#include "tesva/control/gif_anim.h"

using namespace Tesva;
using namespace controltest;

namespace {
class ProbeGif : public CGifAnimUI {
 public:
  using CGifAnimUI::FrameDelay;
  HBITMAP Bitmap() const { return m_pGifImage ? m_pGifImage->hBitmap : nullptr; }
  void* Delays() const { return m_pPropertyItem; }
};

CGifAnimUI* Gif(WindowTree& t) { return static_cast<CGifAnimUI*>(t[L"gif"]->GetInterface(L"GifAnim")); }
}  // namespace

TEST(GifAnim, PlaysFramesOnTimer100WithTheirDelays) {
  SkinZip skin;
  WindowTree t(L"<GifAnim name=\"gif\" bkimage=\"images/anim.gif\"/>", RECT{0, 0, 40, 40});
  CGifAnimUI* gif = Gif(t);
  ASSERT_NE(gif, nullptr);
  EXPECT_STREQ(gif->GetClass(), L"GifAnimUI");
  EXPECT_EQ(gif->GetFrameCount(), 3u);
  EXPECT_TRUE(gif->IsPlaying());
  EXPECT_TRUE(HasTimer(t.w.pm, gif, 100));
  for (UINT expected : {1u, 2u, 0u, 1u}) {
    Send(gif, UIEVENT_TIMER, 0, 0, 100);
    EXPECT_EQ(gif->GetCurrentFrame(), expected);
    EXPECT_TRUE(HasTimer(t.w.pm, gif, 100));
  }
  Send(gif, UIEVENT_TIMER, 0, 0, 7);  // another id changes nothing
  EXPECT_EQ(gif->GetCurrentFrame(), 1u);

  ProbeGif probe;
  probe.SetAttribute(L"autoplay", L"false");
  probe.SetBkImage(L"images/anim.gif");
  probe.DoInit();
  ASSERT_EQ(probe.GetFrameCount(), 3u);
  EXPECT_FALSE(probe.IsPlaying());
  EXPECT_EQ(probe.FrameDelay(0), 50u);
  EXPECT_EQ(probe.FrameDelay(1), 100u);  // a zero delay shows for 100 ms
  EXPECT_EQ(probe.FrameDelay(2), 100u);
  EXPECT_EQ(probe.FrameDelay(9), 100u);  // past the file's delay list
}

TEST(GifAnim, HidingStopsAtFrameZeroAndShowingPlaysAgain) {
  SkinZip skin;
  WindowTree t(L"<GifAnim name=\"gif\" bkimage=\"images/anim.gif\"/>", RECT{0, 0, 40, 40});
  CGifAnimUI* gif = Gif(t);
  Send(gif, UIEVENT_TIMER, 0, 0, 100);
  ASSERT_EQ(gif->GetCurrentFrame(), 1u);
  gif->SetVisible(false);
  EXPECT_FALSE(gif->IsPlaying());
  EXPECT_EQ(gif->GetCurrentFrame(), 0u);
  EXPECT_FALSE(HasTimer(t.w.pm, gif, 100));
  gif->SetVisible(true);
  EXPECT_TRUE(gif->IsPlaying());
  EXPECT_TRUE(HasTimer(t.w.pm, gif, 100));

  // A new image stops the old one; the next paint loads and plays it.
  gif->SetBkImage(L"images/still.gif");
  EXPECT_FALSE(gif->IsPlaying());
  EXPECT_EQ(gif->GetFrameCount(), 0u);
  tesvatest::Canvas c(40, 40);
  gif->DoPaint(c.dc(), RECT{0, 0, 40, 40}, nullptr);
  EXPECT_EQ(gif->GetFrameCount(), 1u);
  EXPECT_FALSE(gif->IsPlaying());  // one frame never starts the timer
  EXPECT_FALSE(HasTimer(t.w.pm, gif, 100));
  EXPECT_TRUE(Near(c.Rgb(20, 20), 0xFF0000));
}

TEST(GifAnim, EachPaintShowsTheFrameTheOneBeforeSelected) {
  SkinZip skin;
  WindowTree t(L"<GifAnim name=\"gif\" bkimage=\"images/anim.gif\" bkcolor=\"#FF00FFFF\"/>", RECT{0, 0, 40, 40});
  CGifAnimUI* gif = Gif(t);
  tesvatest::Canvas c(40, 40);
  RECT all{0, 0, 40, 40};
  gif->DoPaint(c.dc(), all, nullptr);
  EXPECT_TRUE(Near(c.Rgb(20, 20), 0xFF0000));  // frame 0, no background colour
  Send(gif, UIEVENT_TIMER, 0, 0, 100);
  gif->DoPaint(c.dc(), all, nullptr);
  EXPECT_TRUE(Near(c.Rgb(20, 20), 0xFF0000));
  gif->DoPaint(c.dc(), all, nullptr);
  EXPECT_TRUE(Near(c.Rgb(20, 20), 0x00FF00));
  // Outside the paint rect nothing is drawn.
  tesvatest::Canvas blank(40, 40);
  gif->DoPaint(blank.dc(), RECT{100, 100, 120, 120}, nullptr);
  EXPECT_TRUE(Near(blank.Rgb(20, 20), 0xFFFFFF));
}

TEST(GifAnim, ClicksSendNothingAndAutosizeTakesTheImageSize) {
  SkinZip skin;
  WindowTree t(L"<GifAnim name=\"gif\" autosize=\"true\" bkimage=\"images/anim.gif\"/>", RECT{0, 0, 40, 40});
  Notifications n;
  t.w.pm.AddNotifier(&n);
  CGifAnimUI* gif = Gif(t);
  EXPECT_EQ(gif->GetFixedWidth(), 8);
  EXPECT_EQ(gif->GetFixedHeight(), 8);
  Send(gif, UIEVENT_BUTTONDOWN, 5, 5);
  Send(gif, UIEVENT_BUTTONUP, 5, 5);
  tesvatest::PumpMessagesButTimers();
  EXPECT_TRUE(n.got.empty());
  t.w.pm.RemoveNotifier(&n);
}

TEST(GifAnim, ATimerTickWithoutAnImageIsHarmless) {
  CGifAnimUI gif;
  Send(&gif, UIEVENT_TIMER, 0, 0, 100);
  EXPECT_EQ(gif.GetCurrentFrame(), 0u);
  gif.SetBkImage(L"images/missing.gif");
  tesvatest::Canvas c(10, 10);
  gif.DoPaint(c.dc(), RECT{0, 0, 10, 10}, nullptr);
  EXPECT_EQ(gif.GetFrameCount(), 0u);
}

TEST(GifAnim, InitialisedAgainFreesTheImageItHeld) {
  SkinZip skin;
  // A still image that the decoder reads as well carries a bitmap beside
  // GDI+'s image: the first load's goes.
  ProbeGif still;
  still.SetAttribute(L"autoplay", L"false");
  still.SetBkImage(L"images/red.png");
  still.DoInit();
  HBITMAP first = still.Bitmap();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(::GetObjectType(first), static_cast<DWORD>(OBJ_BITMAP));
  still.DoInit();
  EXPECT_EQ(::GetObjectType(first), 0u);  // the first load's bitmap is gone
  ASSERT_NE(still.Bitmap(), nullptr);
  EXPECT_EQ(::GetObjectType(still.Bitmap()), static_cast<DWORD>(OBJ_BITMAP));
  EXPECT_EQ(still.GetFrameCount(), 1u);

  // An animation is GDI+'s alone; its delays are read again.
  ProbeGif gif;
  gif.SetAttribute(L"autoplay", L"false");
  gif.SetBkImage(L"images/anim.gif");
  gif.DoInit();
  EXPECT_EQ(gif.Bitmap(), nullptr);
  ASSERT_NE(gif.Delays(), nullptr);
  gif.DoInit();
  EXPECT_EQ(gif.GetFrameCount(), 3u);
  EXPECT_NE(gif.Delays(), nullptr);
}
