#pragma once
// The installer's allow rule in Windows Firewall, kept only while it runs.
#include <memory>
#include <optional>
#include <string>

inline constexpr wchar_t kInstallerFirewallRuleName[] = L"Quorvex Installer";

// One rule found in the store.
class FirewallRule {
 public:
  virtual ~FirewallRule() = default;
  // `path` is absent for a rule without a program.
  virtual bool GetApplicationName(std::optional<std::wstring>* path) = 0;
  virtual bool PutApplicationName(const std::wstring& path) = 0;
  virtual bool GetEnabled(bool* enabled) = 0;
  virtual bool PutEnabled(bool enabled) = 0;
};

// The rules of the machine while they are open; closing happens on destruction.
class FirewallRuleCollection {
 public:
  virtual ~FirewallRuleCollection() = default;
  // Null when the lookup fails (the rule counts as absent).
  virtual std::unique_ptr<FirewallRule> Item(const std::wstring& name) = 0;
  virtual void Remove(const std::wstring& name) = 0;
  // A new allowing, enabled rule for every profile with this name and program.
  virtual void AddAllowRule(const std::wstring& name, const std::wstring& application) = 0;
};

class FirewallRuleStore {
 public:
  virtual ~FirewallRuleStore() = default;
  // Null when the rules cannot be reached.
  virtual std::unique_ptr<FirewallRuleCollection> Open() = 0;
};

// Windows Firewall through its COM interfaces.
FirewallRuleStore& WindowsFirewall();

// Makes sure an enabled rule of this name allows this program; an existing
// rule is re-pointed rather than doubled. Reports nothing.
void AddFirewallRule(const std::wstring& name, const std::wstring& application_path,
                     FirewallRuleStore& store = WindowsFirewall());
void DeleteFirewallRule(const std::wstring& name, FirewallRuleStore& store = WindowsFirewall());
