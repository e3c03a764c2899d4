/*
 * Runs the install window shown for a host application: a start card that asks first, then an
 * installing card that install events and app states move along. The constructor looks up the
 * app's name and type before Exec creates the window, and InitWindow binds the controls and fills
 * the start card. StartInstall switches cards and either starts the install task or hands over to
 * the store. The icon is downloaded on a background thread and comes back through a shared store,
 * where a generation number drops outdated results. Installer state packets tell the host about
 * start, end and cancel.
 */
#include "wrapper/sdk_window.h"

#include "common/data/app_detail_fetcher.h"
#include "common/remote/http_request.h"
#include "common/remote/request_bound.h"
#include "config/global_config.h"
#include "platform/client_paths.h"
#include "platform/detached_thread.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "platform/link_free_files.h"
#include "platform/mark_flag.h"
#include "telemetry/installer_report.h"
#include "wrapper/window_controls.h"
#include "wrapper/install_window_texts.h"
#include "wrapper/installer_state.h"
#include "wrapper/plain_file_name.h"
#include "wrapper/tiny_message_box.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>

namespace {

constexpr wchar_t kProductName[] = L"MorvathPellory";
constexpr DWORD kFailureColour = 0xFFFF0055;
constexpr std::chrono::seconds kAppDetailBound{10};

// The downloaded file must be the one asked for: not a link of the user's
// that the download wrote through (that is logged).
bool IsPlainDownloadedFile(const std::wstring& path) {
  std::string refused;
  // The handle is only a probe: what counts is whether the open succeeded, and nothing is read
  // through it.
  const platform::ScopedHandle file = platform::OpenFileWithoutLinks(
      path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
      &refused);
  if (!refused.empty()) platform::LogNotWrittenForLink(path, refused);
  return static_cast<bool>(file);
}

std::mutex g_icon_downloader_mutex;
SdkWindow::IconDownloader g_icon_downloader;

SdkWindow::IconDownloader CurrentIconDownloader() {
  // Copied under the lock, so the download runs without it and a later SetIconDownloader does not
  // touch a fetch already started.
  std::lock_guard lock(g_icon_downloader_mutex);
  if (g_icon_downloader) return g_icon_downloader;
  return [](const std::string& url, const std::wstring& path) { return CurlDownloadFile(url, path); };
}

}  // namespace

// The latest icon fetch's outcome, handed from its thread to the window's.
// Only the newest fetch counts: one for an app the host replaced meanwhile
// is dropped.
struct SdkWindow::IconStore {
  // Guards the fields below. The window and its fetch threads share the store through a
  // shared_ptr, so a fetch that outlasts the window still writes to live memory.
  std::mutex mutex;
  // Raised by FetchAppDetail once it has an app's details; a fetch thread stores its result only
  // while its own number is still the current one.
  uint64_t generation = 0;
  // Set when a result is stored and cleared when TakeFetchedIcon takes it, so one result is taken
  // once.
  bool ready = false;
  std::wstring path;  // empty: no icon
};

void SdkWindow::SetIconDownloader(IconDownloader downloader) {
  std::lock_guard lock(g_icon_downloader_mutex);
  g_icon_downloader = std::move(downloader);
}

SdkWindow::SdkWindow() : icon_store_(std::make_shared<IconStore>()) {
  GlobalConfig& config = *g_global_config;
  auto_start_ = config.ReadBrandCodeFlag() || config.install_config.install_mode.value_or(0) == 1;
  FetchAppDetail();
  // Read after FetchAppDetail, which replaces the configured type with the fetched one.
  const int32_t app_type = config.install_config.app_type.value_or(0);
  if (app_type == 2 || app_type == 3) action_word_ = L"运行";
  title_ = InstallerCaption();
  // The part of the bar that the component download fills. With 0.6, a component download at 50
  // percent shows 30, and an app download at progress 0.5 shows 0.5 * 0.4 * 100 + 60 = 80. With
  // 1.0 the components use the whole bar.
  download_share_ =
      !config.IsInstalled() && config.install_config.install_priority.value_or(0) == 1 ? 0.6 : 1.0;
}

SdkWindow::~SdkWindow() = default;

void SdkWindow::Exec() {
  if (Create(nullptr, title_.c_str(),
             WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU, 0,
             CW_USEDEFAULT, CW_USEDEFAULT, 606, 412) == nullptr) {
    INSTALL_LOG("host window not created, error {}", ::GetLastError());
    return;
  }
  SetIcon(101);
  CenterWindow();
  current_card_ = "install_start_card";
  current_card_legacy_ = auto_start_;
  ReportSdkStartCardExposure(true, auto_start_);
  // Has to come after Create: the start packet for the host carries m_hWnd.
  if (auto_start_) StartInstall();
  BringWindowToFront(m_hWnd);
  ShowModal();
}

