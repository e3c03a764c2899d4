// What the slice manager counts while its plan turns into one stream. The
// moment lies inside one libcurl call, where no download can be held, so
// the slices are fed here by hand as their transfers would feed them.
#include "download/slice_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "download/slice.h"
#include "download_test_support.h"
#include "support/test_support.h"

namespace {

using rangedl::Slice;
using rangedl::SliceManager;

constexpr int64_t kSize = 1048576;
constexpr int64_t kQuarter = kSize / 4;

bool Feed(Slice& slice, int64_t offset, int64_t length) {
  const std::string bytes = dltest::Content(offset, length);
  return slice.write_body(bytes.data(), length);
}

// Three slices are whole when the fourth one's answer turns out to be the
// whole file, and that transfer goes on as the file's one stream.
TEST(SliceManagerCounts, TheStreamAloneCountsOnceItHasTakenTheFile) {
  testsupport::TempDir dir;
  rangedl::DownloadOptions options;
  options.target_file_path = dltest::Utf8(dir / "file.bin");
  options.slice_policy = rangedl::FIXED_NUM;
  options.slice_policy_value = 4;
  auto manager = std::make_shared<SliceManager>(&options, "");
  manager->set_file_size(kSize);
  ASSERT_EQ(manager->make_slices(true), rangedl::SUCCESSED);
  ASSERT_EQ(manager->slices().size(), 4u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Feed(*manager->slices()[i], i * kQuarter, kQuarter));
  std::shared_ptr<Slice> stream = manager->slices()[3];
  ASSERT_TRUE(Feed(*stream, 3 * kQuarter, 1000));
  stream->increase_failed_times();
  stream->increase_failed_times();
  EXPECT_EQ(manager->total_downloaded(), 3 * kQuarter + 1000);

  ASSERT_TRUE(manager->note_ranges_ignored(stream.get()));
  stream->become_whole_file();
  ASSERT_TRUE(Feed(*stream, 0, 600000));
  // Before the other slices are dropped: the progress is the stream's, never
  // the old slices' and the stream's together (past the file's size).
  EXPECT_EQ(manager->total_downloaded(), 600000);
  // The speed counts every byte that arrived.
  EXPECT_EQ(manager->received_total(), 3 * kQuarter + 1000 + 600000);
  // The old range's failures are not the stream's.
  EXPECT_EQ(stream->failed_times(), 0);

  manager->use_single_stream(nullptr);
  ASSERT_EQ(manager->slices().size(), 1u);
  EXPECT_EQ(manager->slices()[0], stream);
  EXPECT_EQ(manager->total_downloaded(), 600000);
  EXPECT_EQ(manager->received_total(), 3 * kQuarter + 1000 + 600000);

  // A new start of the stream drops what it holds; the speed count keeps it.
  stream->discard();
  EXPECT_EQ(manager->total_downloaded(), 0);
  EXPECT_EQ(manager->received_total(), 3 * kQuarter + 1000 + 600000);
  manager->clear();
}

}  // namespace
