// Layout positions of containers and layouts built from XML.
#include <gtest/gtest.h>

#include "tesva/control/scroll_bar.h"
#include "tesva/layout/tab_layout.h"
#include "tesva/tesva_test_helpers.h"

using namespace Tesva;
using tesvatest::Tree;

namespace {
// The rectangles are in the coordinates of the whole tree, not relative to the parent. A missing
// control ends only this helper, so the calling test goes on with its other checks.
void ExpectRect(CControlUI* c, LONG l, LONG t, LONG r, LONG b) {
  ASSERT_NE(c, nullptr);
  const RECT& rc = c->GetPos();
  EXPECT_EQ(rc.left, l) << c->GetName().GetData();
  EXPECT_EQ(rc.top, t) << c->GetName().GetData();
  EXPECT_EQ(rc.right, r) << c->GetName().GetData();
  EXPECT_EQ(rc.bottom, b) << c->GetName().GetData();
}
}  // namespace

namespace {
// Each message adds one entry to all three lists, so the same index in each belongs to the same
// message. The type is copied into a string of its own. A recorder must be taken off the manager
// before it goes out of scope.
struct Recorder : INotifyUI {
  std::vector<std::wstring> types;
  std::vector<WPARAM> w;
  std::vector<LPARAM> l;
  void Notify(NotifyMsgUI& msg) override {
    types.push_back(msg.sType.GetData());
    w.push_back(msg.wParam);
    l.push_back(msg.lParam);
  }
};
}  // namespace

TEST(VerticalLayout, StretchersShareWhatFixedChildrenLeave) {
  // The stretcher gets 300 - 50 - 50 - 2 * 10 = 180, from 60 to 240.
  Tree t(L"<VerticalLayout childpadding=\"10\"><Control name=\"a\" height=\"50\"/><Control name=\"s\"/>"
         L"<Control name=\"b\" height=\"50\"/></VerticalLayout>",
         RECT{0, 0, 100, 300});
  ExpectRect(t[L"a"], 0, 0, 100, 50);
  ExpectRect(t[L"s"], 0, 60, 100, 240);
  ExpectRect(t[L"b"], 0, 250, 100, 300);

  // 101 does not divide evenly: the first child gets 50 and the last one takes the remaining 51,
  // so no pixel is left uncovered.
  Tree two(L"<VerticalLayout><Control name=\"a\"/><Control name=\"b\"/></VerticalLayout>", RECT{0, 0, 10, 101});
  ExpectRect(two[L"a"], 0, 0, 10, 50);
  ExpectRect(two[L"b"], 0, 50, 10, 101);
}

TEST(VerticalLayout, AlignmentPaddingAndMinimums) {
  struct Case {
    const wchar_t* valign;
    // The children need 60 + 40 = 100 of 300. The free 200 go below, half above or wholly above
    // them, so the first child starts at 0, 100 or 200.
    LONG top;
  } cases[] = {{L"top", 0}, {L"vcenter", 100}, {L"bottom", 200}};
  for (const Case& c : cases) {
    std::wstring xml = std::wstring(L"<VerticalLayout childvalign=\"") + c.valign +
                       L"\"><Control name=\"a\" height=\"60\"/><Control name=\"b\" height=\"40\"/></VerticalLayout>";
    Tree t(xml.c_str(), RECT{0, 0, 100, 300});
    ExpectRect(t[L"a"], 0, c.top, 100, c.top + 60);
  }
  // The left and right padding narrow a child that has no width of its own: 100 becomes 5 to 95.
  Tree padded(L"<VerticalLayout><Control name=\"a\" height=\"20\" padding=\"5,0,5,0\"/></VerticalLayout>", RECT{0, 0, 100, 100});
  ExpectRect(padded[L"a"], 5, 0, 95, 20);

  // Across the layout the free space is halved: (100 - 20) / 2 = 40.
  Tree centred(L"<VerticalLayout childalign=\"center\"><Control name=\"a\" width=\"20\" height=\"20\"/></VerticalLayout>",
               RECT{0, 0, 100, 100});
  ExpectRect(centred[L"a"], 40, 0, 60, 20);

  // An even share would be (100 - 10) / 2 = 45 for each stretcher. The minimum lifts "a" to 80,
  // and "b" has to start after that and not at 45.
  Tree min(L"<VerticalLayout><Control name=\"a\" minheight=\"80\"/><Control name=\"b\"/><Control name=\"c\" height=\"10\"/></VerticalLayout>",
           RECT{0, 0, 10, 100});
  ExpectRect(min[L"a"], 0, 0, 10, 80);
  EXPECT_EQ(min[L"b"]->GetPos().top, 80);
}

