#pragma once
// The installer's own modal message box: a title, a text, up to two buttons,
// a close button and a link to the support group. Each use is a card of its
// own in the reports, named with the card that was on show.
#include "common/data/feedback_config_fetcher.h"
#include "tesva/control/button.h"
#include "tesva/control/label.h"
#include "tesva/core/window_impl_base.h"

#include <windows.h>

#include <string>

class TinyMessageBox : public Tesva::WindowImplBase {
 public:
  // Results: 1 confirm, 2 cancel, 8 close button, 0 closed by the system.
  enum Result : int { kClosed = 0, kConfirm = 1, kCancel = 2, kCloseButton = 8 };

  // Blocks in a modal loop on the calling thread. An empty button text
  // hides that button.
  static int Show(HWND owner, const std::string& card_id, const std::string& source_card_id,
                  const std::wstring& title, const std::wstring& content,
                  const WumoGroupCfg& support_group, const std::wstring& confirm_text,
                  const std::wstring& cancel_text);

  ~TinyMessageBox() override;

  const wchar_t* GetWindowClassName() const override { return L"quorvex_install_messagebox"; }
  Tesva::UiString GetSkinFile() override { return L"quorvex_install_messagebox.xml"; }
  void InitWindow() override;
  void Notify(Tesva::NotifyMsgUI& msg) override;

 private:
  TinyMessageBox(const std::string& card_id, const std::string& source_card_id);
  void OpenSupportGroup(const char* element);

  Tesva::CButtonUI* close_btn_ = nullptr;
  Tesva::CLabelUI* title_label_ = nullptr;
  Tesva::CLabelUI* content_label_ = nullptr;
  Tesva::CButtonUI* feedback_icon_ = nullptr;
  Tesva::CButtonUI* feedback_label_ = nullptr;
  Tesva::CButtonUI* confirm_btn_ = nullptr;
  Tesva::CButtonUI* cancel_btn_ = nullptr;
  std::string card_id_;
  std::string source_card_id_;
  WumoGroupCfg support_group_;
};

// The caption of every installer window: the configured display name, or
// the product's own name.
std::wstring InstallerCaption();
