// The install window's pieces that stand without a window: texts and
// numbers, the install-folder check over a machine of fake drives, and the
// store-exit watcher over a fake process list.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/fake_disk_system.h"
#include "support/test_support.h"
#include "wrapper/install_folder_choice.h"
#include "wrapper/install_window_texts.h"
#include "wrapper/plain_file_name.h"
#include "wrapper/store_exit_watcher.h"

// The first argument is a percentage of the whole bar, so a component's own progress is scaled by
// the download's share before it is formatted: 40.5 * 0.18 = 7.29.
TEST(InstallWindowTexts, ProgressAndFailureTexts) {
  // 40.5 % of a download that fills 18 % of the bar.
  EXPECT_EQ(DownloadingText(40.5 * 0.18, ComponentName(2)), L"7.29% 正在下载虚拟化组件，请稍候...");
  // The text keeps two decimals, the bar takes the whole percent below: 7.29 gives 7.
  EXPECT_EQ(ProgressBarValue(40.5 * 0.18), 7);
  EXPECT_EQ(ProgressBarValue(0.18 * 100), 18);
  EXPECT_EQ(ProgressBarValue(1.0 * 100), 100);
  // With no component id the name falls back to Pellory, so the sentence still reads whole.
  EXPECT_EQ(InstallingText(L"安装", ComponentName(std::nullopt)), L"正在安装Pellory组件，请稍候...");

  // Exit codes 1, 2 and 6 blame the network; 5, 0 and 103 share the general retry text.
  const struct {
    int32_t exit_code;
    const wchar_t* text;
  } failures[] = {{1, L"网络下载失败，请检查网络后重新安装"}, {2, L"网络下载失败，请检查网络后重新安装"},
                  {6, L"网络下载失败，请检查网络后重新安装"}, {5, L"安装失败，请重试"},
                  {0, L"安装失败，请重试"},                   {103, L"安装失败，请重试"}};
  for (const auto& f : failures) EXPECT_EQ(FailureText(f.exit_code), f.text) << f.exit_code;
}

// Ids come in unchecked, so both ends are probed: 6 still has a name, while 7 and -1 get the same
// "Other" as 0 instead of indexing outside the table.
TEST(InstallWindowTexts, ComponentNamesStayInsideTheTable) {
  EXPECT_EQ(ComponentName(0), L"Other");
  EXPECT_EQ(ComponentName(3), L"Android子系统");
  EXPECT_EQ(ComponentName(6), L"Wumo小程序组件");
  EXPECT_EQ(ComponentName(7), L"Other");
  EXPECT_EQ(ComponentName(-1), L"Other");
}

// The app's download fills what the client's share leaves of the bar. With "0.5" and a share of
// 0.18 that is 0.5 * 82 + 18 = 59; a share of 1.0 leaves nothing, so "0" already gives 100.
TEST(InstallWindowTexts, AppDownloadValueReadsOnlyDecimalFractions) {
  EXPECT_DOUBLE_EQ(*AppDownloadValue("0.5", 0.18), 0.5 * 0.82 * 100 + 18);
  EXPECT_DOUBLE_EQ(*AppDownloadValue("0", 1.0), 100.0);
  EXPECT_DOUBLE_EQ(*AppDownloadValue("1", 0.18), 100.0);
  // The whole string must be a finite number: "0.5x" fails on its tail, and "nan" and "inf" are
  // refused although the C library's parsers accept them.
  for (const char* bad : {"", "abc", "0.5x", "nan", "inf"}) EXPECT_FALSE(AppDownloadValue(bad, 0.18)) << bad;
}

TEST(InstallWindowTexts, BarValuesAreCutAndSaturate) {
  // A finite but absurd progress ("1e300") reaches the bar: the cut must
  // stay defined.
  const double huge = *AppDownloadValue("1e300", 0.18);
  // Converting a double outside the range of int is undefined in C++, so out-of-range values must
  // stop at the int limits and NaN must become 0 before the cast. The cut goes towards zero: 99.99
  // gives 99 and -0.5 gives 0.
  const struct {
    double value;
    int bar;
  } cases[] = {{99.99, 99},
               {-0.5, 0},
               {huge, std::numeric_limits<int>::max()},
               {-huge, std::numeric_limits<int>::min()},
               {std::numeric_limits<double>::quiet_NaN(), 0},
               {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()}};
  for (const auto& c : cases) EXPECT_EQ(ProgressBarValue(c.value), c.bar) << c.value;
}