TEST(HorizontalLayout, DistributesWidthAndFillsTheHeight) {
  // Inside the insets 280 are left; 40, 60 and two gaps of 10 leave 160 for "s", from 60 to 220.
  // "b" keeps its own height of 20 at the top, while the others fill 10 to 90.
  Tree t(L"<HorizontalLayout inset=\"10,10,10,10\" childpadding=\"10\"><Control name=\"a\" width=\"40\"/>"
         L"<Control name=\"s\"/><Control name=\"b\" width=\"60\" height=\"20\"/></HorizontalLayout>",
         RECT{0, 0, 300, 100});
  ExpectRect(t[L"a"], 10, 10, 50, 90);
  ExpectRect(t[L"s"], 60, 10, 220, 90);
  ExpectRect(t[L"b"], 230, 10, 290, 30);

  // 100 - 40 = 60 and 100 - 20 = 80 put the child in the lower right corner.
  Tree right(L"<HorizontalLayout childalign=\"right\" childvalign=\"bottom\"><Control name=\"a\" width=\"40\" height=\"20\"/></HorizontalLayout>",
             RECT{0, 0, 100, 100});
  ExpectRect(right[L"a"], 60, 80, 100, 100);
}

TEST(HorizontalLayout, HorizontalBarCoversTheOverflowAndMovesTheChildrenWhateverTheAlignment) {
  // 150 + 10 + 150 of children in 200: a range of 110; with the bar shown the
  // child alignment does not place the row, the position moves it.
  for (const wchar_t* align : {L"left", L"center", L"right"}) {
    std::wstring xml = std::wstring(L"<HorizontalLayout hscrollbar=\"true\" childpadding=\"10\" childalign=\"") + align +
                       L"\"><Control name=\"a\" width=\"150\"/><Control name=\"b\" width=\"150\"/></HorizontalLayout>";
    Tree t(xml.c_str(), RECT{0, 0, 200, 100});
    auto* root = static_cast<CContainerUI*>(t.root->GetInterface(L"Container"));
    CScrollBarUI* bar = root->GetHorizontalScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsVisible()) << align;
    EXPECT_EQ(bar->GetScrollRange(), 110) << align;
    // The bar takes the lowest 16 pixels, so the children are laid out in a height of 84.
    ExpectRect(bar, 0, 84, 200, 100);
    ExpectRect(t[L"a"], 0, 0, 150, 84);
    ExpectRect(t[L"b"], 160, 0, 310, 84);
    // Setting the position moves the children at once, without another layout call: both shift
    // left by 40.
    root->SetScrollPos(SIZE{40, 0});
    EXPECT_EQ(bar->GetScrollPos(), 40) << align;
    ExpectRect(t[L"a"], -40, 0, 110, 84);
    ExpectRect(t[L"b"], 120, 0, 270, 84);
  }
}