void SdkWindow::InitWindow() {
  // The code that fills these controls tests each pointer for null first, so a control that was
  // not found costs only its own text or image.
  FindCommonControls();
  title_label_ = FindControlAs<Tesva::CLabelUI>(m_pm, L"title_label", L"Label");
  content_label_ = FindControlAs<Tesva::CLabelUI>(m_pm, L"content_label", L"Label");
  app_label_ = FindControlAs<Tesva::CLabelUI>(m_pm, L"app_label", L"Label");
  app_name_label_ = FindControlAs<Tesva::CLabelUI>(m_pm, L"app_name_label", L"Label");
  cancel_btn_ = FindControlAs<Tesva::CButtonUI>(m_pm, L"cancel_btn", L"Button");
  // An icon fetched before the window existed had nobody to tell.
  TakeFetchedIcon();
  SetStartCardText();
}

void SdkWindow::SetStartCardText() {
  INSTALL_LOG("start.");
  const std::string app_id = g_global_config->install_config.app_id.value_or("");
  if (title_label_) title_label_->SetText(fmt::format(L"是否{}【{}】", action_word_, title_).c_str());
  // Without an app id the text describes the service alone; with one it says that running the app
  // needs it.
  if (content_label_) {
    content_label_->SetText(
        (app_id.empty()
             ? fmt::format(L"{}提供移动应用引擎服务，支持在电脑上使用手机软件", title_)
             : fmt::format(L"电脑上运行【{}】需由{}提供移动应用引擎服务", title_, kProductName))
            .c_str());
  }
  if (app_name_label_) app_name_label_->SetText(title_.c_str());
  if (app_label_ && !icon_path_.empty()) app_label_->SetBkImage(icon_path_.c_str());
  if (install_btn) install_btn->SetText(action_word_.c_str());
}

void SdkWindow::SetInstallingCardText() {
  INSTALL_LOG("start.");
  if (title_label_) title_label_->SetText(fmt::format(L"【{}】{}中", title_, action_word_).c_str());
  if (content_label_) {
    content_label_->SetText(fmt::format(L"移动应用引擎服务由{}提供", kProductName).c_str());
  }
  if (app_name_label_) app_name_label_->SetText(title_.c_str());
  if (app_label_ && !icon_path_.empty()) app_label_->SetBkImage(icon_path_.c_str());
}

void SdkWindow::SetInstallButtonEnabled(bool enabled) {
  if (install_btn == nullptr) return;
  install_btn->SetEnabled(enabled);
  if (enabled) {
    install_btn->SetNormalImage(L"img/sdk_confirm_btn_normal.png");
    install_btn->SetHotImage(L"img/sdk_confirm_btn_hover.png");
    install_btn->SetPushedImage(L"img/sdk_confirm_btn_hover.png");
    install_btn->SetTextColor(0xFFFFFFFF);
  } else {
    // One image serves all three states, so hovering or pressing changes nothing while the button
    // is disabled.
    install_btn->SetNormalImage(L"img/sdk_confirm_btn_disable.png");
    install_btn->SetHotImage(L"img/sdk_confirm_btn_disable.png");
    install_btn->SetPushedImage(L"img/sdk_confirm_btn_disable.png");
    install_btn->SetTextColor(0xFFA9A9A9);
  }
  install_btn->SetText(action_word_.c_str());
}

void SdkWindow::HandleClick(Tesva::NotifyMsgUI& msg) {
  // The null test also protects the comparisons below: a control that was not found is null, and a
  // null sender would match it.
  if (msg.sType != L"click" || msg.pSender == nullptr) return;
  Tesva::CControlUI* sender = msg.pSender;
  if (sender == close_btn) {
    Close(1);
  } else if (sender == authorize_option) {
    OnAuthorizeOptionClick();
  } else if (sender == cancel_btn_) {
    cancel_btn_->SetEnabled(false);
    SendInstallerState("cancel_install");
    ReportParamMap params;
    ReportClick("install_start_card", "cancel_btn", params);
    StopInstallTask();
  } else if (sender == install_btn) {
    // Disabled before the start, so a second click cannot assign a new thread to install_task
    // while the first is still joinable, which would end the process.
    install_btn->SetEnabled(false);
    StartInstall();
  } else if (sender == agreement_label) {
    OpenTermsPage();
  } else if (sender == policy_label) {
    OpenPrivacyPage();
  }
}

