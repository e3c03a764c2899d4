/*
 * Checks the JSON documents that pass between the installer and its host, and the name rules for
 * what it downloads. Incoming documents are parsed and filtered by the front end, which calls the
 * task object only for a matching app and product. Outgoing ones go through two process-wide
 * sinks, one for sent documents and one for stored states, which the tests replace with vectors.
 * The recording classes stand in for the window and the install task, so no thread or download is
 * involved.
 */
#include "archive/path_functions.h"
#include "config/global_config.h"
#include "impl/install_impl.h"
#include "impl/install_notify.h"
#include "impl/publish_install_status.h"
#include "platform/encoding.h"
#include "wrapper/install_wrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

class RecordingFrontEnd : public InstallWrapper {
 public:
  // Passes the event on within the call, so a test can look at it as soon as the notifying call
  // returns.
  void PostInstallEvent(const InstallEvent& event) override { OnInstallEvent(event); }
  void PostAppState(const AppInstallState& state) override { OnAppState(state); }
  void OnInstallEvent(const InstallEvent& event) override {
    std::lock_guard lock(mutex);
    events.push_back(event);
  }
  void OnAppState(const AppInstallState& state) override { app_states.push_back(state); }
  void Exec() override {}
  std::mutex mutex;
  std::vector<InstallEvent> events;
  std::vector<AppInstallState> app_states;
};

// Counts the requests that reach the task and does nothing else.
class RecordingImpl : public InstallImpl {
 public:
  using InstallImpl::InstallImpl;
  int32_t Run() override { return 0; }
  void Stop() override { ++stops; }
  void Pause() override { ++pauses; }
  void Resume() override { ++resumes; }
  int stops = 0, pauses = 0, resumes = 0;
};

std::vector<json> g_sent;
std::vector<InstallStateReport> g_stored;

// The sinks and vectors outlive a test, so each test that publishes calls this first and starts
// empty.
void CaptureSinks() {
  g_sent.clear();
  g_stored.clear();
  SetInstallStateSinks({[](const json& doc) { g_sent.push_back(doc); },
                        [](const InstallStateReport& r) { g_stored.push_back(r); }});
}

TEST(InstallDocuments, ReadingRulesOfTheControlDocuments) {
  struct Case {
    const char* text;
    bool ok;
    int32_t code;
  };
  // The code is required and must be a number, and 1.9 is cut to 1. The app id may be missing, but
  // when it is there it must be text.
  for (const Case& c : std::vector<Case>{{R"({"code":2})", true, 2},
                                         {R"({"code":1.9})", true, 1},
                                         {R"({"code":"2"})", false, 0},
                                         {R"({"app_id":"a"})", false, 0},
                                         {R"([2])", false, 0},
                                         {R"({"code":0,"app_id":"a","source":"s"})", true, 0},
                                         {R"({"code":0,"app_id":5})", false, 0}}) {
    InstallCtrl ctrl;
    bool ok = true;
    try {
      InstallCtrlFromJson(json::parse(c.text), ctrl);
    } catch (const std::exception&) {
      ok = false;
    }
    EXPECT_EQ(ok, c.ok) << c.text;
    // The code is looked at only after success; nothing is expected of the record after a refused
    // document.
    if (ok) EXPECT_EQ(ctrl.code, c.code) << c.text;
  }
  AppInstallState state;
  const json full = {{"app_id", "a"},          {"state", "s"},      {"progress", "0.5"},
                     {"completed_size", "1"},  {"total_size", "2"}, {"download_speed", "3"},
                     {"is_installing_engine", false}};
  AppInstallStateFromJson(full, state);
  // These two may be missing: the document above lacks both and is still accepted.
  EXPECT_FALSE(state.app_type.has_value());
  EXPECT_FALSE(state.engine_name.has_value());
  json numeric = full;
  // Progress travels as text, so the number 50 is refused and not converted.
  numeric["progress"] = 50;
  EXPECT_ANY_THROW(AppInstallStateFromJson(numeric, state));
}

