/*
 * Runs the firewall rule functions against a store in memory, and at the end against the system's
 * own firewall. The store opens a collection and the collection hands out rules; both work on the
 * store by reference, so it must outlive them. Changes land in its map, and attempts to change
 * something land in its log in call order. The tests fill the map, set the failure switches, make
 * the call and compare both. The log tells a rule fixed in place from one removed and added again.
 */
#include "platform/firewall_rule.h"

#include "platform/scoped_handle.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

struct StoredRule {
  // Without a value the rule names no program at all, which is not the same as an empty path.
  std::optional<std::wstring> application;
  bool enabled = true;
  int action = 0;    // 1 allow
  int profiles = 0;  // 0x7FFFFFFF all
};

// The machine's rules in memory, with switches for the failures a real
// firewall can answer with.
class MemoryFirewall final : public FirewallRuleStore {
 public:
  std::map<std::wstring, StoredRule> rules;
  bool reachable = true;
  bool lookups_fail = false;
  bool writes_fail = false;
  std::vector<std::wstring> log;  // what was done, in order

  // Defined further down, because it creates a MemoryRules and that class is not complete yet.
  std::unique_ptr<FirewallRuleCollection> Open() override;
};

class MemoryRule final : public FirewallRule {
 public:
  // Keeps the name and not a pointer to the record, so each call looks the record up afresh. Once
  // the rule is erased, at() throws instead of reading a dead record.
  MemoryRule(MemoryFirewall& store, std::wstring name) : store_(store), name_(std::move(name)) {}
  bool GetApplicationName(std::optional<std::wstring>* path) override {
    *path = store_.rules.at(name_).application;
    return true;
  }
  bool PutApplicationName(const std::wstring& path) override {
    // Logged before the switch is checked, so a refused write still shows as an attempt.
    store_.log.push_back(L"put-application");
    if (store_.writes_fail) return false;
    store_.rules.at(name_).application = path;
    return true;
  }
  bool GetEnabled(bool* enabled) override {
    *enabled = store_.rules.at(name_).enabled;
    return true;
  }
  bool PutEnabled(bool enabled) override {
    store_.log.push_back(L"put-enabled");
    if (store_.writes_fail) return false;
    store_.rules.at(name_).enabled = enabled;
    return true;
  }

 private:
  MemoryFirewall& store_;
  std::wstring name_;
};

class MemoryRules final : public FirewallRuleCollection {
 public:
  explicit MemoryRules(MemoryFirewall& store) : store_(store) {}
  std::unique_ptr<FirewallRule> Item(const std::wstring& name) override {
    // A forced failure and an absent rule both come back as null, so the caller cannot tell them
    // apart.
    if (store_.lookups_fail || !store_.rules.count(name)) return nullptr;
    return std::make_unique<MemoryRule>(store_, name);
  }
  void Remove(const std::wstring& name) override {
    store_.log.push_back(L"remove");
    store_.rules.erase(name);
  }
  void AddAllowRule(const std::wstring& name, const std::wstring& application) override {
    store_.log.push_back(L"add");
    // Creates the rule or overwrites one of the same name. It ignores writes_fail, which covers
    // just the two Put calls, so replacing a rule can succeed where fixing it failed.
    store_.rules[name] = StoredRule{application, true, 1, 0x7FFFFFFF};
  }

 private:
  MemoryFirewall& store_;
};

std::unique_ptr<FirewallRuleCollection> MemoryFirewall::Open() {
  if (!reachable) return nullptr;
  return std::make_unique<MemoryRules>(*this);
}

const std::wstring kName = kInstallerFirewallRuleName;
const std::wstring kPath = L"C:\\Users\\u\\Downloads\\QuorvexInstaller.exe";

}  // namespace

TEST(FirewallRule, AddsANewAllowRule) {
  MemoryFirewall fw;
  AddFirewallRule(kName, kPath, fw);
  ASSERT_EQ(fw.rules.size(), 1u);
  const StoredRule& rule = fw.rules.at(kName);
  EXPECT_EQ(rule.application, kPath);
  EXPECT_TRUE(rule.enabled);
  EXPECT_EQ(rule.action, 1);
  EXPECT_EQ(rule.profiles, 0x7FFFFFFF);
}

