// The container's child list: inserting at an index and moving a child, and
// what a refused index leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "tesva/core/container.h"
#include "tesva/tesva_test_helpers.h"

using namespace Tesva;

namespace {

// Builds a box with children a, b and c from markup, inserts or moves children by index, and
// compares the resulting order as one string of joined names. Refused calls are checked for side
// effects as well as for their result. Accepted children belong to the box, so they are made with
// new and not deleted here.
const wchar_t kBox[] = L"<VerticalLayout name=\"box\"><Control name=\"a\"/><Control name=\"b\"/><Control name=\"c\"/></VerticalLayout>";

CContainerUI* BoxOf(tesvatest::Tree& t) { return static_cast<CContainerUI*>(t[L"box"]->GetInterface(L"Container")); }

// One-letter names make the joined string show order and count together.
std::wstring Names(CContainerUI* box) {
  std::wstring s;
  for (int i = 0; i < box->GetCount(); ++i) s += box->GetItemAt(i)->GetName().GetData();
  return s;
}

}  // namespace

TEST(ContainerChildren, AddAtARefusedIndexLeavesTheControlUntouched) {
  tesvatest::Tree t(kBox, RECT{0, 0, 100, 90});
  CContainerUI* box = BoxOf(t);
  // With three children the insert positions are 0 to 3, so 4 is the first one refused.
  for (int index : {-1, 4, 100}) {
    SCOPED_TRACE(index);
    // Lives on the stack, so the box must not keep it after refusing it.
    CControlUI stray;
    stray.SetName(L"stray");
    EXPECT_FALSE(box->AddAt(&stray, index));
    EXPECT_EQ(Names(box), L"abc");
    EXPECT_EQ(stray.GetManager(), nullptr);
    EXPECT_EQ(stray.GetParent(), nullptr);
    EXPECT_EQ(t[L"stray"], nullptr);  // its name was not registered
    EXPECT_TRUE(stray.IsVisible());
  }
  // Accepted indices, the end included.
  auto* first = new CControlUI;
  first->SetName(L"0");
  ASSERT_TRUE(box->AddAt(first, 0));
  auto* last = new CControlUI;
  last->SetName(L"z");
  ASSERT_TRUE(box->AddAt(last, box->GetCount()));
  EXPECT_EQ(Names(box), L"0abcz");
  EXPECT_EQ(last->GetManager(), &t.pm);
  EXPECT_EQ(last->GetParent(), box);
  EXPECT_EQ(t[L"z"], last);
}

TEST(ContainerChildren, SetItemIndexToARefusedPlaceKeepsTheChild) {
  tesvatest::Tree t(kBox, RECT{0, 0, 100, 90});
  CContainerUI* box = BoxOf(t);
  CControlUI* a = t[L"a"];
  // A move adds no child, so the last place is 2, and 3 is refused although AddAt would accept it.
  for (int index : {-1, 3, 50}) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(box->SetItemIndex(a, index));
    EXPECT_EQ(Names(box), L"abc");
  }
  struct Move {
    const wchar_t* name;
    int index;
    const wchar_t* after;
  } moves[] = {{L"a", 2, L"bca"}, {L"a", 0, L"abc"}, {L"c", 1, L"acb"}, {L"b", 1, L"abc"}};
  // The moves build on each other, and the index is the child's final place: a to 2 turns abc into
  // bca, then a to 0 restores abc.
  for (const Move& m : moves) {
    EXPECT_TRUE(box->SetItemIndex(t[m.name], m.index)) << m.name << m.index;
    EXPECT_EQ(Names(box), m.after) << m.name << m.index;
  }
  CControlUI stranger;
  // Index 0 is valid; the call fails because the control is not a child of the box.
  EXPECT_FALSE(box->SetItemIndex(&stranger, 0));
  EXPECT_EQ(Names(box), L"abc");
}