TEST(HorizontalLayout, AcrossAlignmentCountsTheVerticalBarsRangeAndPosition) {
  // The tallest child (300) in 100 gives the vertical bar a range of 200;
  // the short child is aligned within the whole scrolled height.
  struct Case {
    const wchar_t* valign;
    // In the scrolled height of 300, centring gives (300 - 40) / 2 = 130 and the bottom 300 - 40 =
    // 260. Aligning in the visible 100 would give 30 and 60 instead.
    LONG top, bottom;  // of the 40-high child at position 0
  } cases[] = {{L"top", 0, 40}, {L"vcenter", 130, 170}, {L"bottom", 260, 300}};
  for (const Case& c : cases) {
    std::wstring xml = std::wstring(L"<HorizontalLayout vscrollbar=\"true\" childvalign=\"") + c.valign +
                       L"\"><Control name=\"tall\" width=\"50\" height=\"300\"/>"
                       L"<Control name=\"short\" width=\"50\" height=\"40\"/></HorizontalLayout>";
    Tree t(xml.c_str(), RECT{0, 0, 200, 100});
    auto* root = static_cast<CContainerUI*>(t.root->GetInterface(L"Container"));
    CScrollBarUI* bar = root->GetVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsVisible()) << c.valign;
    EXPECT_EQ(bar->GetScrollRange(), 200) << c.valign;
    // Laid out again with the range known.
    t.root->SetPos(RECT{0, 0, 200, 100}, false);
    ExpectRect(bar, 184, 0, 200, 100);
    ExpectRect(t[L"tall"], 0, 0, 50, 300);
    ExpectRect(t[L"short"], 50, c.top, 100, c.bottom);
    // Scrolling moves aligned children by the same 50 as the tall one, so the centred child goes
    // from 130 to 80.
    root->SetScrollPos(SIZE{0, 50});
    ExpectRect(t[L"tall"], 0, -50, 50, 250);
    ExpectRect(t[L"short"], 50, c.top - 50, 100, c.bottom - 50);
  }
}

TEST(Container, InsetFloatsAndHitTests) {
  // The insets leave 180 by 80; maxheight cuts the height to 50, so the child ends at 60 and not
  // at 90.
  Tree t(L"<Container inset=\"10,10,10,10\"><Control name=\"a\" maxheight=\"50\"/></Container>", RECT{0, 0, 200, 100});
  ExpectRect(t[L"a"], 10, 10, 190, 60);

  // "c" is centred both ways: (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20. For "p" the fractions
  // place the corner, 0.5 of 100 = 50, while its size still comes from width and height.
  Tree f(L"<Container><Control name=\"c\" float=\"true\" floatalign=\"center,vcenter\" width=\"20\" height=\"10\"/>"
         L"<Control name=\"p\" float=\"0.5,0,0.5,0\" width=\"10\" height=\"5\"/></Container>",
         RECT{0, 0, 100, 50});
  ExpectRect(f[L"c"], 40, 20, 60, 30);
  ExpectRect(f[L"p"], 50, 0, 60, 5);

  // With mousechild off the root answers for a point its child covers.
  Tree hit(L"<HorizontalLayout name=\"root\" mousechild=\"false\"><Control name=\"a\"/></HorizontalLayout>", RECT{0, 0, 100, 100});
  EXPECT_EQ(hit.pm.FindControl(POINT{10, 10}), hit[L"root"]);
  Tree hit2(L"<HorizontalLayout name=\"root\"><Control name=\"a\" width=\"50\"/><Control name=\"b\" mouse=\"false\"/></HorizontalLayout>",
            RECT{0, 0, 100, 100});
  EXPECT_EQ(hit2.pm.FindControl(POINT{10, 10}), hit2[L"a"]);
  // "b" covers this point but takes no mouse input, so the search falls back to its parent.
  EXPECT_EQ(hit2.pm.FindControl(POINT{70, 10}), hit2[L"root"]);
  EXPECT_EQ(hit2.pm.FindControl(POINT{170, 10}), nullptr);
}

