#include "tool/feedback_tool.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/feedback/diagnosis_remote_path.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "platform/user_page_open.h"
#include "support/test_support.h"

namespace {

FeedbackMachineInfo Machine() {
  FeedbackMachineInfo m;
  m.cpu_brand = "AMD Ryzen 7 & Co #1 +50%";
  m.adapters = {"Wine Adapter", "Alpha GPU", "Wine Adapter"};
  m.memory_bytes = (16ULL << 30) + 12345;
  m.main_version = "5.1.0.1";
  m.component_version = "5.2.1.1234";
  m.os_version = "10.0.19045";
  return m;
}

std::string ClipboardText() {
  std::string text;
  if (!::OpenClipboard(nullptr)) return text;
  if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
    if (const char* bytes = static_cast<const char*>(::GlobalLock(data))) {
      text = bytes;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

}  // namespace

TEST(FeedbackTool, ErrorCodeAndClipboardTexts) {
  EXPECT_EQ(FormatErrorCodeText(2, {0, 28, 0, 0}), "code-2-d0-0-d1-28-d2-0-d3-0");
  EXPECT_EQ(FormatErrorCodeText(-1, {-2, 3, 4, 2147483647}), "code--1-d0--2-d1-3-d2-4-d3-2147483647");
  EXPECT_EQ(DiagnosisClipboardText("quorvex/diagnosis/a.7z", 4294967295u, "code-0-d0-0-d1-0-d2-0-d3-0"),
            "Diagnosis Path: quorvex/diagnosis/a.7z\nChannel Id: 4294967295\ncode-0-d0-0-d1-0-d2-0-d3-0");
}

TEST(FeedbackTool, ClipboardHoldsTheThreeLines) {
  // A stale error must not make the unlock of the text look failed.
  ::SetLastError(ERROR_ACCESS_DENIED);
  CopyDiagnosisTextToClipboard("quorvex/diagnosis/2024/05/01/d/1.7z", "code-2-d0-0-d1-28-d2-0-d3-0");
  EXPECT_EQ(ClipboardText(),
            "Diagnosis Path: quorvex/diagnosis/2024/05/01/d/1.7z\nChannel Id: 2000\n"
            "code-2-d0-0-d1-28-d2-0-d3-0");
}

TEST(FeedbackTool, FeedbackPageUrlEncodesEveryValue) {
  const std::string device = "0123456789abcdef0123456789abcdef";
  const std::string url =
      BuildFeedbackPageUrl(device, "quorvex-install", "code-2-d0-0-d1-28-d2-0-d3-0", "", "1.0.0.0", Machine());
  const std::string expected_tail =
      "/product/440012?nickname=%E9%9A%90%E5%A3%ABcdef"
      "&avatar=\"https%3A%2F%2F";
  EXPECT_NE(url.find(expected_tail), std::string::npos) << url;
  EXPECT_NE(url.find("%2Fstatic%2Fdesktop%2Fimg%2Fproducts%2Fdef-product-logo.png\""), std::string::npos)
      << url;
  EXPECT_NE(url.find("&openid=" + device + "&clientInfo=AMD%20Ryzen%207%20%26%20Co%20%231%20%2B50%25%7C"
                     "Alpha%20GPU%3BWine%20Adapter%7C16&clientVersion=1.0.0.0"
                     "&osVersion=windows%7C10.0.19045"
                     "&customInfo=quorvex-install%7Ccode-2-d0-0-d1-28-d2-0-d3-0%7Cnull%7Cnull%7Cnull%7C0"),
            std::string::npos)
      << url;
  EXPECT_TRUE(url.starts_with("https://"));

  // Only an empty installer version switches to the client's versions; no adapters leave an empty field.
  FeedbackMachineInfo bare = Machine();
  bare.adapters.clear();
  const std::string other = BuildFeedbackPageUrl(device, "", "", "", "", bare);
  EXPECT_NE(other.find("&clientVersion=5.1.0.1%7C5.2.1.1234%7CMorvath&"), std::string::npos) << other;
  EXPECT_NE(other.find("%2B50%25%7C%7C16&"), std::string::npos) << other;
  EXPECT_NE(other.find("&customInfo=null%7Cnull%7Cnull%7Cnull%7Cnull%7C0"), std::string::npos) << other;
}

TEST(FeedbackTool, FeedbackPageWithoutDiagnosisOpensTheLinkAndLeavesTheClipboard) {
  CopyDiagnosisTextToClipboard("before", "x");
  std::wstring opened;
  SetFeedbackLinkOpener([&](const std::wstring& link) { opened = link; });
  OpenFeedbackPage(false);
  const std::string link = WideToUtf8(opened);
  EXPECT_NE(link.find("&customInfo=quorvex-install%7Ccode-0-d0-0-d1-0-d2-0-d3-0%7Cnull%7Cnull%7Cnull%7C0"),
            std::string::npos) << link;
  EXPECT_NE(link.find("&clientVersion=1.0.0.0&"), std::string::npos) << link;
  EXPECT_EQ(ClipboardText(), "Diagnosis Path: before\nChannel Id: 2000\nx");

  OpenFeedbackLink("https://support.example/join?g=1", false);
  EXPECT_EQ(opened, L"https://support.example/join?g=1");
}

TEST(FeedbackTool, FeedbackPageWithDiagnosisSendsAndCopiesTheSamePath) {
  testsupport::TempDir temp;
  const std::wstring tmp = temp.path().wstring() + L"\\";
  ::SetEnvironmentVariableW(L"TMP", tmp.c_str());
  ::SetEnvironmentVariableW(L"TEMP", tmp.c_str());
  std::wstring opened;
  SetFeedbackLinkOpener([&](const std::wstring& link) { opened = link; });
  OpenFeedbackPage(true);
  StopDiagnosisPacking();

  const std::string clipboard = ClipboardText();
  ASSERT_TRUE(clipboard.starts_with("Diagnosis Path: quorvex/diagnosis/")) << clipboard;
  const std::string path = clipboard.substr(16, clipboard.find('\n') - 16);
  EXPECT_NE(WideToUtf8(opened).find("&customInfo=quorvex-install%7C" + UrlEncode(path) + "%7Cnull%7C"),
            std::string::npos)
      << WideToUtf8(opened);
  EXPECT_TRUE(clipboard.ends_with("\nChannel Id: 2000\ncode-0-d0-0-d1-0-d2-0-d3-0")) << clipboard;
}

// The support group's link comes from a server: a link that names a local or
// network program is never handed to the shell, and the log says so.
TEST(FeedbackTool, ASupportLinkThatNamesAProgramStartsNothing) {
  auto& log = InstallLogger::Instance();
  log.Start(testsupport::UniqueName("feedback_link"), std::ios::trunc);
  testsupport::TempDir dir;
  const std::filesystem::path program = dir / L"setup.exe";
  std::filesystem::copy_file(testsupport::ProgramDir() / L"standin_installer.exe", program);
  const std::filesystem::path started = program.wstring() + L".cmdline";
  SetFeedbackLinkOpener(nullptr);  // the installer's own opener
  OpenFeedbackLink(WideToUtf8(program.wstring()), false);
  const auto refused = [&] {
    return testsupport::ReadFile(log.path()).find("not an https URL") != std::string::npos;
  };
  EXPECT_TRUE(testsupport::WaitUntil([&] { return refused() || std::filesystem::exists(started); }));
  EXPECT_FALSE(std::filesystem::exists(started));
  log.Stop();
  ::DeleteFileW(log.path().c_str());
}

// An https support link opens through the desktop's shell, as the user.
TEST(FeedbackTool, ASupportPageOpensThroughTheDesktopShell) {
  SetFeedbackLinkOpener(nullptr);
  std::vector<std::wstring> desktop, own;
  platform::SetPageRoadsForTesting({[&](const std::wstring& link, std::string&) {
                                      desktop.push_back(link);
                                      return S_OK;
                                    },
                                    [&](const std::wstring& link) {
                                      own.push_back(link);
                                      return 0u;
                                    }});
  OpenFeedbackLink("https://support.example/join?g=1", false);
  platform::SetPageRoadsForTesting({});
  EXPECT_EQ(desktop, std::vector<std::wstring>{L"https://support.example/join?g=1"});
  EXPECT_TRUE(own.empty());
}
