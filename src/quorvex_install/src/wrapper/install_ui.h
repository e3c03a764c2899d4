#pragma once
// The common base of the two installer windows: a skinned window and a front
// end at once. It holds the controls both skins share, the close lock during
// the install, the quit confirmation, the start card's links, the support
// group offered by the feedback links, the window's way of stopping the
// install, and the window messages through which other threads reach it.
#include "common/data/feedback_config_fetcher.h"
#include "tesva/control/button.h"
#include "tesva/control/label.h"
#include "tesva/control/option.h"
#include "tesva/control/progress.h"
#include "tesva/core/container.h"
#include "tesva/core/window_impl_base.h"
#include "wrapper/install_wrapper.h"
#include "wrapper/window_messages.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class InstallUI : public Tesva::WindowImplBase, public InstallWrapper {
 public:
  static constexpr UINT kCloseTimerId = 101010;

  InstallUI();
  ~InstallUI() override;

  virtual void NotifySupportGroupReady() {}
  virtual void SetInstallButtonEnabled(bool) {}
  virtual LRESULT HandleWindowMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) = 0;
  virtual void HandleClick(Tesva::NotifyMsgUI& msg) = 0;

  LRESULT OnClose(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnDestroy(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;
  void Notify(Tesva::NotifyMsgUI& msg) override;
  void StopInstallTask() override;

  // Copy the record and post it to the window; false (record freed) when
  // there is no window to take it.
  void PostInstallEvent(const InstallEvent& event) override;
  void PostAppState(const AppInstallState& state) override;
  bool PostRecord(UINT msg, void* record, void (*free_record)(void*));

  // Where other threads post to the window. It outlives the window (a
  // detached thread may hold it) and forgets the handle when the window goes.
  // It also keeps the records it posted until the window claims them: any
  // program on the desktop can post these message numbers, and only a record
  // on this list is ever read or freed.
  class PostTarget {
   public:
    ~PostTarget();
    // A message without a record.
    bool Post(UINT msg, WPARAM wparam);
    // Posts `record` as wParam and lists it; false (the record not taken)
    // when there is no window or the post fails.
    bool PostRecord(UINT msg, void* record, void (*free_record)(void*));
    // True, once, for a record this target posted with `msg`; the caller
    // owns it from then on.
    bool Claim(UINT msg, void* record);
    void Set(HWND hwnd);
    HWND Get();
    // Frees the listed records: their messages will never be handled.
    void FreeOutstanding();
    // A message without a record that the window must obey only from this
    // installer (the stop handed to the window's thread, the store watcher's
    // news) carries a one-time token of this target as wParam: the window
    // obeys it only with a token armed here for that message and not yet
    // taken, so no other program can act on it by its number.
    uint64_t Arm(UINT msg);
    // True, once, for a token armed for `msg`.
    bool Take(UINT msg, uint64_t token);
    // Arms a token for `msg` and posts the message with it; false (nothing
    // left armed) when there is no window or the post fails.
    bool PostArmed(UINT msg);

   private:
    struct Outstanding {
      UINT msg;
      void (*free_record)(void*);
    };
    std::mutex mutex_;
    HWND hwnd_ = nullptr;
    std::unordered_map<void*, Outstanding> outstanding_;
    std::unordered_map<uint64_t, UINT> armed_;  // token -> message
  };
  std::shared_ptr<PostTarget> post_target() const { return post_target_; }

  void FindCommonControls();
  void SetCloseLocked(bool locked);
  bool ConfirmQuit(const std::string& source_card);
  void OnAuthorizeOptionClick();
  void OpenTermsPage();
  void OpenPrivacyPage();
  // Shows the window and takes the foreground, also from another program's
  // foreground window.
  static void BringWindowToFront(HWND window);

  // Either the built-in group or the fetched one, whole.
  WumoGroupCfg SupportGroup() const;
  const std::string& current_card() const { return current_card_; }
  bool close_locked() const { return close_locked_; }
  const std::wstring& title() const { return title_; }
  HWND window_handle() const;

  // Where the support group comes from (the remote services by default).
  using SupportGroupFetcher = std::function<WumoGroupCfg()>;
  static void SetSupportGroupFetcher(SupportGroupFetcher fetcher);
  // How the terms and privacy pages open (the shell by default).
  using PageOpener = std::function<void(const std::wstring& url)>;
  static void SetPageOpener(PageOpener opener);

 protected:
  // Hands the record of a 1040, 1041 or 1043 message to OnInstallEvent,
  // OnAppState or OnInstallerParamsChange and frees it; a message whose
  // wParam is no record this window was sent is ignored. False for any other
  // message.
  bool DispatchRecord(UINT msg, WPARAM wparam);
  // Records taken out of a message's wParam; they free the record. Null when
  // wParam is no record posted to this window with that message, or one
  // already taken.
  std::unique_ptr<InstallEvent> TakeInstallEvent(WPARAM wparam);
  std::unique_ptr<AppInstallState> TakeAppState(WPARAM wparam);
  std::unique_ptr<InstallerParams> TakeInstallerParams(WPARAM wparam);

  Tesva::CContainerUI* main_card = nullptr;
  Tesva::CButtonUI* close_btn = nullptr;
  Tesva::CContainerUI* install_start_card = nullptr;
  Tesva::CButtonUI* install_btn = nullptr;
  Tesva::COptionUI* authorize_option = nullptr;
  Tesva::CButtonUI* agreement_label = nullptr;
  Tesva::CButtonUI* policy_label = nullptr;
  Tesva::CContainerUI* installing_card = nullptr;
  Tesva::CLabelUI* installing_precent_label = nullptr;
  Tesva::CProgressUI* installing_progress = nullptr;

  std::string current_card_;
  bool current_card_legacy_ = false;
  std::wstring title_;
  double download_share_ = 1.0;
  bool auto_start_ = false;
  std::wstring action_word_ = L"安装";
  bool close_locked_ = false;
  bool close_timer_started_ = false;
  UINT close_timer_id_ = kCloseTimerId;

 private:
  struct SupportGroupChannel;
  void StartSupportGroupThread();
  // The stop on the window's own thread: hide, release the single-instance
  // mutex, stop the task, close, end the card's exposure.
  void StopOnWindowThread();

  // The handle the posting threads use; cleared when the window goes, so no
  // record is posted to a window that is gone.
  std::shared_ptr<PostTarget> post_target_ = std::make_shared<PostTarget>();
  std::shared_ptr<SupportGroupChannel> support_group_;
  bool support_thread_started_ = false;
};

// The installer's single-instance mutex name for this configuration.
std::string InstallerMutexName();