TEST(Container, LinesAndPagesScrollByTheirSteps) {
  Tree t(L"<VerticalLayout vscrollbar=\"true\" hscrollbar=\"true\" inset=\"5,5,5,5\" scrollstepsize=\"7\">"
         L"<Control width=\"500\" height=\"600\"/></VerticalLayout>",
         RECT{0, 0, 200, 200});
  auto* root = static_cast<CContainerUI*>(t.root->GetInterface(L"Container"));
  ASSERT_TRUE(root->GetVerticalScrollBar()->IsVisible());
  ASSERT_TRUE(root->GetHorizontalScrollBar()->IsVisible());
  // A page is the visible height: the total less both insets and the other bar's thickness. The
  // width below follows the same rule.
  const int vpage = 200 - 10 - root->GetHorizontalScrollBar()->GetFixedHeight();
  const int hpage = 200 - 10 - root->GetVerticalScrollBar()->GetFixedWidth();
  root->LineDown();
  root->LineRight();
  // The step comes from scrollstepsize, 7, and not from the default line of 8.
  EXPECT_EQ(root->GetScrollPos().cy, 7);
  EXPECT_EQ(root->GetScrollPos().cx, 7);
  root->PageDown();
  root->PageRight();
  EXPECT_EQ(root->GetScrollPos().cy, 7 + vpage);
  EXPECT_EQ(root->GetScrollPos().cx, 7 + hpage);
  // The same steps in reverse must cancel out exactly, back to 0 on both axes.
  root->PageUp();
  root->LineUp();
  root->PageLeft();
  root->LineLeft();
  EXPECT_EQ(root->GetScrollPos().cy, 0);
  EXPECT_EQ(root->GetScrollPos().cx, 0);
  root->EndDown();
  root->EndRight();
  EXPECT_EQ(root->GetScrollPos().cy, root->GetScrollRange().cy);
  EXPECT_EQ(root->GetScrollPos().cx, root->GetScrollRange().cx);
}

TEST(Container, ScrollBarsAppearForOverflowAndScrollChildren) {
  Tree t(L"<VerticalLayout vscrollbar=\"true\"><Control name=\"a\" height=\"150\"/><Control name=\"b\" height=\"150\"/></VerticalLayout>",
         RECT{0, 0, 100, 200});
  auto* root = static_cast<CContainerUI*>(t.root->GetInterface(L"Container"));
  CScrollBarUI* bar = root->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsVisible());
  // 300 of children in 200 leave 100 to scroll. The bar covers 84 to 100, so the children are only
  // 84 wide.
  EXPECT_EQ(bar->GetScrollRange(), 100);
  ExpectRect(bar, 84, 0, 100, 200);
  ExpectRect(t[L"a"], 0, 0, 84, 150);
  root->SetScrollPos(SIZE{0, 30});
  ExpectRect(t[L"a"], 0, -30, 84, 120);
  // A position past the end is held at the range of 100, which brings the last child from 150 up
  // to 50.
  root->SetScrollPos(SIZE{0, 500});
  EXPECT_EQ(bar->GetScrollPos(), 100);
  ExpectRect(t[L"b"], 0, 50, 84, 200);

  // A line size of 0 from the skin must not divide by zero in "scroll".
  Recorder rec;
  t.pm.AddNotifier(&rec);
  bar->SetAttribute(L"linesize", L"0");
  // The position goes from 100 back to 0, a real move, so exactly one notification is expected.
  root->SetScrollPos(SIZE{0, 0});
  EXPECT_EQ(bar->GetScrollPos(), 0);
  ASSERT_EQ(rec.types.size(), 1u);
  EXPECT_EQ(rec.types[0], L"scroll");
  EXPECT_EQ(rec.w[0], 1u);  // (0 + 8) / 8 with the default line size
  root->SetScrollPos(SIZE{0, 0});
  EXPECT_EQ(rec.types.size(), 1u);  // no move, no notification
  // The recorder is destroyed before the tree, because it was declared later, so the manager must
  // let go of its pointer first.
  t.pm.RemoveNotifier(&rec);

  // A style alone creates the bar it names, and only that one: no hscrollbar attribute is needed,
  // and the vertical bar stays null.
  Tree styled(L"<Container hscrollbarstyle=\"height=&quot;12&quot;\"/>", RECT{0, 0, 10, 10});
  auto* c = static_cast<CContainerUI*>(styled.root->GetInterface(L"Container"));
  EXPECT_EQ(c->GetVerticalScrollBar(), nullptr);
  ASSERT_NE(c->GetHorizontalScrollBar(), nullptr);
  EXPECT_EQ(c->GetHorizontalScrollBar()->GetFixedHeight(), 12);
}