TEST(InstallDocuments, HandlersDropBadDocumentsAndPassGoodOnes) {
  auto front_end = std::make_shared<RecordingFrontEnd>();
  // The handler turns the parser's exception into false, and the front end hears nothing of the
  // document.
  EXPECT_FALSE(front_end->HandleAppStateDocument(json::parse(R"({"app_id":"x"})")));
  EXPECT_TRUE(front_end->app_states.empty());
  EXPECT_FALSE(front_end->HandleInstallCtrlDocument(json::parse(R"({"code":"2"})")));
  // A channel id that is not a number is answered like any other query.
  EXPECT_TRUE(front_end->AnswerStopDownloadQuery(json::parse(R"({"channel_id":"x"})")).is_null());
}

TEST(InstallDocuments, ControlRequestsActOnlyForTheConfiguredAppAndProduct) {
  g_global_config->install_config.app_id = "app";
  g_global_config->sdk_product = "demo";
  auto front_end = std::make_shared<RecordingFrontEnd>();
  auto impl = std::make_unique<RecordingImpl>(front_end);
  // Taken before the move; the front end owns the object from then on and outlives every use of
  // this pointer.
  RecordingImpl* raw = impl.get();
  front_end->SetImpl(std::move(impl));
  // Three requests that must do nothing: another product, no app id at all, and a code that is
  // neither pause nor resume.
  front_end->OnUserInstallCtrl({kCtrlPause, "app", "other"});
  front_end->OnUserInstallCtrl({kCtrlPause, std::nullopt, "demo"});
  front_end->OnUserInstallCtrl({3, "app", "demo"});
  EXPECT_EQ(raw->pauses, 0);
  front_end->OnUserInstallCtrl({kCtrlPause, "app", "demo"});
  front_end->OnUserInstallCtrl({kCtrlResume, "app", "demo"});
  EXPECT_EQ(raw->pauses, 1);
  EXPECT_EQ(raw->resumes, 1);
  // A matching stop-download query stops the task once, whatever follows.
  g_global_config->install_config.channel_id = 77;
  front_end->AnswerStopDownloadQuery(json::parse(R"({"channel_id":77})"));
  front_end->AnswerStopDownloadQuery(json::parse(R"({"channel_id":77})"));
  front_end->AnswerStopDownloadQuery(json::parse(R"({})"));
  EXPECT_EQ(raw->stops, 1);
}

TEST(InstallDocuments, PublishedDocumentsAndStoredStates) {
  CaptureSinks();
  // With the second argument true the package name is built from the product, "demo" giving
  // "com.vezozive.install.demo"; with false it is the app id itself.
  PublishInstallStatus("error", true, "demo", "app", "", 100.0f, "", "");
  PublishInstallStatus("removed", false, "demo", "app", "r1", 0.0f, "1", "2");
  PublishInstallStatus("active", false, "demo", "app", "", std::nanf(""), "", "");
  ASSERT_EQ(g_sent.size(), 3u);
  EXPECT_EQ(g_sent[0]["pkgname"], "com.vezozive.install.demo");
  // The percentage is sent as text with six decimals.
  EXPECT_EQ(g_sent[0]["percent"], "100.000000");
  EXPECT_EQ(g_sent[0]["status"], "error");
  EXPECT_EQ(g_sent[0]["gameType"], 0);
  EXPECT_EQ(g_sent[0]["installing_market"], true);
  EXPECT_EQ(g_sent[0]["notify_source"], 2);
  // Keys without a value are left out of the document instead of being sent empty.
  EXPECT_FALSE(g_sent[0].contains("engine_name"));
  EXPECT_FALSE(g_sent[0].contains("code"));
  EXPECT_EQ(g_sent[1]["pkgname"], "app");
  // A percentage of zero is sent as empty text, not as "0.000000".
  EXPECT_EQ(g_sent[1]["percent"], "");
  // No NaN reaches a host: an unknown percentage reads as 0.
  EXPECT_EQ(g_sent[2]["percent"], "");
  // "error" is kept as "paused", "removed" not at all.
  ASSERT_EQ(g_stored.size(), 2u);
  EXPECT_EQ(g_stored[0].status, "paused");
  // "removed" left no entry, so this one comes from the third call: "active" is stored as "paused"
  // too.
  EXPECT_EQ(g_stored[1].status, "paused");
  EXPECT_EQ(g_stored[1].pkgname, "app");
}