TEST(InstallFolderCheck, DrivesDecideAcceptanceAndAdvice) {
  FakeDiskSystem disks;
  disks.drives[L'C'] = FakeDrive{};
  disks.drives[L'D'] = FakeDrive{};
  disks.drives[L'E'] = FakeDrive{};
  disks.drives[L'E'].bus = 7;  // USB
  disks.drives[L'F'] = FakeDrive{};
  disks.drives[L'F'].file_system = L"FAT32";
  disks.drives[L'G'] = FakeDrive{};
  disks.drives[L'G'].file_system = L"ReFS";

  // A zero letter and an empty list mean that no solid-state drive is known. Refusal outranks the
  // speed advice: F: is FAT32 and gets kRemovable even with C: on offer. D: gets no advice once it
  // is in the list itself. The product folder is appended for refused picks too, and a trailing
  // backslash is not doubled.
  const struct {
    const wchar_t* picked;
    wchar_t ssd;
    std::vector<wchar_t> ssds;
    bool accepted;
    FolderAdvice advice;
    const wchar_t* folder;
  } cases[] = {
      {L"D:\\Apps", 0, {}, true, FolderAdvice::kNone, L"D:\\Apps\\Quorvex"},
      {L"D:\\", 0, {}, true, FolderAdvice::kNone, L"D:\\Quorvex"},
      {L"d:\\apps", 0, {}, true, FolderAdvice::kNone, L"d:\\apps\\Quorvex"},
      {L"G:\\Apps", 0, {}, true, FolderAdvice::kNone, L"G:\\Apps\\Quorvex"},
      // A hard disk while a solid-state drive was found: accepted with advice.
      {L"D:\\Apps", L'C', {L'C'}, true, FolderAdvice::kSolidState, L"D:\\Apps\\Quorvex"},
      {L"C:\\Apps", L'C', {L'C'}, true, FolderAdvice::kNone, L"C:\\Apps\\Quorvex"},
      {L"D:\\Apps", L'C', {L'C', L'D'}, true, FolderAdvice::kNone, L"D:\\Apps\\Quorvex"},
      {L"E:\\Apps", 0, {}, false, FolderAdvice::kRemovable, L"E:\\Apps\\Quorvex"},
      {L"F:\\Apps", L'C', {L'C'}, false, FolderAdvice::kRemovable, L"F:\\Apps\\Quorvex"},
      {L"\\\\server\\share", 0, {}, false, FolderAdvice::kRemovable, L"\\\\server\\share\\Quorvex"},
  };
  for (const auto& c : cases) {
    const InstallFolderCheck check = CheckInstallFolder(c.picked, c.ssd, c.ssds, disks);
    EXPECT_EQ(check.accepted, c.accepted) << c.picked;
    EXPECT_EQ(check.advice, c.advice) << c.picked;
    EXPECT_EQ(check.install_folder, c.folder) << c.picked;
  }
  // The letter is upper-cased for the lookup, while the folder in the table above keeps the case
  // the user picked.
  EXPECT_EQ(CheckInstallFolder(L"d:\\apps", 0, {}, disks).letter, L'D');
  EXPECT_EQ(SolidStateAdviceText(L'D', L'C'),
            L"该目录位于机械硬盘D盘，可能会导致应用出现卡顿、无响应，建议选择固态硬盘C盘，以获得更流畅的体验");
  EXPECT_EQ(RemovableAdviceText(L'E'),
            L"该目录所在的E盘是移动硬盘或者不是 NTFS 格式分区，可能会导致安装失败，建议选择其他硬盘分区（NTFS 格式且为本地硬盘）");
}

// The second call finds the folder in place and still succeeds; a file of that name is a failure,
// since nothing can be installed below it.
TEST(InstallFolderCheck, PickedFolderIsCreatedWithItsParents) {
  testsupport::TempDir temp;
  const std::wstring nested = (temp.path() / L"a" / L"b").wstring();
  EXPECT_TRUE(EnsureFolder(nested));
  EXPECT_TRUE(EnsureFolder(nested));
  testsupport::WriteFile(temp.path() / L"file", "x");
  EXPECT_FALSE(EnsureFolder((temp.path() / L"file").wstring()));
}

// The first callback answers whether the store still runs: true on looks 1 and 2, false on 3.
// Three waits for three looks show that the wait comes before the look; looking first would give
// two.
TEST(StoreExitWatcher, WaitsFiveSecondsBetweenLooksAndReportsOnce) {
  std::vector<long long> waits;
  int looks = 0;
  int exits = 0;
  StoreExitWatch watch{[&] { return ++looks < 3; },
                       [&](std::chrono::milliseconds wait) { waits.push_back(wait.count()); }};
  WatchStoreExit(watch, [&] { ++exits; });
  EXPECT_EQ(looks, 3);
  EXPECT_EQ(waits, (std::vector<long long>{5000, 5000, 5000}));
  EXPECT_EQ(exits, 1);
}

// Dots are harmless inside a name, but a name made of nothing else is refused. "C:evil" has no
// separator, yet Windows reads it as a path relative to drive C:.
TEST(PlainFileName, OnlyOneComponentThatStaysInItsFolder) {
  const struct {
    const char* name;
    bool plain;
  } cases[] = {{"com.example.game", true}, {"Quorvex", true},         {"a..b", true},
               {"", false},                 {".", false},              {"..", false},
               {"...", false},              {"..\\evil", false},       {"a/b", false},
               {"C:evil", false},           {"a*b", false},            {"a?b", false},
               {"a\"b", false},             {"a<b>", false},           {"a|b", false},
               {"a\tb", false},             {"a\nb", false}};
  for (const auto& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
}