void SdkWindow::StartInstall() {
  ReportParamMap params;
  // Both start card reports go out before current_card_ moves on to the installing card.
  ReportClickLegacy("install_start_card", "install_btn", auto_start_, params);
  ReportSdkStartCardExposure(false, auto_start_);
  current_card_ = "installing_card";
  current_card_legacy_ = false;
  SetInstallingCardText();
  if (install_start_card) install_start_card->SetVisible(false);
  if (installing_card) installing_card->SetVisible(true);
  ReportSdkInstallingCardExposure(true);
  installing_card_shown_ = true;
  // This path sends no start_install packet and starts no task; what is left to move the bar is
  // OnAppState.
  if (g_global_config->ReadBrandCodeFlag()) {
    // The client is there: the store installs the app, the window follows it.
    LaunchStoreAndReport();
    return;
  }
  SendInstallerState("start_install");
  if (!impl) {
    INSTALL_LOG("no install variant");
    return;
  }
  try {
    StartInstallTask();
  } catch (const std::system_error& e) {
    INSTALL_LOG("install task not started, {}", e.what());
  }
}

// Called with true when the component install completes, and with false when an app state shows
// that the store is already at work and needs no launch.
void SdkWindow::EndInstall(bool launch_store) {
  SendInstallerState("end_install");
  MarkFlag(kSdkMark).Set();
  if (launch_store) LaunchStoreAndReport();
  CreateShortcutsFromOptions();
  // With priority 1 the window goes on following the app, and the closing report and the stop come
  // later, from "app_install_complete" in OnAppState.
  if (g_global_config->install_config.install_priority.value_or(0) != 1) {
    ReportSdkInstallingCardExposure(false);
    StopInstallTask();
  }
}

void SdkWindow::ShowFailureText() {
  if (installing_precent_label == nullptr) return;
  installing_precent_label->SetText(L"安装失败，请重新尝试下载");
  installing_precent_label->SetTextColor(kFailureColour);
}

void SdkWindow::OnInstallEvent(const InstallEvent& event) {
  const std::wstring name = ComponentName(event.component_type);
  // An event without a percentage counts as 0.
  const double percent = event.percent.value_or(0.0);
  switch (static_cast<InstallEventKind>(event.kind)) {
    case InstallEventKind::DownloadProgress: {
      const double value = percent * download_share_;
      if (installing_precent_label) {
        installing_precent_label->SetText(DownloadingText(value, name).c_str());
      }
      if (installing_progress) installing_progress->SetValue(ProgressBarValue(value));
      download_progress_shown_ = true;
      break;
    }
    case InstallEventKind::InstallStart:
      // InstallEnd, Complete, Error and Cancel each undo this lock; a new way for the install to
      // end has to do the same.
      SetCloseLocked(true);
      break;
    case InstallEventKind::Installing:
      if (installing_precent_label) {
        installing_precent_label->SetText(
            InstallingText(action_word_, name).c_str());
      }
      // Once a download has moved the bar, install percentages change only the text, so they
      // cannot overwrite the position the download reached.
      if (!download_progress_shown_ && installing_progress) {
        installing_progress->SetValue(ProgressBarValue(percent * download_share_));
      }
      break;
    case InstallEventKind::InstallEnd:
      SetCloseLocked(false);
      break;
    case InstallEventKind::Complete:
      SetCloseLocked(false);
      EndInstall(true);
      break;
    case InstallEventKind::Error:
    case InstallEventKind::Cancel: {
      SetCloseLocked(false);
      ShowFailureText();
      ReportParamMap params;
      ReportErrorPage(params);
      break;
    }
    default:
      break;
  }
}

