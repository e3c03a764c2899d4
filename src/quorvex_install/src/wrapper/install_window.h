#pragma once
// The interactive install window: the start card with the terms and the
// install button, the custom card with the install folder and options, and
// the installing card with its progress, image carousel and feedback link.
// At the end it hands the user over to the client store and closes.
#include "platform/disk_system.h"
#include "tesva/control/edit.h"
#include "wrapper/install_folder_choice.h"
#include "wrapper/install_ui.h"
#include "wrapper/store_exit_watcher.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>

class InstallWindow : public InstallUI {
 public:
  static constexpr UINT kCarouselTimerId = 1;
  static constexpr UINT kCarouselElapse = 5000;

  InstallWindow();
  ~InstallWindow() override;

  const wchar_t* GetWindowClassName() const override { return L"quorvex_install"; }
  Tesva::UiString GetSkinFile() override { return L"quorvex_install_ui.xml"; }
  void InitWindow() override;
  LRESULT OnDestroy(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

  void NotifySupportGroupReady() override;
  void SetInstallButtonEnabled(bool enabled) override;
  LRESULT HandleWindowMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;
  void HandleClick(Tesva::NotifyMsgUI& msg) override;

  void OnInstallEvent(const InstallEvent& event) override;
  void OnAppState(const AppInstallState& state) override;
  void Exec() override;

  void StartInstall();
  void SwitchCard(const std::string& from, const std::string& to, bool legacy);
  void SetAppInfo(const std::string& card);
  void CompleteInstall();

  void ShowFirstCarouselImage();
  void ShowCarousel(int index);
  void OnClickButtonBrowse();
  void OnStartMenuOptionClick();
  void OnDesktopLinkOptionClick();
  void OnAutoStartOptionClick();

  double download_share() const { return download_share_; }
  bool auto_start() const { return auto_start_; }
  int carousel_index() const { return carousel_index_; }

  // How the install folder is picked and its drive judged (the shell's
  // folder dialog and this machine's drives by default).
  static void SetFolderPicker(FolderPicker picker);
  static void SetDiskSystem(const DiskSystem* disks);
  // How the store's exit is watched after an app was handed over.
  static void SetStoreExitWatch(StoreExitWatch watch);

 private:
  bool UsesAppLook() const;
  void ShowInstallingCard();
  void OnOptionClick(Tesva::COptionUI* option, std::optional<int32_t>& value, const char* element);
  void StartStoreExitWatcher();

  Tesva::CContainerUI* display_card_ = nullptr;
  Tesva::CButtonUI* mini_btn_ = nullptr;
  Tesva::CLabelUI* title_tag_label_ = nullptr;
  Tesva::CLabelUI* main_logo_tag_label_ = nullptr;
  Tesva::CContainerUI* main_display_card_ = nullptr;
  Tesva::CContainerUI* main_logo_card_ = nullptr;
  Tesva::CContainerUI* app_logo_card_ = nullptr;
  Tesva::CLabelUI* app_install_name_label_ = nullptr;
  Tesva::CLabelUI* app_install_tips_label_ = nullptr;
  Tesva::CButtonUI* complete_btn_ = nullptr;
  Tesva::CContainerUI* installing_display_card_ = nullptr;
  Tesva::CButtonUI* expand_btn_ = nullptr;
  Tesva::CButtonUI* expand_label_ = nullptr;
  Tesva::CContainerUI* custom_install_card_ = nullptr;
  Tesva::CLabelUI* browse_label_ = nullptr;
  Tesva::CContainerUI* browse_layout_ = nullptr;
  Tesva::CEditUI* install_path_edit_ = nullptr;
  Tesva::CButtonUI* browse_btn_ = nullptr;
  Tesva::COptionUI* start_menu_option_ = nullptr;
  Tesva::COptionUI* desktop_link_option_ = nullptr;
  Tesva::COptionUI* auto_start_option_ = nullptr;
  Tesva::CButtonUI* feedback_icon_ = nullptr;
  Tesva::CButtonUI* feedback_label_ = nullptr;
  std::array<Tesva::CButtonUI*, 4> carousel_btns_{};
  int carousel_index_ = 0;

  // Set once InitWindow has found every control; the support-group thread
  // waits for it before it tells the window.
  std::mutex ready_mutex_;
  std::condition_variable ready_cond_;
  bool ready_ = false;
  bool window_gone_ = false;

  bool install_started_ = false;
  // Set when the store-exit watcher runs: only then does its message count,
  // since any program on the desktop can post the number.
  bool store_watch_started_ = false;
};
