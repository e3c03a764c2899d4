/*
 * Reaches the rule list of Windows Firewall through COM and offers it behind the store, collection
 * and rule interfaces, so adding and deleting work on whichever store is passed in. Opening the
 * store starts an apartment, creates the policy object and takes its rules; the collection it
 * returns owns all three and looks up single rules by name. Adding first tries to correct an
 * existing rule in place and falls back to removing and re-creating it. Failures end the work
 * quietly, as neither entry point returns a result.
 */
#include "platform/firewall_rule.h"

#include "platform/scoped_handle.h"

#include <netfw.h>
#include <oleauto.h>

using platform::ComPtr;

namespace {

// HNetCfg.FwPolicy2 and HNetCfg.FWRule.
constexpr CLSID kClsidFwPolicy2 = {
    0xE2B3C97F, 0x6AE1, 0x41AC, {0x81, 0x7A, 0xF6, 0xF9, 0x21, 0x66, 0xD7, 0xDD}};
constexpr IID kIidFwPolicy2 = {
    0x98325047, 0xC671, 0x4174, {0x8D, 0x81, 0xDE, 0xFC, 0xD3, 0xF0, 0x31, 0x86}};
constexpr CLSID kClsidFwRule = {
    0x2C5BC43E, 0x3369, 0x4C33, {0xAB, 0x0C, 0xBE, 0x94, 0x69, 0x67, 0x7A, 0xF4}};
constexpr IID kIidFwRule = {
    0xAF230D27, 0xBABA, 0x4E42, {0xAC, 0xED, 0xF5, 0x24, 0xF2, 0x2C, 0xFC, 0xE2}};

using Bstr = platform::ScopedBstr;

class ComFirewallRule final : public FirewallRule {
 public:
  explicit ComFirewallRule(ComPtr<INetFwRule> rule) : rule_(std::move(rule)) {}

  bool GetApplicationName(std::optional<std::wstring>* path) override {
    BSTR value = nullptr;
    if (FAILED(rule_->get_ApplicationName(&value))) return false;
    // A null string means the rule names no program. Otherwise the length comes from the string
    // itself, and the copy is taken before the string, which the getter handed over to us, is
    // freed.
    if (value)
      *path = std::wstring(value, ::SysStringLen(value));
    else
      path->reset();
    ::SysFreeString(value);
    return true;
  }
  bool PutApplicationName(const std::wstring& path) override {
    Bstr value(path);
    return SUCCEEDED(rule_->put_ApplicationName(value.get()));
  }
  bool GetEnabled(bool* enabled) override {
    // VARIANT_TRUE is -1, not 1, so the flag is compared with VARIANT_FALSE instead of with true.
    VARIANT_BOOL value = VARIANT_FALSE;
    if (FAILED(rule_->get_Enabled(&value))) return false;
    *enabled = value != VARIANT_FALSE;
    return true;
  }
  bool PutEnabled(bool enabled) override {
    return SUCCEEDED(rule_->put_Enabled(enabled ? VARIANT_TRUE : VARIANT_FALSE));
  }

 private:
  ComPtr<INetFwRule> rule_;
};

// The methods use `rules` without a check: the store's Open returns a collection only once that
// pointer is set.
class ComFirewallRules final : public FirewallRuleCollection {
 public:
  // The apartment outlives every interface: members go in reverse order.
  std::unique_ptr<platform::ScopedComInitializer> com;
  ComPtr<INetFwPolicy2> policy;
  ComPtr<INetFwRules> rules;

  std::unique_ptr<FirewallRule> Item(const std::wstring& name) override {
    Bstr value(name);
    ComPtr<INetFwRule> rule;
    // A failed call and a call that yields no object both count as "no such rule".
    if (FAILED(rules->Item(value.get(), rule.Receive())) || !rule) return nullptr;
    return std::make_unique<ComFirewallRule>(std::move(rule));
  }
  void Remove(const std::wstring& name) override {
    Bstr value(name);
    rules->Remove(value.get());
  }
  void AddAllowRule(const std::wstring& name, const std::wstring& application) override {
    ComPtr<INetFwRule> rule;
    if (FAILED(::CoCreateInstance(kClsidFwRule, nullptr, CLSCTX_INPROC_SERVER, kIidFwRule,
                                  rule.ReceiveVoid())) ||
        !rule)
      return;
    // The new rule stands alone until Add, so its properties are all put first and it enters the
    // list already complete.
    Bstr rule_name(name);
    Bstr rule_application(application);
    rule->put_Name(rule_name.get());
    rule->put_ApplicationName(rule_application.get());
    rule->put_Action(NET_FW_ACTION_ALLOW);
    rule->put_Profiles(NET_FW_PROFILE2_ALL);
    rule->put_Enabled(VARIANT_TRUE);
    rules->Add(rule.Get());
  }
};

class ComFirewallStore final : public FirewallRuleStore {
 public:
  std::unique_ptr<FirewallRuleCollection> Open() override {
    auto collection = std::make_unique<ComFirewallRules>();
    // Both operations run before and after the process's own COM use, so
    // they bring their own apartment; an existing one of another kind will do.
    collection->com = std::make_unique<platform::ScopedComInitializer>(COINIT_MULTITHREADED);
    if (!collection->com->Succeeded()) return nullptr;
    if (FAILED(::CoCreateInstance(kClsidFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, kIidFwPolicy2,
                                  collection->policy.ReceiveVoid())) ||
        !collection->policy)
      return nullptr;
    // An early return destroys the half-filled collection, which releases what was obtained so far
    // before the apartment ends.
    if (FAILED(collection->policy->get_Rules(collection->rules.Receive())) || !collection->rules)
      return nullptr;
    return collection;
  }
};

}  // namespace

FirewallRuleStore& WindowsFirewall() {
  // Built on the first call and without state of its own; each Open makes a separate COM
  // connection.
  static ComFirewallStore store;
  return store;
}

void AddFirewallRule(const std::wstring& name, const std::wstring& application_path,
                     FirewallRuleStore& store) {
  std::unique_ptr<FirewallRuleCollection> rules = store.Open();
  if (!rules) return;
  if (std::unique_ptr<FirewallRule> rule = rules->Item(name)) {
    std::optional<std::wstring> current;
    // `updated` stays true only while every step succeeds, and the first failure skips the rest. A
    // disabled rule for C:\old\a.exe asked to allow C:\new\a.exe gets the new path, then is
    // enabled, and the function returns without adding anything. If putting the path fails, the
    // rule goes on to be removed and added anew.
    bool updated = rule->GetApplicationName(&current);
    // An absent program compares unequal to every path, so a rule without one is given this
    // program too.
    if (updated && current != application_path)
      updated = rule->PutApplicationName(application_path);
    bool enabled = false;
    if (updated) updated = rule->GetEnabled(&enabled);
    if (updated && !enabled) updated = rule->PutEnabled(true);
    if (updated) return;
    // A rule we cannot fix is replaced.
    rules->Remove(name);
  }
  // Reached when no rule of this name was found or when the old one has just been removed.
  rules->AddAllowRule(name, application_path);
}

void DeleteFirewallRule(const std::wstring& name, FirewallRuleStore& store) {
  std::unique_ptr<FirewallRuleCollection> rules = store.Open();
  if (!rules) return;
  if (rules->Item(name)) rules->Remove(name);
}
