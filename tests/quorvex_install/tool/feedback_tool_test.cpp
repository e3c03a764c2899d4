/*
 * Checks what a user sends to support: the error code text, the three clipboard lines, the
 * feedback page's URL and the uploaded diagnosis bundle. SetFeedbackLinkOpener replaces the step
 * that opens a link, so a test can read the link instead of starting a browser; nullptr brings
 * back the installer's own opener. The clipboard is shared by the desktop and outlives a test, so
 * its content is written anew before it is checked.
 */
#include "tool/feedback_tool.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <string>

#include "common/feedback/diagnosis_remote_path.h"
#include "common/feedback/diagnosis_test_env.h"
#include "common/feedback/diagnosis_upload_standin.h"
#include "common/feedback/diagnosis_upload.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "support/recorded_page_roads.h"
#include "support/test_support.h"

namespace {

// The brand holds characters with a meaning in URLs, one adapter appears twice and the memory is
// 12345 bytes over 16 GiB. The URL is expected to carry the brand encoded, the adapters sorted
// without the duplicate, and the memory as a plain 16.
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
  // The handle stays the clipboard's property, so it is locked and copied but not freed, and the
  // copy is made before the clipboard closes. A missing text or a failed lock leaves the result
  // empty.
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
  // A negative number keeps its sign after the separator, hence the double dashes; splitting the
  // text at each dash would lose the sign.
  EXPECT_EQ(FormatErrorCodeText(-1, {-2, 3, 4, 2147483647}), "code--1-d0--2-d1-3-d2-4-d3-2147483647");
  EXPECT_EQ(DiagnosisClipboardText("quorvex/diagnosis/a.7z", 4294967295u, "code-0-d0-0-d1-0-d2-0-d3-0"),
            "Diagnosis Path: quorvex/diagnosis/a.7z\nChannel Id: 4294967295\ncode-0-d0-0-d1-0-d2-0-d3-0");
}

TEST(FeedbackTool, ClipboardHoldsTheThreeLines) {
  // A stale error must not make the unlock of the text look failed.
  ::SetLastError(ERROR_ACCESS_DENIED);
  // GlobalUnlock returns 0 both when it fails and when it releases the last lock, and only
  // GetLastError tells the two apart. An old error code left in place could therefore make a good
  // unlock look like a failure.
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
  // customInfo is six fields joined with %7C, the encoded bar; a field without a value is written
  // as null.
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
  // The empty adapter field keeps its bars, so the memory size stays in third place.
  EXPECT_NE(other.find("%2B50%25%7C%7C16&"), std::string::npos) << other;
  EXPECT_NE(other.find("&customInfo=null%7Cnull%7Cnull%7Cnull%7Cnull%7C0"), std::string::npos) << other;
}

TEST(FeedbackTool, FeedbackPageWithoutDiagnosisOpensTheLinkAndLeavesTheClipboard) {
  // Known text goes on the clipboard first, so finding it unchanged later shows that the page
  // without a diagnosis wrote nothing there.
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

// The whole road of a diagnosis: the user's click packs the bundle with the
// installed client's 7-Zip library and uploads it to the (loopback) log
// service, and the path the user pastes from the clipboard is the one the
// service filed it under.
TEST(FeedbackTool, FeedbackPageWithDiagnosisSendsAndCopiesTheSamePath) {
  DiagnosisTestEnv env;
  env.InstallClientArchiveLibrary();
  testsupport::WriteFile(env.product_temp() / L"launcher.log", "launcher line\n");
  const int port = testsupport::ServerPort("diagnosis_upload");
  ASSERT_NE(port, 0);
  SetDiagnosisUploadOrigins(DiagnosisUploadOrigin(), "");
  std::wstring opened;
  SetFeedbackLinkOpener([&](const std::wstring& link) { opened = link; });
  OpenFeedbackPage(true);

  const std::string clipboard = ClipboardText();
  ASSERT_TRUE(clipboard.starts_with("Diagnosis Path: quorvex/diagnosis/")) << clipboard;
  // The label "Diagnosis Path: " is 16 characters long, so the path starts at index 16 and its
  // length is the newline's index less 16.
  const std::string path = clipboard.substr(16, clipboard.find('\n') - 16);
  EXPECT_NE(WideToUtf8(opened).find("&customInfo=quorvex-install%7C" + UrlEncode(path) + "%7Cnull%7C"),
            std::string::npos)
      << WideToUtf8(opened);
  EXPECT_TRUE(clipboard.ends_with("\nChannel Id: 2000\ncode-0-d0-0-d1-0-d2-0-d3-0")) << clipboard;

  // What the service holds under the pasted path: one bundle that Debian's
  // 7zz opens, with the machine report and the tagged launcher log.
  std::string received;
  // The upload can still be under way when OpenFeedbackPage returns, so the service is polled. A
  // time-out is not fatal here, so StopDiagnosisPacking still runs before the test gives up.
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] {
        received = ReceivedDiagnosisParts(path);
        return !received.empty();
      },
      std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << "nothing arrived under " << path;
  StopDiagnosisPacking();
  ASSERT_FALSE(received.empty());
  const nlohmann::json parts = nlohmann::json::parse(received);
  const nlohmann::json* file = nullptr;
  // The loop variable must be a reference: file points into parts, and a pointer to a copy would
  // dangle.
  for (const auto& part : parts)
    if (part["name"] == "file") file = &part;
  ASSERT_NE(file, nullptr) << received;
  EXPECT_EQ((*file)["filename"], "data");
  EXPECT_EQ((*file)["head"], "377abcaf271c");
  ASSERT_TRUE(file->contains("entries")) << "7zz could not open the bundle: " << received;
  std::map<std::string, nlohmann::json> entries;
  for (const auto& entry : (*file)["entries"]) entries[entry["path"]] = entry;
  // The count is asserted first because operator[] on the map would add a missing entry as null.
  // The expected size is "launcher line" and its newline, 13 + 1 = 14 bytes.
  ASSERT_EQ(entries.count("[temp-launcher]launcher.log"), 1u) << received;
  EXPECT_EQ(entries["[temp-launcher]launcher.log"]["size"], 14);
  // The CRC-32 of "launcher line\n".
  EXPECT_EQ(entries["[temp-launcher]launcher.log"]["crc"], "837C6BF5");
  ASSERT_EQ(entries.count("diagnosis.log"), 1u) << received;
  EXPECT_GT(entries["diagnosis.log"]["size"].get<int>(), 0);
  for (const auto& [name, entry] : entries) {
    EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << "a folder in the bundle: " << name;
  }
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
  // Waits for either outcome. Checking only that the file is absent would pass at once, before a
  // wrongly started program had time to write it.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return refused() || std::filesystem::exists(started); }));
  EXPECT_FALSE(std::filesystem::exists(started));
  log.Stop();
  ::DeleteFileW(log.path().c_str());
}

// An https support link opens through the desktop's shell, as the user.
TEST(FeedbackTool, ASupportPageOpensThroughTheDesktopShell) {
  SetFeedbackLinkOpener(nullptr);
  testsupport::RecordedPageRoads roads;
  OpenFeedbackLink("https://support.example/join?g=1", false);
  // The whole list is compared, so a second opening would fail the test as well as a changed link.
  EXPECT_EQ(roads.desktop, std::vector<std::wstring>{L"https://support.example/join?g=1"});
  EXPECT_TRUE(roads.own.empty());
}