void SdkWindow::OnAppState(const AppInstallState& state) {
  const GlobalConfig& config = *g_global_config;
  // States of other apps are ignored; an app id missing from the configuration compares as empty.
  if (state.app_id != config.install_config.app_id.value_or("")) return;
  std::wstring name = title_;
  // While the engine is being installed, the texts name the component instead of the app.
  if (state.is_installing_engine) {
    const int32_t type = state.app_type.value_or(0);
    name = type == 2 || type == 3 ? L"Talvy小程序组件" : L"虚拟化组件";
  }
  const std::wstring installing_text = InstallingText(action_word_, name);
  auto set_label = [this](const std::wstring& text) {
    if (installing_precent_label) installing_precent_label->SetText(text.c_str());
  };
  auto set_bar = [this](int value) {
    if (installing_progress) installing_progress->SetValue(value);
  };
  const std::string& s = state.state;
  if (s == "app_downloading") {
    SetCloseLocked(true);
    // A progress that is no finite decimal number moves nothing.
    const std::optional<double> value = AppDownloadValue(state.progress, download_share_);
    if (!value) {
      INSTALL_LOG("app progress is no number: {}", state.progress);
      return;
    }
    set_label(DownloadingText(*value, name));
    set_bar(ProgressBarValue(*value));
  } else if (s == "app_download_complete") {
    SetCloseLocked(true);
    set_label(config.install_config.app_type.value_or(0) == 1
                  ? std::wstring(L"正在启动虚拟化组件，请稍候...")
                  : installing_text);
    // For this engine the end of the download already ends the install; for others the bar waits
    // for the install states below.
    if (state.engine_name.value_or("") == "VIRoz") {
      set_bar(100);
      EndInstall(false);
    }
  } else if (s == "app_download_error") {
    SetCloseLocked(false);
    ShowFailureText();
  } else if (s == "app_install_start" || s == "app_installing") {
    SetCloseLocked(true);
    set_label(installing_text);
    // The install states carry no percentage that is used here, so the bar is simply full from now
    // on.
    set_bar(100);
  } else if (s == "app_install_complete") {
    SetCloseLocked(false);
    ReportSdkInstallingCardExposure(false);
    StopInstallTask();
  } else if (s == "app_download_pause" || s == "app_download_removed" ||
             s == "quorvex_store_exit") {
    // A pause, a removal and the store's exit are all shown as a failure, but without the error
    // page report that OnInstallEvent makes.
    SetCloseLocked(false);
    ShowFailureText();
  }
}

void SdkWindow::PostInstallerParams(const InstallerParams& params) {
  // Posts a heap copy, since the caller's record may be gone before the window handles the
  // message. The deleter gives the untyped pointer its type back.
  PostRecord(WM_INSTALLER_PARAMS, new InstallerParams(params),
             [](void* record) { delete static_cast<InstallerParams*>(record); });
}

LRESULT SdkWindow::HandleWindowMessage(UINT msg, WPARAM wparam, LPARAM, bool& handled) {
  if (msg == WM_APP_ICON_READY) {
    handled = true;
    TakeFetchedIcon();
    return 0;
  }
  handled = DispatchRecord(msg, wparam);
  return 0;
}

void SdkWindow::TakeFetchedIcon() {
  {
    std::lock_guard lock(icon_store_->mutex);
    // Nothing to take: no fetch has finished, the result was taken before, or a newer
    // FetchAppDetail cleared it and its own message is still to come.
    if (!icon_store_->ready) return;
    icon_store_->ready = false;
    icon_path_ = icon_store_->path;
  }
  // Done outside the lock, so a fetch thread does not wait for the control. An empty path, from a
  // failed download, leaves the image as it is.
  if (app_label_ && !icon_path_.empty()) app_label_->SetBkImage(icon_path_.c_str());
}

void SdkWindow::OnInstallerParamsChange(const InstallerParams& params) {
  INSTALL_LOG("start.");
  // Applied before the visibility test, so a record that hides the window can also change its app,
  // while one that shows it cannot.
  if (params.show) ::ShowWindow(m_hWnd, *params.show ? SW_SHOWNORMAL : SW_HIDE);
  // A window on show keeps its app.
  if (::IsWindowVisible(m_hWnd)) return;
  if (!params.app_id.empty()) {
    // Must be set before FetchAppDetail, which reads the id from the configuration.
    g_global_config->install_config.app_id = params.app_id;
    FetchAppDetail();
    if (installing_card_shown_) {
      SetInstallingCardText();
    } else {
      SetStartCardText();
    }
  }
  if (!params.pseudo_protocol.empty()) {
    // LaunchStoreAndReport uses this link ahead of one it builds; an empty field keeps the earlier
    // link.
    g_global_config->install_config.client_pseudo_protocol = params.pseudo_protocol;
  }
}

