// The feedback tip box under Xvfb: opened modally, its buttons clicked
// through the window's mouse messages, its links, clipboard and reports
// checked.
#include "wrapper/feedback_tip_box.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/feedback/diagnosis_remote_path.h"
#include "config/global_config.h"
#include "platform/encoding.h"
#include "recording_sdk_client.h"
#include "support/test_support.h"
#include "tool/feedback_tool.h"
#include "box_test_driver.h"
#include "window_test_support.h"

using telemetry_test::RecordedEvent;

namespace {

// Gives an empty string when the clipboard can't be opened or holds no CF_TEXT. The text is copied
// while the handle is locked, since the pointer is good only until the unlock.
std::string ClipboardText() {
  std::string text;
  if (!::OpenClipboard(nullptr)) return text;
  if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(::GlobalLock(data))) {
      text = p;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

// "dt_clck" / "dt_imp" / "dt_imp_end" events of the box, as "code element
// source setup".
std::vector<std::string> BoxEvents(const std::vector<RecordedEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    // A missing parameter becomes "-", so each event keeps four fields and an absent setup can be
    // told from "enable" or "disable".
    auto get = [&](const char* key) {
      auto it = e.params.find(key);
      return it == e.params.end() ? std::string("-") : it->second;
    };
    if (get("card_id") != "install_feedback_tip_card") continue;
    out.push_back(e.code + " " + get("element_id") + " " + get("source_card_id") + " " + get("setup"));
  }
  return out;
}

class FeedbackTipBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The diagnosis bundle, when one is packed, stays in this test's folder.
    const std::wstring tmp = temp_.path().wstring() + L"\\";
    ::SetEnvironmentVariableW(L"TMP", tmp.c_str());
    ::SetEnvironmentVariableW(L"TEMP", tmp.c_str());
    // Links are recorded in opened_ instead of being opened. The lambda holds this, so TearDown
    // has to take it out before the fixture is destroyed.
    SetFeedbackLinkOpener([this](const std::wstring& link) { opened_.push_back(WideToUtf8(link)); });
    // Puts a known text on the clipboard, which reads back as "Diagnosis Path: before", "Channel
    // Id: 2000" and "x" on three lines; a test can then tell whether the box replaced it.
    CopyDiagnosisTextToClipboard("before", "x");
    group_.wumo_number = "123456789";
    group_.wumo_group_link = "https://group.example/join?group_code=123456789";
  }
  // Runs before the members are destroyed, so the packing is told to stop while temp_, where the
  // bundle goes, still exists.
  void TearDown() override {
    StopDiagnosisPacking();
    SetFeedbackLinkOpener(nullptr);
  }

  // Show returns only after the box has closed, so a test must queue its steps before calling
  // this. A scenario that timed out also leaves no pending steps, but OnTick has already recorded
  // a failure for it.
  int Run() {
    const int code = FeedbackTipBox::Show(nullptr, "installing_card", group_);
    EXPECT_EQ(wintest::PendingSteps(), 0);
    return code;
  }

  testsupport::TempDir temp_;
  wintest::SkinZip skin_;
  telemetry_test::RecordingSdkClient sdk_;
  std::vector<std::string> opened_;
  WumoGroupCfg group_;
};

constexpr const wchar_t* kBox = L"quorvex_install_feedback_box";

}  // namespace

// The expected list is compared in order: three exposures on opening, the click, then three
// exposure ends. Each setup is "-", as even the close click carries none.
TEST_F(FeedbackTipBoxTest, CloseButtonReportsExposureAndClickAndLeavesTheClipboard) {
  wintest::WhenWindowShows(kBox, [](HWND hwnd) {
    // The option starts selected; the caption falls back to the product name.
    auto* option = static_cast<Tesva::COptionUI*>(windowtest::Control(hwnd, L"diagnosis_option"));
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(option->IsSelected());
    wchar_t caption[64] = {};
    ::GetWindowTextW(hwnd, caption, 64);
    EXPECT_STREQ(caption, L"MorvathPellory");
    EXPECT_TRUE(windowtest::HasProgramIcon(hwnd));
    EXPECT_TRUE(windowtest::Click(hwnd, L"close_btn"));
  });
  EXPECT_EQ(Run(), FeedbackTipBox::kClosed);
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(ClipboardText(), "Diagnosis Path: before\nChannel Id: 2000\nx");
  const std::vector<std::string> expected = {
      "dt_imp close_btn installing_card -",    "dt_imp joinwumo_btn installing_card -",
      "dt_imp forum_btn installing_card -",    "dt_clck close_btn installing_card -",
      "dt_imp_end close_btn installing_card -", "dt_imp_end joinwumo_btn installing_card -",
      "dt_imp_end forum_btn installing_card -"};
  EXPECT_EQ(BoxEvents(sdk_.events()), expected);
}

// The option is left in its selected starting state, hence "enable" in the click event. Only the
// start of the copied path is compared, which is enough to show that the seeded "before" was
// replaced.
TEST_F(FeedbackTipBoxTest, JoinWithDiagnosisOpensTheGroupAndCopiesTheBundlePath) {
  wintest::WhenWindowShows(kBox, [](HWND hwnd) { EXPECT_TRUE(windowtest::Click(hwnd, L"joinwumo_btn")); });
  EXPECT_EQ(Run(), FeedbackTipBox::kJoinGroup);
  EXPECT_EQ(opened_, std::vector<std::string>{group_.wumo_group_link});
  EXPECT_TRUE(ClipboardText().starts_with("Diagnosis Path: quorvex/diagnosis/")) << ClipboardText();
  const auto events = BoxEvents(sdk_.events());
  EXPECT_NE(std::find(events.begin(), events.end(), "dt_clck joinwumo_btn installing_card enable"),
            events.end());
}

// Both steps act on the same box, the second on a later timer tick. The option starts selected and
// its own click turns it off; if the label toggled it too, it would be on again and the second
// step's check would fail.
TEST_F(FeedbackTipBoxTest, TheLabelDoesNotToggleAndTheForumWithoutDiagnosisSendsTheErrorCode) {
  wintest::WhenWindowShows(kBox, [](HWND hwnd) {
    EXPECT_TRUE(windowtest::Click(hwnd, L"diagnosis_option"));
    EXPECT_TRUE(windowtest::Click(hwnd, L"diagnosis_label"));
  });
  wintest::WhenWindowShows(kBox, [](HWND hwnd) {
    auto* option = static_cast<Tesva::COptionUI*>(windowtest::Control(hwnd, L"diagnosis_option"));
    EXPECT_FALSE(option->IsSelected());
    EXPECT_TRUE(windowtest::Click(hwnd, L"forum_btn"));
  });
  EXPECT_EQ(Run(), FeedbackTipBox::kForum);
  ASSERT_EQ(opened_.size(), 1u);
  // "%7C" is an encoded "|", so the decoded value starts with
  // "quorvex-install|code-0-d0-0-d1-0-d2-0-d3-0|". The search accepts it anywhere in the link,
  // leaving the rest of the address open.
  EXPECT_NE(opened_[0].find("&customInfo=quorvex-install%7Ccode-0-d0-0-d1-0-d2-0-d3-0%7C"), std::string::npos)
      << opened_[0];
  EXPECT_EQ(ClipboardText(), "Diagnosis Path: before\nChannel Id: 2000\nx");
  const auto events = BoxEvents(sdk_.events());
  EXPECT_NE(std::find(events.begin(), events.end(), "dt_clck forum_btn installing_card disable"), events.end());
}
