// The installer's message box, shown modally on the test's thread and
// answered through its buttons.
#include "wrapper/tiny_message_box.h"

#include "config/global_config.h"
#include "tesva/control/label.h"
#include "window_test_support.h"
#include "wrapper/installer_state.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using windowtest::Click;
using windowtest::Control;
using windowtest::FindThreadWindow;

namespace {

constexpr wchar_t kBoxClass[] = L"quorvex_install_messagebox";

// The parts of a packet the tests check, copied inside the sender so that they stay readable after
// the box has returned.
struct SentPacket {
  nlohmann::json data;
  int32_t to = 0;
  int32_t msg_id = 0;
  bool uac = false;
};

class TinyMessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::PrepareInstallerUi();
    g_global_config->sdk_product = "host_app";
    g_global_config->exit_code = 0;
    // The sender answers false for every packet, and the tests still expect two of them, so a
    // refused first packet must not hold back the second or keep the box from closing.
    SetInstallerStatePacketSender([this](const ipc::IpcPacketPtr& packet, bool uac) {
      sent.push_back({packet->data, static_cast<int32_t>(packet->to), packet->msg_id, uac});
      return false;  // no host listens
    });
  }
  // The sender captures this fixture, so it has to be taken out before the fixture goes, or a
  // later state packet would reach a dead object.
  void TearDown() override { SetInstallerStatePacketSender(nullptr); }

  // Shows a box and, once it is up, runs `answer` on it.
  int ShowAndAnswer(const std::function<bool(HWND)>& answer, const std::wstring& cancel = L"取消") {
    // The script is set up first because Show blocks until the box closes. `answer` is called
    // again on later ticks until it returns true, so it must bear being repeated and should return
    // false while the box is not ready.
    windowtest::Script script({[&] {
      HWND box = FindThreadWindow(kBoxClass);
      return box != nullptr && answer(box);
    }});
    return TinyMessageBox::Show(nullptr, "quit_install_card", "installing_card", L"退出安装",
                                L"确定要退出安装MorvathPellory程序吗？", DefaultWumoGroupCfg(),
                                L"退出", cancel);
  }

  telemetry_test::RecordingSdkClient sdk;
  std::vector<SentPacket> sent;
};

TEST_F(TinyMessageBoxTest, EachButtonClosesWithItsCodeAndReportsItsClick) {
  struct Case {
    const wchar_t* button;
    int result;
    const char* element;
  };
  // The result tells the callers which button closed the box: 1 for confirm, 2 for cancel, 8 for
  // the close button. A system close gives 0, which a later test covers.
  const Case cases[] = {{L"confirm_btn", 1, "confirm_btn"},
                        {L"cancel_btn", 2, "cancel_btn"},
                        {L"close_btn", 8, "close_btn"}};
  for (const Case& c : cases) {
    // The recorder keeps the events of the earlier cases too. The exposure check below starts at
    // this index, so a card shown by an earlier case cannot satisfy it.
    const size_t before = sdk.events().size();
    const int result = ShowAndAnswer([&](HWND box) { return Click(box, c.button); });
    EXPECT_EQ(result, c.result) << c.element;
    // Here the whole record is searched. That still gives 1, since the three cases use different
    // element ids.
    const auto clicks = windowtest::EventsWith(
        sdk, "dt_clck",
        {{"card_id", "quit_install_card"}, {"source_card_id", "installing_card"},
         {"element_id", c.element}});
    EXPECT_EQ(clicks.size(), 1u) << c.element;
    // The box's card is exposed and its exposure ends with the box.
    const auto events = sdk.events();
    bool start = false, end = false;
    for (size_t i = before; i < events.size(); ++i) {
      const auto& p = events[i].params;
      auto card = p.find("card_id");
      if (card == p.end() || card->second != "quit_install_card") continue;
      if (events[i].code == "dt_imp") start = true;
      // An end counts only after a start: the order dt_imp, dt_imp_end leaves both flags true,
      // while dt_imp_end alone or before dt_imp leaves `end` false.
      if (events[i].code == "dt_imp_end") end = start;
    }
    EXPECT_TRUE(start && end) << c.element;
    EXPECT_EQ(FindThreadWindow(kBoxClass), nullptr);
  }
  // Only the confirm button tells the host application, once per namespace.
  ASSERT_EQ(sent.size(), 2u);
  // The order is checked as well: the packet with the uac flag goes out before the one without it.
  EXPECT_TRUE(sent[0].uac);
  EXPECT_FALSE(sent[1].uac);
  for (const SentPacket& p : sent) {
    EXPECT_EQ(p.to, 20001);
    EXPECT_EQ(p.msg_id, 80005);
    ASSERT_TRUE(p.data.is_string());
    // The packet data is a JSON string that itself holds JSON text, so it is taken out as a string
    // and parsed once more before the comparison.
    EXPECT_EQ(nlohmann::json::parse(p.data.get<std::string>()),
              (nlohmann::json{{"state", "cancel_install"}, {"product_id", "host_app"}}));
  }
}

