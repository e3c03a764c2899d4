#include "wrapper/feedback_tip_box.h"

#include "config/global_config.h"
#include "platform/encoding.h"
#include "telemetry/installer_report.h"
#include "tool/feedback_tool.h"
#include "wrapper/window_controls.h"

using namespace Tesva;

namespace {

std::wstring BoxCaption() {
  const std::string name = g_global_config->install_config.display_name.value_or("");
  return name.empty() ? std::wstring(L"MorvathPellory") : Utf8ToWide(name);
}

}  // namespace

FeedbackTipBox::FeedbackTipBox(const std::string& source_card_id, const WumoGroupCfg& support_group)
    : support_group_(support_group), source_card_id_(source_card_id) {}

FeedbackTipBox::~FeedbackTipBox() { ReportFeedbackTipCardExposure(false, card_id_, source_card_id_); }

int FeedbackTipBox::Show(HWND owner, const std::string& source_card_id,
                         const WumoGroupCfg& support_group) {
  auto* box = new FeedbackTipBox(source_card_id, support_group);
  ReportFeedbackTipCardExposure(true, box->card_id_, box->source_card_id_);
  box->Create(owner, BoxCaption().c_str(),
              WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
              WS_EX_WINDOWEDGE);
  box->CenterWindow();
  const int code = static_cast<int>(box->ShowModal());
  delete box;
  return code;
}

void FeedbackTipBox::InitWindow() {
  SetIcon(101);
  close_btn_ = FindButton(m_pm, L"close_btn");
  joinwumo_btn_ = FindButton(m_pm, L"joinwumo_btn");
  forum_btn_ = FindButton(m_pm, L"forum_btn");
  diagnosis_option_ = FindOption(m_pm, L"diagnosis_option");
  content_label_ = FindLabel(m_pm, L"content_label");
}

void FeedbackTipBox::Notify(NotifyMsgUI& msg) {
  if (msg.sType == L"click" && msg.pSender != nullptr) {
    if (msg.pSender == close_btn_) {
      Close(kClosed);
      ReportParamMap params;
      ReportQuitCardClick(card_id_, source_card_id_, "close_btn", params);
    } else if (msg.pSender == joinwumo_btn_) {
      OnJoinGroup();
    } else if (msg.pSender == forum_btn_) {
      OnForum();
    }
  }
  WindowImplBase::Notify(msg);
}

namespace {

bool DiagnosisWanted(COptionUI* option) { return option != nullptr && option->IsSelected(); }

}  // namespace

// The close is posted before the flow starts, so the chosen page opens while
// the box is still on screen and the modal loop ends right after.
void FeedbackTipBox::OnJoinGroup() {
  Close(kJoinGroup);
  const bool diagnosis = DiagnosisWanted(diagnosis_option_);
  OpenFeedbackLink(support_group_.wumo_group_link, diagnosis);
  ReportParamMap params{{"setup", diagnosis ? "enable" : "disable"}};
  ReportQuitCardClick(card_id_, source_card_id_, "joinwumo_btn", params);
}

void FeedbackTipBox::OnForum() {
  Close(kForum);
  const bool diagnosis = DiagnosisWanted(diagnosis_option_);
  OpenFeedbackPage(diagnosis);
  ReportParamMap params{{"setup", diagnosis ? "enable" : "disable"}};
  ReportQuitCardClick(card_id_, source_card_id_, "forum_btn", params);
}
