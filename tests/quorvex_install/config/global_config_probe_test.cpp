// The configuration read by a real program carrying an install JSON trailer
// (appended at build time by tools/install_config_trailer.py).
#include "platform/encoding.h"
#include "platform/registry.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Runs a probe program and returns its log. TMP and TEMP point into a temporary folder so the log
// lands there, and the text must be read before that folder goes out of scope. The log path says
// Quorvex despite the unique product name, because the probe starts its logger before it sets the
// product.
std::string RunProbe(const std::wstring& exe, const std::wstring& args) {
  testsupport::TempDir temp;
  const std::string product = testsupport::UniqueName("QuorvexProbe");
  const std::wstring path = (testsupport::ProgramDir() / exe).wstring();
  const int code = testsupport::RunProcess(
      L"\"" + path + L"\" " + args,
      {{L"TMP", temp.path().wstring()}, {L"TEMP", temp.path().wstring()},
       {L"QUORVEX_TEST_PRODUCT", Utf8ToWide(product)}});
  // The registry values of this run sit under the unique product name and are removed before the
  // exit code is checked.
  RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Morvath\\" + Utf8ToWide(product));
  EXPECT_EQ(code, 0);
  return testsupport::ReadFile(temp / L"Morvath" / L"Quorvex" / L"quorvex_install.log");
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(GlobalConfigProbe, ProgramLogsTheConfigurationOfItsTrailer) {
  const std::string log = RunProbe(L"global_config_probe_configured.exe", L"");
  EXPECT_TRUE(Contains(log, "[InitInstallConfig]: install source: {\"channel_id\":2042")) << log;
  EXPECT_TRUE(Contains(log, "[Init]: install version: 7.7.7.7\n")) << log;
  EXPECT_TRUE(Contains(log, "[Init]: set channel id: 2042\n")) << log;
  EXPECT_TRUE(Contains(log, "read: channel 2042 version 7.7.7.7 app_id com.example.trailer "
                            "mode 2 carousel 1 install_dir "))
      << log;
}

TEST(GlobalConfigProbe, FromSourceWinsOverTheTrailer) {
  // The backslashes that reach the command line keep the JSON's quotes through argument splitting,
  // and the outer quotes hold the option together as one argument.
  const std::string log = RunProbe(L"global_config_probe_configured.exe",
                                   L"--mode 1 \"--from-source={\\\"version\\\":\\\"8.0\\\"}\"");
  EXPECT_TRUE(Contains(log, "[InitInstallConfig]: install source: {\"version\":\"8.0\"}\n")) << log;
  // The given source replaces the trailer instead of being merged with it: channel 2042 falls back
  // to 2000, and the app id and carousel image are gone.
  EXPECT_TRUE(Contains(log, "read: channel 2000 version 8.0 app_id  mode 1 carousel 0")) << log;
}

TEST(GlobalConfigProbe, ProgramWithoutTrailerRunsOnDefaults) {
  // Options still apply over the defaults when no trailer is found.
  const std::string log = RunProbe(L"global_config_probe.exe", L"--app-id=com.cmd");
  EXPECT_TRUE(Contains(log, "[ReadInstallConfig]: compare magic failed.\n")) << log;
  EXPECT_TRUE(Contains(log, "read: channel 2000 version 1.0.0.0 app_id com.cmd mode 0")) << log;
}
