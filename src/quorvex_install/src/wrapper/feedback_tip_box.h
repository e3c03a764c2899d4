#pragma once
// The small modal box the install window opens when the user wants help:
// join the support group or go to the feedback page, optionally copying the
// diagnosis text (which packs and uploads a bundle in the background).
#include "common/data/feedback_config_fetcher.h"
#include "tesva/control/button.h"
#include "tesva/control/label.h"
#include "tesva/control/option.h"
#include "tesva/core/window_impl_base.h"

#include <string>

class FeedbackTipBox : public Tesva::WindowImplBase {
 public:
  static constexpr int kJoinGroup = 1;
  static constexpr int kForum = 2;
  static constexpr int kClosed = 8;

  // Runs the box modally over `owner` on the calling (UI) thread and returns
  // one of the codes above (0 when the system closed it).
  static int Show(HWND owner, const std::string& source_card_id, const WumoGroupCfg& support_group);

  FeedbackTipBox(const std::string& source_card_id, const WumoGroupCfg& support_group);
  ~FeedbackTipBox() override;

  const wchar_t* GetWindowClassName() const override { return L"quorvex_install_feedback_box"; }
  Tesva::UiString GetSkinFile() override { return L"quorvex_install_feedback_box.xml"; }
  void InitWindow() override;
  void Notify(Tesva::NotifyMsgUI& msg) override;

  void OnJoinGroup();
  void OnForum();

 private:
  Tesva::CButtonUI* close_btn_ = nullptr;
  Tesva::CButtonUI* joinwumo_btn_ = nullptr;
  Tesva::CButtonUI* forum_btn_ = nullptr;
  Tesva::COptionUI* diagnosis_option_ = nullptr;
  Tesva::CLabelUI* content_label_ = nullptr;
  WumoGroupCfg support_group_;
  std::string card_id_ = "install_feedback_tip_card";
  std::string source_card_id_;
};
