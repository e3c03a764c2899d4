/*
 * Checks two calculations that need neither network nor files: plan_slice_ranges cuts a file into
 * slices, and slices_cover_file decides whether the slices of an index fit a file. A slice is
 * written as {index, begin, end, capacity}, with end inclusive, or -1 for open-ended.
 */
#include "download/slice_manager.h"

#include <gtest/gtest.h>

namespace {

using rangedl::SliceRange;
using Plan = std::vector<SliceRange>;

TEST(SlicePlan, FreshPlans) {
  struct Case {
    const char* name;
    int64_t size;
    bool ranges;
    int32_t policy;
    int64_t value;
    Plan expected;
  };
  // AUTO keeps 15 MiB whole, while one byte more is cut at 10485760; 25 MiB gives 10, 10 and 5
  // MiB. FIXED_NUM rounds the slice length down, 10 / 3 = 3, so the last slice 6-9 has four bytes.
  // An empty plan means the input was refused.
  const Case cases[] = {
      {"auto, 15 MiB is one slice", 15728640, true, rangedl::AUTO, 0, {{1, 0, 15728639, 0}}},
      {"auto, one byte more is two", 15728641, true, rangedl::AUTO, 0,
       {{1, 0, 10485759, 0}, {2, 10485760, 15728640, 0}}},
      {"auto, 25 MiB", 26214400, true, rangedl::AUTO, 0,
       {{1, 0, 10485759, 0}, {2, 10485760, 20971519, 0}, {3, 20971520, 26214399, 0}}},
      {"fixed number, last takes the rest", 10, true, rangedl::FIXED_NUM, 3, {{1, 0, 2, 0}, {2, 3, 5, 0}, {3, 6, 9, 0}}},
      {"fixed number above the size", 2, true, rangedl::FIXED_NUM, 3, {}},
      {"fixed number 0", 10, true, rangedl::FIXED_NUM, 0, {}},
      {"fixed size", 10, true, rangedl::FIXED_SIZE, 4, {{1, 0, 3, 0}, {2, 4, 7, 0}, {3, 8, 9, 0}}},
      {"unknown size", -1, true, rangedl::AUTO, 0, {{0, 0, -1, 0}}},
      {"no ranges", 100, false, rangedl::FIXED_NUM, 4, {{0, 0, -1, 0}}},
      {"unknown policy", 100, true, 9, 4, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rangedl::plan_slice_ranges(c.size, c.ranges, c.policy, c.value), c.expected) << c.name;
}

TEST(SlicePlan, IndexSlicesMustTileTheFile) {
  struct Case {
    const char* name;
    Plan slices;
    int64_t size;
    bool accepted;
  };
  // A range holds end - begin + 1 bytes, so 0-4 accepts capacity 5 and refuses 6. An open-ended
  // slice must stand alone and start at 0, and its capacity is bounded by the file size.
  const Case cases[] = {
      {"exact tiling", {{1, 0, 4, 5}, {2, 5, 9, 0}}, 10, true},
      {"tiling out of order", {{2, 5, 9, 2}, {1, 0, 4, 0}}, 10, true},
      {"one open-ended slice", {{0, 0, -1, 7}}, 10, true},
      {"empty list", {}, 10, false},
      {"overlap", {{1, 0, 5, 0}, {2, 5, 9, 0}}, 10, false},
      {"gap", {{1, 0, 3, 0}, {2, 5, 9, 0}}, 10, false},
      {"short of the end", {{1, 0, 4, 0}, {2, 5, 8, 0}}, 10, false},
      {"past the end", {{1, 0, 4, 0}, {2, 5, 10, 0}}, 10, false},
      {"negative begin", {{1, -1, 9, 0}}, 10, false},
      {"capacity beyond the range", {{1, 0, 4, 6}, {2, 5, 9, 0}}, 10, false},
      {"negative capacity", {{1, 0, 9, -1}}, 10, false},
      {"open-ended slice not at 0", {{0, 3, -1, 0}}, 10, false},
      {"open-ended capacity beyond the file", {{0, 0, -1, 11}}, 10, false},
      {"open-ended slice among others", {{1, 0, 4, 0}, {0, 5, -1, 0}}, 10, false},
  };
  for (const auto& c : cases) EXPECT_EQ(rangedl::slices_cover_file(c.slices, c.size), c.accepted) << c.name;
}

}  // namespace
