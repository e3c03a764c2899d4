// The carousel's downloads against a loopback image host, and the images
// the carousel then shows.
#include "wrapper/carousel_images.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/global_config.h"
#include "platform/encoding.h"
#include "recording_sdk_client.h"
#include "support/test_support.h"
#include "support/unix_link.h"

namespace {

class CarouselTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring tmp = temp_.path().wstring() + L"\\";
    ::SetEnvironmentVariableW(L"TMP", tmp.c_str());
    ::SetEnvironmentVariableW(L"TEMP", tmp.c_str());
    g_global_config->install_config.channel_id = 777;
    g_global_config->install_config.app_id = "";
    base_ = "http://127.0.0.1:" + std::to_string(testsupport::ServerPort("carousel_images"));
  }

  void Configure(const std::vector<std::string>& paths) {
    g_global_config->carousel_images.clear();
    for (const auto& path : paths) g_global_config->carousel_images.push_back({false, base_ + path, L""});
  }

  std::wstring Downloaded(int i) {
    return (std::filesystem::path(CarouselFolder()) / (L"carousel_" + std::to_wstring(i) + L".png")).wstring();
  }

  testsupport::TempDir temp_;
  telemetry_test::RecordingSdkClient sdk_;
  std::string base_;
};

}  // namespace

TEST_F(CarouselTest, FolderIsNamedByChannelAndAppAndStartsEmpty) {
  EXPECT_TRUE(CarouselFolder().ends_with(L"\\Morvath\\Quorvex\\install-resources\\777_Quorvex")) << CarouselFolder();
  g_global_config->install_config.app_id = "com.example.game";
  EXPECT_TRUE(CarouselFolder().ends_with(L"\\777_com.example.game"));
  testsupport::WriteFile(std::filesystem::path(CarouselFolder()) / L"stale.png", "old");
  Configure({});
  DownloadCarouselImages();
  EXPECT_TRUE(std::filesystem::is_directory(CarouselFolder()));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(CarouselFolder()) / L"stale.png"));
  // No configured image: the built-in ones.
  EXPECT_EQ(FirstCarouselImage(), L"img/carousel_0.png");
}

TEST_F(CarouselTest, ThreeDownloadedImagesReplaceTheFirstThree) {
  const std::string key = testsupport::UniqueName("three");
  Configure({"/img/a.png", "/img/b.png", "/flaky/" + key + "/c.png"});
  DownloadCarouselImages();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(g_global_config->carousel_images[i].downloaded) << i;
    EXPECT_EQ(g_global_config->carousel_images[i].local_path, Downloaded(i));
    EXPECT_EQ(CarouselImageAt(i), Downloaded(i));
  }
  EXPECT_EQ(CarouselImageAt(3), L"img/carousel_3.png");
  EXPECT_EQ(FirstCarouselImage(), Downloaded(0));
  // The flaky image came by the second try.
  EXPECT_EQ(testsupport::ReadFile(Downloaded(2)), std::string("\x89PNG\r\n\x1a\n/flaky/") + key + "/c.png");
}

// libcurl follows no redirect here: the redirect's own body is no image,
// and the WinHttp download, which follows it, brings the image.
TEST_F(CarouselTest, AMovedImageIsFetchedWhereItWasMovedTo) {
  Configure({"/moved/a.png"});
  DownloadCarouselImages();
  EXPECT_TRUE(g_global_config->carousel_images[0].downloaded);
  EXPECT_EQ(testsupport::ReadFile(Downloaded(0)), std::string("\x89PNG\r\n\x1a\n/img/a.png"));
}

TEST_F(CarouselTest, OneFailedImageKeepsEveryBuiltInImage) {
  Configure({"/img/a.png", "/missing/b.png", "/img/c.png"});
  DownloadCarouselImages();
  EXPECT_TRUE(g_global_config->carousel_images[0].downloaded);
  EXPECT_FALSE(g_global_config->carousel_images[1].downloaded);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(CarouselImageAt(i), L"img/carousel_" + std::to_wstring(i) + L".png");
  EXPECT_EQ(FirstCarouselImage(), L"img/carousel_0.png");
}

TEST_F(CarouselTest, AnAppIdThatLeavesTheFolderNamesNoneAndDeletesNothing) {
  // install-resources is <temp>\Morvath\Quorvex\install-resources: each id
  // below would point the emptied folder at <temp>\Morvath\victim.
  const std::filesystem::path victim = temp_.path() / L"Morvath" / L"victim";
  for (const char* app_id : {"x\\..\\..\\..\\victim", "x/../../../victim", "..\\..\\..\\..\\victim"}) {
    SCOPED_TRACE(app_id);
    testsupport::WriteFile(victim / L"keep.txt", "mine");
    g_global_config->install_config.app_id = app_id;
    EXPECT_TRUE(CarouselFolder().empty());
    Configure({"/img/a.png"});
    DownloadCarouselImages();
    EXPECT_EQ(testsupport::ReadFile(victim / L"keep.txt"), "mine");
    EXPECT_FALSE(g_global_config->carousel_images[0].downloaded);
    EXPECT_EQ(FirstCarouselImage(), L"img/carousel_0.png");
  }
}

// The folder lies in the user's temporary folder: emptying it must not reach
// through a link planted in it, or standing in its place, and no image is
// then written where such a link leads.
TEST_F(CarouselTest, EmptyingTheFolderNeverFollowsALink) {
  const std::filesystem::path elsewhere = temp_.path() / L"elsewhere";
  testsupport::WriteFile(elsewhere / L"keep.txt", "mine");
  const std::filesystem::path folder = CarouselFolder();
  std::filesystem::create_directories(folder);
  {
    const testsupport::UnixLink inside(folder / L"planted", elsewhere);
    ASSERT_TRUE(inside.made());
    Configure({"/img/a.png"});
    DownloadCarouselImages();
    EXPECT_EQ(testsupport::ReadFile(elsewhere / L"keep.txt"), "mine");
  }
  std::filesystem::remove_all(folder);
  const testsupport::UnixLink instead(folder, elsewhere);
  ASSERT_TRUE(instead.made());
  Configure({"/img/a.png"});
  DownloadCarouselImages();
  EXPECT_EQ(testsupport::ReadFile(elsewhere / L"keep.txt"), "mine");
  EXPECT_FALSE(std::filesystem::exists(elsewhere / L"carousel_0.png"));
  EXPECT_EQ(FirstCarouselImage(), L"img/carousel_0.png");
}