TEST(ScrollBar, ThumbLayoutFollowsRangeAndRoom) {
  CScrollBarUI bar;
  bar.SetPos(RECT{0, 0, 16, 100}, false);
  // Each end has a button as long as the bar is thick, 16, which leaves a track of 16 to 84, or
  // 68.
  EXPECT_EQ(bar.GetThumbRect().top, 16);
  EXPECT_EQ(bar.GetThumbRect().bottom, 84);  // range 0: the whole track
  bar.SetScrollRange(100);
  // thumb length = 100 * 68 / 200 = 34
  EXPECT_EQ(bar.GetThumbRect().bottom - bar.GetThumbRect().top, 34);
  // At the highest position the thumb must touch the end of the track.
  bar.SetScrollPos(100);
  EXPECT_EQ(bar.GetThumbRect().bottom, 84);
  // The formula gives 100 * 68 / 100100 = 0 here, so the minimum length takes over.
  bar.SetScrollRange(100000);
  EXPECT_EQ(bar.GetThumbRect().bottom - bar.GetThumbRect().top, 16);  // never shorter than the thickness
  // Between two buttons of 16 only 8 of the 40 remain, less than the shortest thumb, so none is
  // shown. The buttons keep their size.
  bar.SetPos(RECT{0, 0, 16, 40}, false);
  EXPECT_TRUE(::IsRectEmpty(&bar.GetThumbRect()));
  EXPECT_EQ(bar.GetButton1Rect().bottom, 16);
  EXPECT_EQ(bar.GetButton2Rect().top, 24);
  CScrollBarUI hor;
  // Turning the bar swaps its fixed side: the thickness of 16 becomes the height, and the width is
  // left open.
  hor.SetHorizontal(true);
  EXPECT_EQ(hor.GetFixedWidth(), 0);
  EXPECT_EQ(hor.GetFixedHeight(), 16);
}

TEST(TileLayout, CellsAndRows) {
  // Cells of 100 fit three times into 300, so the fourth child starts the second row at y 50.
  Tree t(L"<TileLayout itemsize=\"100,50\"><Control name=\"c0\" height=\"50\"/><Control name=\"c1\" height=\"50\"/>"
         L"<Control name=\"c2\" height=\"50\"/><Control name=\"c3\" height=\"50\"/><Control name=\"c4\" height=\"50\"/></TileLayout>",
         RECT{0, 0, 300, 200});
  ExpectRect(t[L"c0"], 0, 0, 100, 50);
  ExpectRect(t[L"c2"], 200, 0, 300, 50);
  ExpectRect(t[L"c3"], 0, 50, 100, 100);
  ExpectRect(t[L"c4"], 100, 50, 200, 100);
  // With a column count the width is divided instead: 300 / 4 = 75, even though only two cells are
  // used.
  Tree cols(L"<TileLayout columns=\"4\"><Control name=\"c0\" height=\"10\"/><Control name=\"c1\" height=\"10\"/></TileLayout>",
            RECT{0, 0, 300, 200});
  ExpectRect(cols[L"c1"], 75, 0, 150, 10);
}

TEST(TabLayout, OnePageAtATime) {
  Tree t(L"<TabLayout name=\"tabs\"><Control name=\"p0\"/><Control name=\"p1\"/><Control name=\"p2\"/></TabLayout>",
         RECT{0, 0, 100, 100});
  auto* tabs = static_cast<CTabLayoutUI*>(t.root->GetInterface(L"TabLayout"));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(t[L"p0"]->IsVisible());
  EXPECT_FALSE(t[L"p1"]->IsVisible());
  Recorder rec;
  t.pm.AddNotifier(&rec);
  EXPECT_TRUE(tabs->SelectItem(2));
  EXPECT_TRUE(t[L"p2"]->IsVisible());
  EXPECT_FALSE(t[L"p0"]->IsVisible());
  ASSERT_FALSE(rec.types.empty());
  EXPECT_EQ(rec.types.back(), L"tabselect");
  // wParam carries the new index and lParam the one before it.
  EXPECT_EQ(rec.w.back(), 2u);
  EXPECT_EQ(rec.l.back(), 0);
  size_t before = rec.types.size();
  // Selecting the current page again succeeds but must not notify.
  EXPECT_TRUE(tabs->SelectItem(2));
  EXPECT_EQ(rec.types.size(), before);
  // The valid indexes are 0 to 2, so 3 is refused.
  EXPECT_FALSE(tabs->SelectItem(3));
  tabs->SelectItem(1);
  tabs->SetDelayedDestroy(false);
  // Removing the page that is shown must pick another and make it visible; otherwise the layout
  // would show nothing.
  tabs->Remove(t[L"p1"]);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(tabs->GetItemAt(0)->IsVisible());
  t.pm.RemoveNotifier(&rec);

  // The page named in the markup must be current once both pages exist, not the default 0.
  Tree sel(L"<TabLayout selectedid=\"1\"><Control name=\"p0\"/><Control name=\"p1\"/></TabLayout>", RECT{0, 0, 10, 10});
  EXPECT_EQ(static_cast<CTabLayoutUI*>(sel.root->GetInterface(L"TabLayout"))->GetCurSel(), 1);
}

