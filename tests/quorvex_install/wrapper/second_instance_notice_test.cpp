// The notice of a second installer: texts by the host product, the first
// installer's window brought forward, nothing at all in silent mode.
#include "boot/second_instance_notice.h"

#include "config/global_config.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <string>

using windowtest::Control;
using windowtest::FindThreadWindow;

namespace {

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The window is made without WS_VISIBLE, so a later IsWindowVisible can be true only if something
// showed it. When the class name is already registered, RegisterClassW fails and the creation uses
// the earlier registration. The caller destroys the window.
HWND HiddenWindow(const wchar_t* class_name) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name;
  ::RegisterClassW(&wc);
  return ::CreateWindowExW(0, class_name, L"first", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

class SecondInstanceNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::PrepareInstallerUi();
    // The config is global and outlives a test, so the mode is put back here; the silent test
    // leaves 2 in it.
    g_global_config->install_config.install_mode = 0;
  }
  telemetry_test::RecordingSdkClient sdk;
};

TEST_F(SecondInstanceNoticeTest, TextsAndTheWindowBroughtForwardFollowTheHostProduct) {
  struct Case {
    const char* product;
    const wchar_t* title;
    const wchar_t* content;
    const wchar_t* first_class;
  };
  // The two product names differ only in the case of the first letter, yet they expect other texts
  // and another window class, so the comparison has to stay case-sensitive.
  const Case cases[] = {
      {"Drovane", L"提示", L"检测到Pellory引擎已在运行中，请稍候", L"quorvex_install_sdk"},
      {"drovane", L"下载提示", L"检测到有另一安装进程运行中。", L"quorvex_install"},
  };
  for (const Case& c : cases) {
    g_global_config->sdk_product = c.product;
    HWND first = HiddenWindow(c.first_class);
    std::wstring title, content;
    bool cancel_visible = true;
    // The script has to exist before the notice is shown, because that call blocks in the box's
    // message loop and the script's timer runs inside it. Returning false while the box is not up
    // yet makes the step run again on the next tick.
    windowtest::Script script({[&] {
      HWND box = FindThreadWindow(L"quorvex_install_messagebox");
      if (box == nullptr) return false;
      title = Control(box, L"title_label")->GetText().GetData();
      content = Control(box, L"content_label")->GetText().GetData();
      cancel_visible = Control(box, L"cancel_btn")->IsVisible();
      return windowtest::Click(box, L"confirm_btn");
    }});
    ShowSecondInstanceNotice();
    EXPECT_EQ(title, c.title) << c.product;
    EXPECT_EQ(content, c.content) << c.product;
    EXPECT_FALSE(cancel_visible);
    EXPECT_TRUE(::IsWindowVisible(first)) << c.product;
    ::DestroyWindow(first);
  }
  // The recorder lives through both cases, so one confirm click in each gives 2.
  EXPECT_EQ(windowtest::EventsWith(sdk, "dt_clck", {{"card_id", "quit_install_card"},
                                                    {"source_card_id", "none_card"},
                                                    {"element_id", "confirm_btn"}})
                .size(),
            2u);
}

TEST_F(SecondInstanceNoticeTest, SilentModeShowsNothing) {
  g_global_config->install_config.install_mode = 2;
  HWND first = HiddenWindow(L"quorvex_install");
  ShowSecondInstanceNotice();  // would block in a box otherwise
  EXPECT_FALSE(::IsWindowVisible(first));
  EXPECT_TRUE(sdk.events().empty());
  ::DestroyWindow(first);
}

}  // namespace