TEST(InstallDocuments, InstallingEventsCarryTheShareOfComponentsDone) {
  CaptureSinks();
  auto front_end = std::make_shared<RecordingFrontEnd>();
  RecordingImpl impl(front_end);
  impl.components.resize(4);
  // The share counts the component at this index as done: (1 + 1) of 4 gives 50, and index 3 gives
  // (3 + 1) of 4, or 100. The second argument does not enter into it.
  impl.NotifyInstalling(1, 2);
  impl.NotifyInstalling(3, 1);
  ASSERT_EQ(front_end->events.size(), 2u);
  EXPECT_EQ(front_end->events[0].kind, 6);
  EXPECT_DOUBLE_EQ(*front_end->events[0].percent, 50.0);
  EXPECT_EQ(*front_end->events[0].component_count, 4u);
  EXPECT_DOUBLE_EQ(*front_end->events[1].percent, 100.0);
  // Once the front end is gone, notifications are skipped.
  front_end->SetImpl(nullptr);
  // Shows that the task object holds the front end only weakly: once the last shared pointer is
  // reset it is gone, although impl still exists.
  std::weak_ptr<IInstallNotify> weak = front_end;
  front_end.reset();
  EXPECT_TRUE(weak.expired());
  impl.NotifyComplete();
  // The state is recorded even when nobody is left to be told.
  EXPECT_EQ(impl.state, kTaskComplete);
}

TEST(InstallDocuments, ComponentNamesThatCouldLeaveTheDownloadFolderAreRefused) {
  // The name becomes part of a path, so an empty name, the dot names, separators, a drive colon
  // and control characters are all refused.
  for (const char* bad : {"", ".", "..", "a\\b", "a/b", "c:", "a\x01"}) {
    EXPECT_FALSE(flow::IsSafeComponentName(bad)) << bad;
  }
  EXPECT_TRUE(flow::IsSafeComponentName("Application"));
  EXPECT_TRUE(flow::IsSafeComponentName("a.b-c_1"));
}

// Component names and archive item paths pass one rule: a name that Windows
// rewrites (trailing points and blanks dropped) would name another folder,
// which is then emptied, and a device name opens the device.
TEST(InstallDocuments, ComponentNamesAndItemPathsShareOneRule) {
  // Device names are refused in either case and with an extension, so "Nul.txt" fails like "nul".
  // The superscript digit after COM counts as a digit, while "com10" and "CONIN" are ordinary
  // names. A leading blank and letters beyond ASCII are allowed; bytes that are not UTF-8 are not.
  const std::pair<const char*, bool> cases[] = {
      {"Engine", true},       {"Engine.", false},     {"Engine ", false},
      {"Engine. .", false},   {"...", false},         {"CON", false},
      {"nul", false},         {"Nul.txt", false},     {"COM1", false},
      {"com0", false},        {"LPT0", false},        {"lpt9.log", false},
      {"CONIN$", false},      {"conout$", false},     {"CONIN$.txt", false},
      {"a<b", false},         {"a>b", false},         {"a\"b", false},
      {"a|b", false},         {"a?b", false},         {"a*b", false},
      {"a\x1f", false},      {"a:b", false},         {"COM\xc2\xb9", false},
      {"com10", true},        {"console", true},      {"CONIN", true},
      {" Engine", true},      {"En gine.v2", true},   {"\xe5\xbc\x95\xe6\x93\x8e", true},
      {"\xff", false}};
  for (const auto& [name, safe] : cases) {
    EXPECT_EQ(flow::IsSafeComponentName(name), safe) << name;
    const std::wstring wide = Utf8ToWide(name);
    // Item paths are wide strings, so only names that survive the conversion both ways can be put
    // to the second rule; "\xff" is left to the first check alone.
    if (!wide.empty() && WideToUtf8(wide) == name) {
      EXPECT_EQ(arc::IsSafeItemPath(wide), safe) << name;
      // Every part of a path is checked, so a bad name in the middle refuses the whole path.
      EXPECT_EQ(arc::IsSafeItemPath(L"dir\\" + wide + L"\\x"), safe) << name;
    }
  }
}

}  // namespace