// Each case pairs a starting rule with the exact writes expected. A write that would change
// nothing must not appear: a rule with the right path that is merely disabled expects put-enabled
// alone.
TEST(FirewallRule, ExistingRulesAreFixedInPlace) {
  struct Case {
    StoredRule before;
    std::vector<std::wstring> calls;
  };
  const std::vector<Case> cases = {
      // Correct already, whatever its action and profiles.
      {{kPath, true, 0, 1}, {}},
      {{L"C:\\old\\QuorvexInstaller.exe", true, 1, 1}, {L"put-application"}},
      // The comparison is case-sensitive.
      {{L"c:\\users\\u\\downloads\\quorvexinstaller.exe", true, 1, 1}, {L"put-application"}},
      {{std::nullopt, true, 1, 1}, {L"put-application"}},
      {{kPath, false, 1, 1}, {L"put-enabled"}},
      {{L"C:\\old.exe", false, 1, 1}, {L"put-application", L"put-enabled"}},
  };
  for (const auto& c : cases) {
    MemoryFirewall fw;
    fw.rules[kName] = c.before;
    AddFirewallRule(kName, kPath, fw);
    EXPECT_EQ(fw.log, c.calls);
    ASSERT_EQ(fw.rules.size(), 1u);
    EXPECT_EQ(fw.rules.at(kName).application, kPath);
    EXPECT_TRUE(fw.rules.at(kName).enabled);
    EXPECT_EQ(fw.rules.at(kName).action, c.before.action);  // never looked at
  }
}

TEST(FirewallRule, ARuleThatCannotBeFixedIsReplaced) {
  MemoryFirewall fw;
  fw.rules[kName] = {L"C:\\old.exe", true, 0, 1};
  fw.writes_fail = true;
  AddFirewallRule(kName, kPath, fw);
  // The refused path write leads to removal and a fresh rule, which is why the action checked
  // below has gone from 0 to 1. No put-enabled appears, as the rule was enabled already.
  EXPECT_EQ(fw.log, (std::vector<std::wstring>{L"put-application", L"remove", L"add"}));
  EXPECT_EQ(fw.rules.at(kName).application, kPath);
  EXPECT_EQ(fw.rules.at(kName).action, 1);

  // A failed lookup counts as no rule.
  MemoryFirewall blind;
  blind.lookups_fail = true;
  AddFirewallRule(kName, kPath, blind);
  EXPECT_EQ(blind.log, (std::vector<std::wstring>{L"add"}));
}

TEST(FirewallRule, DeleteRemovesOnlyAnExistingRule) {
  MemoryFirewall fw;
  DeleteFirewallRule(kName, fw);
  EXPECT_TRUE(fw.log.empty());
  // The members left out take their defaults: enabled, with action and profiles 0.
  fw.rules[kName] = {kPath};
  fw.rules[L"Other"] = {kPath};
  DeleteFirewallRule(kName, fw);
  EXPECT_EQ(fw.log, (std::vector<std::wstring>{L"remove"}));
  EXPECT_EQ(fw.rules.count(kName), 0u);
  EXPECT_EQ(fw.rules.count(L"Other"), 1u);
}

TEST(FirewallRule, UnreachableFirewallChangesNothing) {
  MemoryFirewall fw;
  fw.reachable = false;
  AddFirewallRule(kName, kPath, fw);
  DeleteFirewallRule(kName, fw);
  EXPECT_TRUE(fw.log.empty());
  EXPECT_TRUE(fw.rules.empty());
}

// The real firewall under the test system: both operations run to the end
// and leave the thread's apartment as they found it.
TEST(FirewallRuleReal, RunsInEitherApartment) {
  const std::wstring name = L"Quorvex Installer test rule";
  AddFirewallRule(name, L"C:\\windows\\notepad.exe");
  DeleteFirewallRule(name);

  {
    platform::ScopedComInitializer sta(COINIT_APARTMENTTHREADED);
    // S_OK means COM was not initialised on this thread. A leftover from the two calls above would
    // give S_FALSE or RPC_E_CHANGED_MODE.
    ASSERT_EQ(sta.Result(), S_OK);
    AddFirewallRule(name, L"C:\\windows\\notepad.exe");
    DeleteFirewallRule(name);
    // Still single-threaded: asking for it again only adds a reference.
    const HRESULT again = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_OK here would mean the initialisation above had been undone, and RPC_E_CHANGED_MODE that
    // the thread had become multithreaded. S_FALSE counts as a success, so it needs its own
    // CoUninitialize.
    EXPECT_EQ(again, S_FALSE);
    ::CoUninitialize();
  }
  // Nothing was left initialised on this thread.
  const HRESULT fresh = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  EXPECT_EQ(fresh, S_OK);
  ::CoUninitialize();
}
