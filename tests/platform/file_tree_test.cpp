#include "platform/file_tree.h"

#include "support/test_support.h"
#include "support/unix_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

// A folder outside the tree with a file that must survive whatever is done
// to the tree through a link to it.
struct Outside {
  explicit Outside(const testsupport::TempDir& root) : folder(root / "outside") {
    testsupport::WriteFile(folder / "keep.log", "keep");
    testsupport::WriteFile(folder / "sub" / "deep.log", "deep");
  }
  bool Intact() const {
    return testsupport::ReadFile(folder / "keep.log") == "keep" &&
           testsupport::ReadFile(folder / "sub" / "deep.log") == "deep";
  }
  fs::path folder;
};

class ReparseProbe {
 public:
  explicit ReparseProbe(std::set<std::wstring> paths) : paths_(std::move(paths)) {
    platform::SetReparsePointProbeForTesting(
        [this](const std::wstring& path) { return paths_.count(fs::path(path).wstring()) != 0; });
  }
  ~ReparseProbe() { platform::SetReparsePointProbeForTesting({}); }

 private:
  std::set<std::wstring> paths_;
};

TEST(FileTree, RemovesATreeWithReadOnlyFilesAndSaysWhenNothingIsLeft) {
  testsupport::TempDir root;
  const fs::path tree = root / "install-resources";
  testsupport::WriteFile(tree / "7za.dll", "library");
  testsupport::WriteFile(tree / "1_Quorvex" / "carousel_0.png", "image");
  testsupport::WriteFile(tree / "a" / "b" / "c" / "d.txt", "deep");
  ASSERT_TRUE(::SetFileAttributesW((tree / "a" / "b" / "c" / "d.txt").c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(platform::RemoveTree(tree.wstring()));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(platform::RemoveTree(tree.wstring()));  // nothing there

  testsupport::WriteFile(root / "single.7z", "archive");
  EXPECT_TRUE(platform::RemoveTree((root / "single.7z").wstring()));
  EXPECT_FALSE(fs::exists(root / "single.7z"));
  EXPECT_FALSE(platform::RemoveTree(L""));
  EXPECT_FALSE(platform::IsReparsePoint((root / "none").wstring()));
}

// The real link Wine shows: a Unix symbolic link to a folder, inside the
// tree and as the tree itself. The removal never enters it; the link may
// stay (Wine cannot remove one), what it leads to always does.
TEST(FileTree, RemovalNeverEntersALinkToAFolder) {
  testsupport::TempDir root;
  const Outside outside(root);
  const fs::path tree = root / "Component";
  testsupport::WriteFile(tree / "Engine" / "Setup.exe", "setup");
  const testsupport::UnixLink inside(tree / "Engine" / "logs", outside.folder);
  ASSERT_TRUE(inside.made());
  EXPECT_TRUE(platform::IsReparsePoint(inside.path().wstring()));
  EXPECT_FALSE(platform::IsReparsePoint((tree / "Engine").wstring()));

  platform::RemoveTree(tree.wstring());
  EXPECT_TRUE(outside.Intact());
  EXPECT_FALSE(fs::exists(tree / "Engine" / "Setup.exe"));

  const testsupport::UnixLink whole(root / "carousel", outside.folder);
  ASSERT_TRUE(whole.made());
  platform::RemoveTree(whole.path().wstring());
  EXPECT_TRUE(outside.Intact());

  // Nor does it take the folder a link leads to, also when that is empty.
  fs::create_directories(root / "empty");
  fs::create_directories(root / "tree");
  const testsupport::UnixLink to_empty(root / "tree" / "link", root / "empty");
  ASSERT_TRUE(to_empty.made());
  platform::RemoveTree((root / "tree").wstring());
  EXPECT_TRUE(fs::is_directory(root / "empty"));
}

// What Wine cannot make (junctions, links to files) through the probe: an
// entry that is a reparse point is removed as itself and never entered.
TEST(FileTree, EntryThatIsAReparsePointIsRemovedAsItselfAndNeverEntered) {
  testsupport::TempDir root;
  const fs::path tree = root / "QuorvexDiagnosis";
  const fs::path junction = tree / "junction";
  const fs::path file_link = tree / "[temp-install]quorvex_install.log";
  testsupport::WriteFile(junction / "target.log", "target");
  testsupport::WriteFile(file_link, "link");
  testsupport::WriteFile(tree / "diagnosis.log", "report");
  const ReparseProbe probe({junction.wstring(), file_link.wstring()});
  EXPECT_TRUE(platform::IsReparsePoint(junction.wstring()));

  platform::RemoveTree(tree.wstring());
  // A real junction would go with its target untouched; this stand-in is a
  // folder with contents, which a removal that never enters it cannot take.
  EXPECT_EQ(testsupport::ReadFile(junction / "target.log"), "target");
  EXPECT_FALSE(fs::exists(file_link));
  EXPECT_FALSE(fs::exists(tree / "diagnosis.log"));

  platform::RemoveTree(junction.wstring());
  EXPECT_EQ(testsupport::ReadFile(junction / "target.log"), "target");
}

TEST(FileTree, WalkAndListingLeaveLinksOut) {
  testsupport::TempDir root;
  const Outside outside(root);
  const fs::path tree = root / "Component";
  testsupport::WriteFile(tree / "Engine" / "logs" / "setup.log", "setup");
  testsupport::WriteFile(tree / "Image" / "logs" / "image.log", "image");
  testsupport::WriteFile(tree / "Skipped" / "inner" / "x.log", "x");
  testsupport::WriteFile(tree / "marked" / "y.log", "y");
  const testsupport::UnixLink link(tree / "Engine" / "planted", outside.folder);
  ASSERT_TRUE(link.made());
  const ReparseProbe probe({(tree / "marked").wstring()});

  std::vector<std::wstring> seen;
  platform::WalkTree(tree.wstring(), [&](const platform::TreeEntry& entry) {
    seen.push_back(fs::relative(entry.path, tree).wstring() + (entry.folder ? L"\\" : L""));
    return fs::path(entry.path).filename() != "Skipped";
  });
  const std::set<std::wstring> got(seen.begin(), seen.end());
  const std::set<std::wstring> expected = {L"Engine\\",       L"Engine\\logs\\",
                                           L"Engine\\logs\\setup.log", L"Image\\",
                                           L"Image\\logs\\",  L"Image\\logs\\image.log",
                                           L"Skipped\\"};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(seen.size(), got.size());
  // A folder comes before what it holds.
  const auto at = [&](const std::wstring& name) {
    return std::find(seen.begin(), seen.end(), name) - seen.begin();
  };
  EXPECT_LT(at(L"Engine\\logs\\"), at(L"Engine\\logs\\setup.log"));

  std::set<std::wstring> listed;
  for (const auto& entry : platform::ListFolder(tree.wstring()))
    listed.insert(fs::path(entry.path).filename().wstring());
  EXPECT_EQ(listed, (std::set<std::wstring>{L"Engine", L"Image", L"Skipped"}));
  EXPECT_TRUE(platform::ListFolder((root / "none").wstring()).empty());
}

TEST(FileTree, CopyTakesPlainFilesIntoNewNamesOnly) {
  testsupport::TempDir root;
  const fs::path source = root / "logs" / "launcher.log";
  testsupport::WriteFile(source, std::string(200'000, 'l'));
  const fs::path staging = root / "QuorvexDiagnosis";
  fs::create_directories(staging);

  EXPECT_TRUE(platform::CopyFileNoFollow(source.wstring(), (staging / "a.log").wstring()));
  EXPECT_EQ(testsupport::ReadFile(staging / "a.log"), std::string(200'000, 'l'));
  // The first copy of a name stays.
  testsupport::WriteFile(staging / "b.log", "first");
  EXPECT_FALSE(platform::CopyFileNoFollow(source.wstring(), (staging / "b.log").wstring()));
  EXPECT_EQ(testsupport::ReadFile(staging / "b.log"), "first");
  EXPECT_FALSE(platform::CopyFileNoFollow((root / "logs").wstring(), (staging / "c").wstring()));
  EXPECT_FALSE(platform::CopyFileNoFollow((root / "none.log").wstring(),
                                          (staging / "d.log").wstring()));
  {
    const ReparseProbe probe({source.wstring()});
    EXPECT_FALSE(platform::CopyFileNoFollow(source.wstring(), (staging / "e.log").wstring()));
  }
  EXPECT_FALSE(fs::exists(staging / "c"));
  EXPECT_FALSE(fs::exists(staging / "d.log"));
  EXPECT_FALSE(fs::exists(staging / "e.log"));
}

}  // namespace