TEST(DialogBuilder, ResourcesAliasesDefaultsAndSkippedElements) {
  Tree t(L"<Window size=\"464,220\"><Font id=\"0\" name=\"Tahoma\" size=\"24px\"/><Font name=\"x\" default=\"true\"/>"
         L"<Default name=\"Control\" value=\"width=&quot;10&quot; height=&quot;7&quot;\"/>"
         L"<VerticalLayout name=\"v\"><hbox name=\"h\"><Control name=\"c\" width=\"20\"/><Unknown><Control name=\"lost\"/></Unknown>"
         L"</hbox></VerticalLayout></Window>",
         RECT{0, 0, 464, 220});
  ASSERT_NE(t.root, nullptr);
  // Window only carries settings, so the root is the first layout inside it. The hbox element is
  // an alias that yields a HorizontalLayout.
  EXPECT_STREQ(t.root->GetClass(), L"VerticalLayoutUI");
  EXPECT_STREQ(t[L"h"]->GetClass(), L"HorizontalLayoutUI");
  EXPECT_EQ(t.pm.GetFontInfo(0)->iSize, 24);
  EXPECT_EQ(t.pm.GetInitSize().cx, 0);  // no window yet: window attributes wait
  // The control's own width of 20 wins over the default of 10, while the height it does not set
  // comes from the default, 7.
  EXPECT_EQ(t[L"c"]->GetFixedWidth(), 20);
  EXPECT_EQ(t[L"c"]->GetFixedHeight(), 7);
  // An unknown element is skipped together with everything inside it.
  EXPECT_EQ(t[L"lost"], nullptr);
}

TEST(DialogBuilder, ControlsUnderANonContainerAreFreed) {
  // A control under a parent that cannot hold it ends the level; the
  // control is destroyed rather than leaked.
  Tree t(L"<VerticalLayout><ScrollBar name=\"bar\"><Control name=\"inner\"/></ScrollBar></VerticalLayout>", RECT{0, 0, 50, 50});
  ASSERT_NE(t[L"bar"], nullptr);
  EXPECT_EQ(t[L"inner"], nullptr);
}

TEST(DialogBuilder, IncludesFromTheSkinZipAndBoundsSelfInclusion) {
  // The resource settings are static and shared by all managers, so they are reset before the test
  // and again at its end, to keep the zip from leaking into other tests.
  CPaintManagerUI::ResetResourceSettingsForTesting();
  std::string zip = testsupport::ReadFile(tesvatest::Fixture(L"skin.zip"));
  CPaintManagerUI::SetResourceZip(zip.data(), static_cast<unsigned>(zip.size()));
  // The part is included twice because of its count, so the root ends up with two children.
  Tree t(L"<HorizontalLayout><Include source=\"include_part.xml\" count=\"2\"/></HorizontalLayout>", RECT{0, 0, 100, 20});
  auto* root = static_cast<CContainerUI*>(t.root->GetInterface(L"Container"));
  EXPECT_EQ(root->GetCount(), 2);

  UiDialogBuilder builder;
  CPaintManagerUI pm;
  // Here the source is a file name and not markup, so it is read from the zip set above.
  CControlUI* self = builder.Create(L"self_include.xml", nullptr, nullptr, &pm);
  ASSERT_NE(self, nullptr);  // ends instead of recursing for ever
  // The tree was never attached to a manager, so the test owns the root and deletes it.
  delete self;
  CPaintManagerUI::ResetResourceSettingsForTesting();
}
