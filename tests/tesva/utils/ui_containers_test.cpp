/*
 * Pins down the rules that callers of the pointer array, the string map and the rectangle can rely
 * on. The array tests follow capacity and bounds checks, and the map tests compute bucket numbers
 * with the map's own HashKey to predict the enumeration order. That order depends on both the
 * bucket and the position in its chain, so a lookup that moves a hit to the head changes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tesva/utils/ui_ptr_array.h"
#include "tesva/utils/ui_rect.h"
#include "tesva/utils/ui_string_ptr_map.h"

using namespace Tesva;

TEST(UiPtrArray, GrowsFromElevenByDoubling) {
  UiPtrArray a;
  int v[30];
  ASSERT_TRUE(a.Add(&v[0]));
  EXPECT_EQ(a.GetCapacity(), 11);
  for (int i = 1; i < 11; ++i) a.Add(&v[i]);
  // The eleventh element still fits, yet it doubles the capacity: growth happens as soon as the
  // count reaches the capacity.
  EXPECT_EQ(a.GetCapacity(), 22);
  EXPECT_EQ(a.GetSize(), 11);
  EXPECT_EQ(a.Find(&v[5]), 5);
  EXPECT_EQ(a.GetAt(11), nullptr);
  EXPECT_EQ(a.GetAt(-1), nullptr);
}

TEST(UiPtrArray, InsertRemoveAndSetCheckTheirIndexes) {
  UiPtrArray a;
  int v[4];
  a.Add(&v[0]);
  a.Add(&v[2]);
  EXPECT_TRUE(a.InsertAt(1, &v[1]));
  EXPECT_TRUE(a.InsertAt(3, &v[3]));  // at the count: append
  EXPECT_FALSE(a.InsertAt(5, &v[3]));
  EXPECT_FALSE(a.InsertAt(-1, &v[3]));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.GetAt(i), &v[i]);
  EXPECT_TRUE(a.RemoveAt(0));
  // Three elements are left after the removal, so the valid indexes are 0 to 2.
  EXPECT_FALSE(a.RemoveAt(3));
  EXPECT_EQ(a.GetAt(0), &v[1]);
  EXPECT_FALSE(a.SetAt(3, &v[0]));
  UiPtrArray copy(a);
  EXPECT_EQ(copy.GetSize(), 3);
  // Resize drops the old contents: index 2 held &v[3] before and reads null after.
  a.Resize(4);
  EXPECT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a.GetAt(2), nullptr);
  a.Empty();
  EXPECT_TRUE(a.IsEmpty());
}

TEST(UiStringPtrMap, BucketsHashAndEnumerationOrder) {
  UiStringPtrMap small(5);
  // A small request is raised to 16 buckets, while 83 below is kept as given.
  EXPECT_EQ(small.GetBucketCount(), 16);
  EXPECT_NE(UiStringPtrMap::HashKey(L"ab"), UiStringPtrMap::HashKey(L"ba"));
  // From the last character backwards: 'b' then 'a'.
  EXPECT_EQ(UiStringPtrMap::HashKey(L"ab"), static_cast<unsigned>(L'b') * 33u + L'a');

  UiStringPtrMap map(83);
  int a = 1, b = 2, c = 3;
  EXPECT_TRUE(map.Insert(L"alpha", &a));
  EXPECT_FALSE(map.Insert(L"alpha", &b));
  EXPECT_EQ(map.Find(L"alpha"), &a);
  EXPECT_EQ(map.Set(L"alpha", &b), &a);
  EXPECT_EQ(map.Find(L"alpha"), &b);
  EXPECT_EQ(map.Set(L"beta", &c), nullptr);
  EXPECT_EQ(map.GetSize(), 2);
  EXPECT_EQ(map.Find(L"ALPHA"), nullptr);  // keys are case-sensitive

  // The first key enumerated is one of the highest-numbered non-empty bucket.
  unsigned ba = UiStringPtrMap::HashKey(L"alpha") % 83, bb = UiStringPtrMap::HashKey(L"beta") % 83;
  EXPECT_STREQ(map.GetKeyAt(0), ba > bb ? L"alpha" : L"beta");
  EXPECT_EQ(map.GetKeyAt(2), nullptr);
  EXPECT_TRUE(map.Remove(L"alpha"));
  EXPECT_FALSE(map.Remove(L"alpha"));
  map.RemoveAll();
  EXPECT_EQ(map.GetSize(), 0);
  EXPECT_EQ(map.GetBucketCount(), 83);
  map.Resize(0);
  EXPECT_FALSE(map.Insert(L"x", &a));
  EXPECT_EQ(map.Set(L"x", &a), &a);  // no buckets: the value comes back
}

TEST(UiStringPtrMap, HitsMoveToTheHeadOfTheirChain) {
  UiStringPtrMap map(16);
  int v[40];
  // Keys that share one bucket: find several with the same hash slot.
  std::vector<std::wstring> same;
  // Gathers three keys that land in bucket 3 of 16; the bound on i ends the search if the hash
  // never yields enough.
  for (int i = 0; same.size() < 3 && i < 5000; ++i) {
    std::wstring k = L"k" + std::to_wstring(i);
    if (UiStringPtrMap::HashKey(k.c_str()) % 16 == 3) same.push_back(k);
  }
  ASSERT_EQ(same.size(), 3u);
  for (int i = 0; i < 3; ++i) map.Insert(same[i].c_str(), &v[i]);
  // Inserted at the head: the last one leads.
  EXPECT_EQ(std::wstring(map.GetKeyAt(0)), same[2]);
  // With true, the hit moves to the head of its chain and so becomes the first key enumerated;
  // with false, the order stays.
  map.Find(same[0].c_str(), true);
  EXPECT_EQ(std::wstring(map.GetKeyAt(0)), same[0]);
  map.Find(same[1].c_str(), false);
  EXPECT_EQ(std::wstring(map.GetKeyAt(0)), same[0]);
}

TEST(UiRect, GeometryHelpers) {
  UiRect r(10, 20, 110, 70);
  EXPECT_EQ(r.GetWidth(), 100);
  EXPECT_EQ(r.GetHeight(), 50);
  // Takes 5 off the left and right and 10 off the top and bottom, giving (15, 30, 105, 60).
  // ResetOffset then moves it to (0, 0, 90, 30).
  r.Deflate(5, 10);
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.bottom, 60);
  r.ResetOffset();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 90);
  // The union takes the outermost edge on each side, so top stays 0 although the other rectangle
  // starts at 3.
  r.Join(RECT{-5, 3, 200, 4});
  EXPECT_EQ(r.left, -5);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.top, 0);
}
