/*
 * Builds the installer's modal box, runs it and reports what the user did with it. Show creates
 * the box, fills in its texts and blocks in the modal loop; meanwhile Notify turns a click into a
 * result code through Close, and that code is what Show returns. The exposure start is sent in
 * Show and the matching end in the destructor, so the two stay paired on each way out.
 */
#include "wrapper/tiny_message_box.h"

#include "config/global_config.h"
#include "platform/encoding.h"
#include "telemetry/installer_event_codes.h"
#include "telemetry/installer_report.h"
#include "tool/feedback_tool.h"
#include "wrapper/window_controls.h"
#include "wrapper/installer_state.h"

#include <memory>

std::wstring InstallerCaption() {
  // An unset name and an empty one both lead to the fallback caption.
  const std::string name = g_global_config->install_config.display_name.value_or("");
  return name.empty() ? std::wstring(L"MorvathPellory") : Utf8ToWide(name);
}

TinyMessageBox::TinyMessageBox(const std::string& card_id, const std::string& source_card_id)
    : card_id_(card_id), source_card_id_(source_card_id), support_group_(DefaultWumoGroupCfg()) {}

TinyMessageBox::~TinyMessageBox() { ReportFeedbackTipCardExposure(false, card_id_, source_card_id_); }

int TinyMessageBox::Show(HWND owner, const std::string& card_id, const std::string& source_card_id,
                         const std::wstring& title, const std::wstring& content,
                         const WumoGroupCfg& support_group, const std::wstring& confirm_text,
                         const std::wstring& cancel_text) {
  // The box is freed on both returns below, and freeing it sends the exposure end, even when the
  // window could not be created.
  std::unique_ptr<TinyMessageBox> box(new TinyMessageBox(card_id, source_card_id));
  ReportFeedbackTipCardExposure(true, card_id, source_card_id);
  const DWORD style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS |
                      WS_CLIPCHILDREN;
  if (box->Create(owner, InstallerCaption().c_str(), style, WS_EX_WINDOWEDGE) == nullptr) {
    // The caller gets the same 0 for a failed creation as for a box closed by the system.
    return kClosed;
  }
  // A skin without one of the controls is a build fault; the box still
  // closes through its system menu.
  if (box->title_label_) box->title_label_->SetText(title.c_str());
  if (box->content_label_) box->content_label_->SetText(content.c_str());
  if (box->confirm_btn_) {
    if (confirm_text.empty()) {
      box->confirm_btn_->SetVisible(false);
    } else {
      box->confirm_btn_->SetText(confirm_text.c_str());
    }
  }
  if (box->cancel_btn_) {
    if (cancel_text.empty()) {
      box->cancel_btn_->SetVisible(false);
      // With no cancel button beside it, the confirm button is moved by a left padding of 130.
      if (box->confirm_btn_) box->confirm_btn_->SetPadding(RECT{130, 0, 0, 0});
    } else {
      box->cancel_btn_->SetText(cancel_text.c_str());
    }
  }
  // This has to be set before ShowModal, because a support link clicked during the loop opens the
  // group stored here; until now it held the default group.
  box->support_group_ = support_group;
  box->CenterWindow();
  return static_cast<int>(box->ShowModal());
}

void TinyMessageBox::InitWindow() {
  SetIcon(101);
  close_btn_ = FindControlAs<Tesva::CButtonUI>(m_pm, L"close_btn", L"Button");
  title_label_ = FindControlAs<Tesva::CLabelUI>(m_pm, L"title_label", L"Label");
  content_label_ = FindControlAs<Tesva::CLabelUI>(m_pm, L"content_label", L"Label");
  feedback_icon_ = FindControlAs<Tesva::CButtonUI>(m_pm, L"feedback_icon", L"Button");
  feedback_label_ = FindControlAs<Tesva::CButtonUI>(m_pm, L"feedback_label", L"Button");
  confirm_btn_ = FindControlAs<Tesva::CButtonUI>(m_pm, L"confirm_btn", L"Button");
  cancel_btn_ = FindControlAs<Tesva::CButtonUI>(m_pm, L"cancel_btn", L"Button");
}

// Opens the link and reports the click under the given element name. It does not call Close, so
// the box stays up.
void TinyMessageBox::OpenSupportGroup(const char* element) {
  OpenFeedbackLink(support_group_.wumo_group_link, true);
  ReportParamMap params;
  ReportQuitCardClick(card_id_, source_card_id_, element, params);
}

void TinyMessageBox::Notify(Tesva::NotifyMsgUI& msg) {
  // Controls the skin lacks are null pointers, so a null sender would match the first missing one
  // and then be used through it.
  if (msg.sType == L"click" && msg.pSender != nullptr) {
    Tesva::CControlUI* sender = msg.pSender;
    ReportParamMap params;
    if (sender == close_btn_) {
      Close(kCloseButton);
      ReportQuitCardClick(card_id_, source_card_id_, "close_btn", params);
      // A disabled button cannot send a second click and report twice.
      close_btn_->SetEnabled(false);
    } else if (sender == confirm_btn_) {
      Close(kConfirm);
      ReportQuitCardClick(card_id_, source_card_id_, "confirm_btn", params);
      // Only a quit box's confirm ends the install; the drive advice boxes
      // are confirmed while the install goes on, and the host must not hear
      // a cancel then.
      if (card_id_ == installer_card::kQuitInstall) {
        SendInstallerState(InstallerState{"cancel_install", g_global_config->sdk_product, {}});
      }
      confirm_btn_->SetEnabled(false);
    } else if (sender == cancel_btn_) {
      Close(kCancel);
      ReportQuitCardClick(card_id_, source_card_id_, "cancel_btn", params);
      cancel_btn_->SetEnabled(false);
    } else if (sender == feedback_icon_) {
      OpenSupportGroup("feedback_icon");
    } else if (sender == feedback_label_) {
      OpenSupportGroup("feedback_label");
    }
  }
  // The base class gets each message too, including the clicks handled above.
  WindowImplBase::Notify(msg);
}
