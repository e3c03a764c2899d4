/*
 * Creates desktop and start menu links through the product code, then reads the link files back
 * and compares target, arguments, description and icon. The desktop link takes its name from the
 * stored ClientType, records that name as LastLnk and sets a mark once it has been made; the start
 * menu link does none of these. The tests write to the real desktop and start menu folders, so the
 * fixture removes the links around each test.
 */
#include "platform/shell_link.h"

#include "platform/client_paths.h"
#include "platform/mark_flag.h"
#include "platform/registry.h"
#include "platform/scoped_handle.h"
#include "support/product_registry_fixture.h"
#include "support/product_shortcuts.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using testsupport::kProductKey;
// The link name expected for client type 4. Its colon is the full-width U+FF1A, because Windows
// does not allow an ASCII colon in a file name.
const std::wstring kTypeFourName = L"Pellory\uFF1A\u5C0F\u6E38\u620F\u76D2\u5B50";

using LoadedLink = testsupport::ShellLinkContents;

// What the link file holds; a failure when it cannot be read as a link.
LoadedLink LoadLink(const fs::path& path) {
  // The check does not end the test, so a link that fails to load is reported here and its fields
  // are still compared by the caller.
  LoadedLink loaded = testsupport::ReadShellLink(path);
  EXPECT_TRUE(loaded.loaded) << path;
  return loaded;
}

// TRUE asks Windows to create the folder if it does not exist yet.
fs::path Desktop() {
  wchar_t folder[MAX_PATH] = {};
  ::SHGetSpecialFolderPathW(nullptr, folder, CSIDL_DESKTOP, TRUE);
  return folder;
}

// This is the programs folder shared by all users, not the current user's own.
fs::path StartMenu() {
  wchar_t folder[MAX_PATH] = {};
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, folder);
  return folder;
}

// The links these tests make are gone before and after each test, as the
// product key is.
class ShellLinkTest : public testsupport::ProductRegistryTest {
 protected:
  void SetUp() override {
    ProductRegistryTest::SetUp();
    RemoveLinks();
  }
  void TearDown() override {
    ProductRegistryTest::TearDown();
    RemoveLinks();
  }
  // Hides the base's static Clean, so a test that calls it between cases drops the links as well
  // as the product key. Being static it is not virtual, which is why SetUp and TearDown call
  // RemoveLinks themselves.
  static void Clean() {
    ProductRegistryTest::Clean();
    RemoveLinks();
  }
  // A link left from before would pass for one the product wrote.
  static void RemoveLinks() {
    for (const fs::path& folder : {Desktop(), StartMenu()}) {
      for (const fs::path& link : {folder / (std::wstring(kDefaultLinkName) + L".lnk"),
                                   folder / (kTypeFourName + L".lnk")}) {
        // remove_all also takes away a folder with contents, which one test leaves at the link
        // path. A path that does not exist is no error, and the error_code form reports a failure
        // without throwing.
        std::error_code ec;
        fs::remove_all(link, ec);
        if (ec || fs::exists(link)) ADD_FAILURE() << "cannot remove " << link.string();
      }
    }
  }
  static std::wstring Launcher() {
    return ClientPaths::Instance().GetInstallPath() + L"\\Application\\QuorvexLauncher.exe";
  }
  static std::wstring LastLink() {
    return RegReadString(HKEY_CURRENT_USER, kProductKey + L"\\Env\\Values", L"LastLnk",
                         L"<none>");
  }
  // Shell links are COM objects. As a member this lives from before SetUp until after TearDown, so
  // COM covers the whole test.
  platform::ScopedComInitializer com_{COINIT_APARTMENTTHREADED};
};

}  // namespace

