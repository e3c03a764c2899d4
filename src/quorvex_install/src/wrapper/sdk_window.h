#pragma once
// The window a host application's install runs in: one app with its name
// and icon, the terms, then one progress bar from the client's first byte to
// the installed app. The host hears "start_install", "end_install" and
// "cancel_install", and may show, hide or re-target the window.
#include "common/remote/http_request.h"
#include "wrapper/install_ui.h"

#include <functional>
#include <memory>
#include <string>

class SdkWindow : public InstallUI {
 public:
  SdkWindow();
  ~SdkWindow() override;

  const wchar_t* GetWindowClassName() const override { return L"quorvex_install_sdk"; }
  Tesva::UiString GetSkinFile() override { return L"quorvex_install_sdk_ui.xml"; }
  void InitWindow() override;

  void SetInstallButtonEnabled(bool enabled) override;
  LRESULT HandleWindowMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;
  void HandleClick(Tesva::NotifyMsgUI& msg) override;

  void PostInstallerParams(const InstallerParams& params) override;
  void OnInstallEvent(const InstallEvent& event) override;
  void OnAppState(const AppInstallState& state) override;
  void OnInstallerParamsChange(const InstallerParams& params) override;
  void Exec() override;

  void SetStartCardText();
  void SetInstallingCardText();
  void SendInstallerState(const std::string& state);
  void FetchAppDetail();
  void StartInstall();
  void EndInstall(bool launch_store);
  void ShowFailureText();

  double download_share() const { return download_share_; }
  const std::wstring& action_word() const { return action_word_; }
  const std::wstring& icon_path() const { return icon_path_; }

  // How the app icon is downloaded (libcurl by default); tests stand in.
  using IconDownloader = std::function<HttpResponse(const std::string& url, const std::wstring& path)>;
  static void SetIconDownloader(IconDownloader downloader);
  bool auto_start() const { return auto_start_; }

 private:
  struct IconStore;
  // The icon the download thread left, shown when there is one.
  void TakeFetchedIcon();

  Tesva::CLabelUI* title_label_ = nullptr;
  Tesva::CLabelUI* content_label_ = nullptr;
  Tesva::CLabelUI* app_label_ = nullptr;
  Tesva::CLabelUI* app_name_label_ = nullptr;
  Tesva::CButtonUI* cancel_btn_ = nullptr;
  std::wstring icon_path_;
  // The icon download runs on a thread of its own (a slow icon server must
  // not hold the window) and leaves its file here for the window's thread.
  std::shared_ptr<IconStore> icon_store_;
  bool download_progress_shown_ = false;
  bool installing_card_shown_ = false;
};