// Gets the name and type while the caller waits, then leaves the icon to a background thread. When
// there are no details to use, it returns early and the title, the configuration and a running
// icon fetch stay as they were.
void SdkWindow::FetchAppDetail() {
  INSTALL_LOG("FetchAppDetail start.");
  GlobalConfig& config = *g_global_config;
  const std::string app_id = config.install_config.app_id.value_or("");
  if (app_id.empty() || app_id.rfind(fmt::format("com.vezozive.install.{}", ""), 0) == 0) {
    INSTALL_LOG("FetchAppDetail return.");
    return;
  }
  std::optional<AppDetail> detail;
  try {
    // On the window's thread, before the window exists or while the host
    // keeps it hidden: the request may take this long in all.
    const remote::ScopedRequestBound bound(kAppDetailBound);
    detail = GetAppDetail(app_id);
  } catch (const std::exception& e) {
    INSTALL_LOG("GetAppDetail threw, {}", e.what());
  }
  if (!detail) {
    INSTALL_LOG("GetAppDetail failed.");
    return;
  }
  config.install_config.display_name = detail->app_name;
  config.install_config.app_type = detail->game_type;
  title_ = Utf8ToWide(detail->app_name);
  INSTALL_LOG("FetchAppDetail display_name:{}", detail->app_name);
  // Otherwise the next card text update would apply the earlier app's icon again.
  icon_path_.clear();
  uint64_t generation = 0;
  {
    // A fetch still running for an earlier app no longer counts.
    std::lock_guard lock(icon_store_->mutex);
    // The thread compares its number when it finishes: if fetch 1 still runs when fetch 2 begins,
    // 1 no longer equals the stored 2 and its result is dropped.
    generation = ++icon_store_->generation;
    icon_store_->ready = false;
    icon_store_->path.clear();
  }
  // The app id names the icon file: one that would leave the folder gets none.
  if (!IsPlainFileName(app_id)) {
    INSTALL_LOG("FetchAppDetail get icon failed.");
    return;
  }
  const std::wstring folder = ClientPaths::GetTempDir(TempDirKind::kInstallResources);
  CreateDirectoryIfMissing(folder);
  const std::wstring path = folder + L"\\" + Utf8ToWide(app_id) + L".png";
  // The folder is the user's: an elevated installer writes nothing there
  // through a link, and holds the folder until the icon is in place.
  std::string refused;
  // Shared with the thread below, whose copy keeps the folder open after this method has returned.
  auto held_folder = std::make_shared<platform::ScopedHandle>(
      platform::OpenFolderWithoutLinks(folder, &refused));
  if (!refused.empty()) {
    platform::LogNotWrittenForLink(path, refused);
    INSTALL_LOG("FetchAppDetail get icon failed.");
    return;
  }
  // Off the window's thread: the window (or its construction) must not wait
  // for a slow icon server. Shut-down waits for it, within its bound.
  platform::StartBackgroundWork([store = icon_store_, target = post_target(),
                                 download = CurrentIconDownloader(),
                                 url = detail->downloader_icon, path, generation, held_folder] {
    // Into a file of this fetch's own, moved into place once whole: two
    // fetches for the same app (also of two windows) never write one file.
    static std::atomic<uint64_t> fetches{0};
    // The counter is shared by the whole process: for the app id "abc" the names end in
    // abc.png.1.part, then abc.png.2.part.
    const std::wstring part = fmt::format(L"{}.{}.part", path, ++fetches);
    // One left behind may be a link that the download would write through.
    ::DeleteFileW(part.c_str());
    HttpResponse response;
    try {
      const remote::ScopedRequestBound bound(remote::kBackgroundRequestBound);
      response = download(url, part);
    } catch (const std::exception&) {
      // A throw becomes a failed response, so the clean-up and the message to the window still
      // follow.
      response.error_code = -1;
    }
    // The order of the tests matters: the move comes last, so an icon already in place is replaced
    // only by a download that passed the others.
    bool ok = DownloadSucceeded(response) && PathExists(part) && IsPlainDownloadedFile(part) &&
              ::MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!ok) {
      ::DeleteFileW(part.c_str());
      INSTALL_LOG("FetchAppDetail get icon failed.");
    }
    {
      std::lock_guard lock(store->mutex);
      // Compared under the same lock as the writes, so FetchAppDetail cannot raise the generation
      // in between. An outdated fetch sends no message either.
      if (generation != store->generation) return;
      store->ready = true;
      store->path = ok ? path : std::wstring();
    }
    // Posted after the result is stored, so TakeFetchedIcon finds it ready. The thread uses the
    // post target and never the window object, which may be gone by now.
    target->Post(WM_APP_ICON_READY, 0);
  });
}

void SdkWindow::SendInstallerState(const std::string& state) {
  INSTALL_LOG("send state:{}", state);
  InstallerState record{state, g_global_config->sdk_product, {}};
  if (state == "start_install") {
    // Window handles have only 32 significant bits, also on 64-bit Windows, so the narrowing loses
    // nothing.
    record.hwnd = static_cast<int32_t>(reinterpret_cast<intptr_t>(m_hWnd));
  }
  // The leading :: is needed: this method hides the free function of the same name.
  const InstallerStateSendResult result = ::SendInstallerState(record);
  // A failed send is only logged, and the install goes on without the host knowing.
  if (!result.global_ok) INSTALL_LOG("send ipc to pckvqsdk failed. is uac mode:true");
  if (!result.local_ok) INSTALL_LOG("send ipc to pckvqsdk uac failed.is uac mode:false");
}