TEST_F(TinyMessageBoxTest, OnlyAQuitBoxConfirmTellsTheHostTheInstallIsCancelled) {
  const struct {
    const char* card;
    size_t packets;
  } cases[] = {{"quit_install_card", 2}, {"install_ssd_tip_card", 0}, {"removeable_tip_card", 0}};
  for (const auto& c : cases) {
    // The packet list is emptied for each card so that the count below belongs to this box alone;
    // the telemetry record is not emptied, but there the card id keeps the cases apart.
    sent.clear();
    bool icon = false;
    windowtest::Script script({[&] {
      HWND box = FindThreadWindow(kBoxClass);
      if (box == nullptr) return false;
      // The icon has to be read while the box is still up, so it is fetched in the script, just
      // before the click that closes it.
      icon = windowtest::HasProgramIcon(box);
      return Click(box, L"confirm_btn");
    }});
    const int result = TinyMessageBox::Show(nullptr, c.card, "custom_install_card", L"安装建议",
                                            L"内容", DefaultWumoGroupCfg(), L"确定", L"");
    EXPECT_EQ(result, 1) << c.card;
    EXPECT_TRUE(icon) << c.card;
    EXPECT_EQ(sent.size(), c.packets) << c.card;
    EXPECT_EQ(windowtest::EventsWith(sdk, "dt_clck", {{"card_id", c.card}, {"element_id", "confirm_btn"}})
                  .size(),
              1u)
        << c.card;
  }
}

TEST_F(TinyMessageBoxTest, QuitConfirmationAlsoReportsTheInstallDuration) {
  ShowAndAnswer([](HWND box) { return Click(box, L"confirm_btn"); });
  const auto clicks = windowtest::EventsWith(sdk, "dt_clck", {{"element_id", "confirm_btn"}});
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_TRUE(clicks[0].params.count("duration_time"));
}

// A close through the system command bypasses the three buttons, so it must leave neither a click
// event nor a packet for the host, and its result 0 differs from the codes of the buttons.
TEST_F(TinyMessageBoxTest, SystemCloseGivesZeroWithoutAClick) {
  const int result = ShowAndAnswer([](HWND box) {
    ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    // The command is only posted, so the step is over at once and the box closes when its loop
    // gets to the message.
    return true;
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(windowtest::EventsWith(sdk, "dt_clck", {}).empty());
  EXPECT_TRUE(sent.empty());
}

TEST_F(TinyMessageBoxTest, TextsAndTheLoneButtonMovedRight) {
  LONG two_buttons_left = 0;
  std::wstring title, content, confirm;
  ShowAndAnswer([&](HWND box) {
    Tesva::CControlUI* button = Control(box, L"confirm_btn");
    // A right edge of 0 means the box has not been laid out yet. Reading the position then would
    // spoil the comparison at the end, so the step asks to be run again.
    if (button->GetPos().right == 0) return false;
    two_buttons_left = button->GetPos().left;
    title = Control(box, L"title_label")->GetText().GetData();
    content = Control(box, L"content_label")->GetText().GetData();
    confirm = button->GetText().GetData();
    return Click(box, L"cancel_btn");
  });
  EXPECT_EQ(title, L"退出安装");
  EXPECT_EQ(content, L"确定要退出安装MorvathPellory程序吗？");
  EXPECT_EQ(confirm, L"退出");

  // The second box gets an empty cancel text, which hides the cancel button and leaves confirm
  // alone.
  LONG one_button_left = 0;
  bool cancel_visible = true;
  const int result = ShowAndAnswer(
      [&](HWND box) {
        Tesva::CControlUI* button = Control(box, L"confirm_btn");
        if (button->GetPos().right == 0) return false;
        one_button_left = button->GetPos().left;
        cancel_visible = Control(box, L"cancel_btn")->IsVisible();
        return Click(box, L"confirm_btn");
      },
      L"");
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(cancel_visible);
  // Only the difference is fixed, not the places themselves: a confirm button at left 100 beside
  // cancel has to stand at left 230 when it is alone.
  EXPECT_EQ(one_button_left - two_buttons_left, 130);
}

}  // namespace
