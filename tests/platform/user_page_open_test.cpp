/*
 * Checks which links may be opened as pages and which route opens them. IsHttpsLink decides first;
 * a link that passes goes through the desktop's shell when the process is elevated, with this
 * process's own shell as the fallback, and straight to the latter otherwise. Recorders replace
 * both routes in the routing test, so no page opens there. The last test uses the real desktop
 * shell and has the started helper report its parent process.
 */
#include "platform/user_page_open.h"

#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "platform/windows_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(UserPageOpen, OnlyHttpsUrlsCountAsPages) {
  struct Case {
    const wchar_t* link;
    bool page;
  };
  const Case cases[] = {
      {L"https://rule.quorvex.com/rule/preview/a6cee666", true},
      {L"HTTPS://Group.Example/join?_wv=1027&k=ab%2Fcd&group_code=1", true},
      {L"https://user@host:8443/x#frag", true},
      {L"http://group.example/join", false},
      {L"file:///C:/Windows/System32/calc.exe", false},
      {L"C:\\Windows\\System32\\calc.exe", false},
      {L"\\\\server\\share\\setup.exe", false},
      {L"https:\\\\server\\share\\setup.exe", false},
      {L"https://", false},
      {L"https:///local/path", false},
      {L"https://a b/c", false},
      {L"https://a/b\" --other", false},
      {L"https://a/\nb", false},
      {L" https://a/b", false},
      {L"javascript:alert(1)", false},
      {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsHttpsLink(c.link), c.page) << WideToUtf8(c.link);
}

// Which road a link takes: refused unless https; elevated, the desktop's
// shell first and this process's only when that fails; unelevated, this
// process's shell, which is the user's already.
TEST(UserPageOpen, ElevatedOpensThroughTheDesktopShellFirst) {
  auto& log = InstallLogger::Instance();
  log.Start(testsupport::UniqueName("page_open"), std::ios::trunc);
  std::vector<std::string> calls;
  HRESULT desktop_result = S_OK;
  // The recorders note the route and the link in calls, in order. They capture by reference, so
  // changing desktop_result between cases changes what the desktop route returns.
  platform::SetPageRoadsForTesting(
      {[&](const std::wstring& link, std::string& step) {
         calls.push_back("desktop " + WideToUtf8(link));
         // The step names the stage reached; it shows up in the log message when the desktop route
         // fails.
         step = "desktop window";
         return desktop_result;
       },
       [&](const std::wstring& link) {
         calls.push_back("process " + WideToUtf8(link));
         return 0u;
       }});
  struct Case {
    const char* name;
    bool elevated;
    HRESULT desktop;
    const wchar_t* link;
    platform::PageRoad road;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"elevated", true, S_OK, L"https://a/1", platform::PageRoad::kDesktopShell, {"desktop https://a/1"}},
      {"no desktop", true, E_FAIL, L"https://a/2", platform::PageRoad::kThisProcess,
       {"desktop https://a/2", "process https://a/2"}},
      {"unelevated", false, S_OK, L"https://a/3", platform::PageRoad::kThisProcess, {"process https://a/3"}},
      {"program", true, S_OK, L"C:\\Windows\\System32\\calc.exe", platform::PageRoad::kNone, {}},
      {"unelevated program", false, S_OK, L"\\\\server\\share\\x.exe", platform::PageRoad::kNone, {}},
  };
  for (const Case& c : cases) {
    // Emptied for each case so that the comparison covers one link's calls only. For the refused
    // links the expected list is empty, which shows that neither route was tried.
    calls.clear();
    desktop_result = c.desktop;
    SetProcessElevatedForTesting(c.elevated);
    EXPECT_EQ(platform::OpenPageAsUser(c.link), c.road) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
  }
  // The elevation override and the recorders outlive this test unless they are taken out, and the
  // recorders refer to its local variables.
  SetProcessElevatedForTesting(std::nullopt);
  platform::SetPageRoadsForTesting({});
  log.Stop();
  const std::string text = testsupport::ReadFile(log.path());
  ::DeleteFileW(log.path().c_str());
  // The failure text joins the step set by the recorder with the result code: E_FAIL is
  // 0x80004005.
  EXPECT_NE(text.find("the desktop's shell could not open the page (desktop window, 0x80004005); "
                      "the installer opens it"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("not opening a link that is not an https URL: C:\\Windows\\System32\\calc.exe"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("not opening a link that is not an https URL: \\\\server\\share\\x.exe"),
            std::string::npos)
      << text;
}

// The desktop's shell starts what it is given as a child of the desktop's
// process, not of the caller (Wine's desktop shell answers this road).
TEST(UserPageOpen, TheDesktopShellStartsItsOwnChild) {
  testsupport::TempDir dir;
  const fs::path record = dir / L"parent.txt";
  const std::wstring helper = (testsupport::ProgramDir() / L"process_helper.exe").wstring();
  std::string step;
  // The path of the record file is quoted because a temporary folder may contain blanks.
  const HRESULT hr =
      platform::ShellExecuteFromDesktop(helper, L"parent \"" + record.wstring() + L"\"", step);
  ASSERT_EQ(hr, S_OK) << step;
  // The shell returns without waiting for the helper to finish, so the test polls for the file
  // holding the parent's process ID.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(record); }));
  const unsigned long parent = std::stoul(testsupport::ReadFile(record));
  EXPECT_NE(parent, ::GetCurrentProcessId());
  // The desktop's process is the shell's: explorer.exe.
  std::wstring parent_name;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size has been set beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == parent) parent_name = entry.szExeFile;
  }
  ::CloseHandle(snapshot);
  // Compares without regard to case, as the spelling of the executable's name is not fixed. The
  // name stays empty, and the check fails, if the parent is not in the snapshot.
  EXPECT_EQ(::CompareStringOrdinal(parent_name.c_str(), -1, L"explorer.exe", -1, TRUE), CSTR_EQUAL)
      << WideToUtf8(parent_name);
}

}  // namespace