TEST_F(ShellLinkTest, DesktopLinkNamedByClientTypeAndMarked) {
  const struct {
    int64_t client_type;  // -1: none stored
    std::wstring name;
  } cases[] = {{-1, kDefaultLinkName}, {4, kTypeFourName}, {0, kDefaultLinkName}};
  for (const auto& c : cases) {
    // Without this the ClientType of the case before would remain, and its link could satisfy the
    // checks of the next.
    Clean();
    if (c.client_type != -1) {
      ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, kProductKey, L"ClientType", c.client_type));
    }
    EXPECT_EQ(GetDesktopLinkName(), c.name);
    // Made even when the mark is already set; the caller tests the mark.
    MarkFlag(kDesktopLinkMark).Set();
    CreateDesktopLinkOnce();
    const fs::path link = Desktop() / (c.name + L".lnk");
    ASSERT_TRUE(fs::is_regular_file(link)) << link;
    const LoadedLink loaded = LoadLink(link);
    EXPECT_EQ(loaded.target, Launcher());
    // The origin is "2" for the desktop and "4" for the start menu, and the trailing blank is part
    // of the text.
    EXPECT_EQ(loaded.arguments, L"--from \"2\" --launch-proc-name \"QuorvexStore.exe\" ");
    EXPECT_EQ(loaded.description, L"");
    EXPECT_EQ(loaded.icon, L"");
    EXPECT_EQ(LastLink(), c.name);
    EXPECT_TRUE(MarkFlag(kDesktopLinkMark).IsSet());
  }
}

TEST_F(ShellLinkTest, StartMenuLinkHasTheDefaultNameAndLeavesLastLinkAlone) {
  // Type 4 would rename a desktop link, so finding the default name below shows that the start
  // menu ignores the type.
  ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, kProductKey, L"ClientType", 4));
  // Anything of that name is replaced.
  const fs::path link = StartMenu() / (std::wstring(kDefaultLinkName) + L".lnk");
  testsupport::WriteFile(link, "not a link");
  EXPECT_TRUE(CreateDesktopLink(GetStartMenuLinkPath, kStartMenuLinkOrigin));
  const LoadedLink loaded = LoadLink(link);
  EXPECT_EQ(loaded.target, Launcher());
  EXPECT_EQ(loaded.arguments, L"--from \"4\" --launch-proc-name \"QuorvexStore.exe\" ");
  EXPECT_EQ(LastLink(), L"<none>");
  EXPECT_FALSE(MarkFlag(kDesktopLinkMark).IsSet());
}

TEST_F(ShellLinkTest, AFolderAtTheLinkPathIsNotDeleted) {
  const fs::path blocked = Desktop() / (std::wstring(kDefaultLinkName) + L".lnk");
  // The folder is given contents so that a recursive delete by the product would show as a lost
  // file.
  fs::create_directories(blocked / L"inside");
  testsupport::WriteFile(blocked / L"inside" / L"keep.txt", "keep");
  CreateDesktopLinkOnce();
  EXPECT_EQ(testsupport::ReadFile(blocked / L"inside" / L"keep.txt"), "keep");
  EXPECT_FALSE(MarkFlag(kDesktopLinkMark).IsSet());  // failed: try again next run
  EXPECT_EQ(LastLink(), kDefaultLinkName);           // written before the link
}

TEST_F(ShellLinkTest, CreateShellLinkWritesWhatTheRecordHolds) {
  testsupport::TempDir dir;
  ShellLinkInfo info;
  info.target = L"C:\\windows\\notepad.exe";
  info.link_path = (dir / L"n.lnk").wstring();
  info.description = L"note";
  info.icon_location = L"C:\\windows\\notepad.exe";
  EXPECT_TRUE(CreateShellLink(info));
  const LoadedLink loaded = LoadLink(info.link_path);
  EXPECT_EQ(loaded.target, info.target);
  EXPECT_EQ(loaded.arguments, L"");
  EXPECT_EQ(loaded.description, L"note");
  EXPECT_EQ(loaded.icon, info.icon_location);

  // The parent folder is not created on the way; the call fails instead.
  info.link_path = (dir / L"missing" / L"n.lnk").wstring();
  EXPECT_FALSE(CreateShellLink(info));
}
