/*
 * Checks how the installer shows its toast, from ShowToast down to the XML handed over and the
 * lines left in the installer log. Two cases build a WinToast on a fake runtime, set the fake's
 * result fields, call ShowToast inside Logged, and then compare the log text with the fake's own
 * records. The last case goes through the runtime of the machine, so it can only ask for one of
 * two failure lines.
 */
#include "toast/system_toast.h"

#include "platform/install_logger.h"
#include "toast/winrt_toast_runtime.h"

#include "fake_toast_runtime.h"
#include "support/planted_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Runs `body` with the installer log going to a private temp folder and
// returns the log's text (once per process: the log starts only once).
template <typename Body>
std::string Logged(Body body) {
  testsupport::TempDir temp;
  const std::wstring t = temp.path().wstring() + L"\\";
  ::SetEnvironmentVariableW(L"TMP", t.c_str());
  ::SetEnvironmentVariableW(L"TEMP", t.c_str());
  ::SetEnvironmentVariableW(L"APPDATA", temp.path().c_str());
  InstallLogger::Instance().Start("toast_test", std::ios::trunc);
  body();
  // Stopped before the file is read, so that the text is taken only after logging has ended.
  InstallLogger::Instance().Stop();
  return testsupport::ReadFile(InstallLogger::Instance().path());
}

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
    ++n;
  return n;
}

}  // namespace

TEST(ToastRuntime, LibrariesComeFromTheSystemFolderOnly) {
  testsupport::PlantedSearchFolder planted;
  const std::vector<std::wstring> names = {L"SHELL32.DLL", L"PROPSYS.DLL", L"COMBASE.DLL"};
  for (const auto& name : names) planted.Plant(name);
  WinToastLib::LoadToastRuntime();
  for (const auto& name : names)
    EXPECT_FALSE(planted.Loaded(name)) << std::filesystem::path(name).string();
}

TEST(SystemToast, FailedInitialisationIsLoggedOnEveryCallAndNotRetried) {
  faketoast::Runtime runtime;
  runtime.loads = false;
  WinToastLib::WinToast sender(runtime);
  const std::string log = Logged([&] {
    ShowToast(sender, L"a", L"b");
    ShowToast(sender, L"a", L"b");
  });
  EXPECT_EQ(Count(log, "[ShowToast]: WinToast::initialize fail"), 2u);
  // Two log lines but a single load: the second line comes from the remembered failure.
  EXPECT_EQ(runtime.loads_called, 1);
}

TEST(SystemToast, ShowsTheInstallerToast) {
  faketoast::Runtime runtime;
  WinToastLib::WinToast sender(runtime);
  const std::wstring title = L"MorvathPellory\u5F00\u59CB\u4E0B\u8F7D";
  const std::string log = Logged([&] {
    ShowToast(sender, title, L"text");
    ShowToast(sender, title, L"text");
    // Only the third toast fails, and only at the show step. A single "fail" in the whole log
    // therefore also proves that the first two wrote none.
    runtime.notifier->show_result = E_FAIL;
    ShowToast(sender, title, L"text");
  });
  EXPECT_EQ(Count(log, "fail"), 1u);
  EXPECT_EQ(Count(log, "[ShowToast]: showToast fail"), 1u);
  EXPECT_EQ(sender.appUserModelId(), L"MorvathPellory\u5B89\u88C5\u5668");
  EXPECT_EQ(runtime.process_aumid, L"MorvathPellory\u5B89\u88C5\u5668");
  EXPECT_EQ(runtime.created.size(), 1u);  // initialised once
  // Three documents, because the failing toast had its XML built before the show was refused.
  ASSERT_EQ(runtime.notification_xml.size(), 3u);
  EXPECT_EQ(runtime.notification_xml[0],
            L"<toast duration=\"long\" scenario=\"Default\"><visual>"
            L"<binding template=\"ToastImageAndText03\"><image id=\"1\" src=\"file:///\"/>"
            L"<text id=\"1\">" + title + L"</text><text id=\"2\">text</text></binding></visual>"
            L"<audio src=\"ms-winsoundevent:Notification.Default\"/></toast>");
  EXPECT_EQ(runtime.notifier->shown, 3);
  sender.shutdown();
}

// The machine's own runtime: no toast class here, so a failure line and no crash.
TEST(SystemToastReal, LogsItsFailureWithoutCrashing) {
  const std::string log = Logged([] {
    ShowToast(L"MorvathPellory", L"text");
    ShutdownToasts();
  });
  EXPECT_TRUE(log.find("[ShowToast]: WinToast::initialize fail") != std::string::npos ||
              log.find("[ShowToast]: showToast fail") != std::string::npos)
      << log;
  EXPECT_TRUE(WinToastLib::LoadToastRuntime());
}
