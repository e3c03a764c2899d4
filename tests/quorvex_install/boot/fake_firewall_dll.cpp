// A stand-in of Windows Firewall's rule store for the end-to-end tests: the
// policy and rule classes, registered by a test in place of the system's,
// keep their rules in "<this library>.rules" (one line per rule: name, program,
// enabled, action, profiles, tab-separated) and append every lookup, addition
// and removal to "<this library>.log", so a test sees what the installer did
// to the firewall and when. Wine's own firewall stores nothing.
#include <windows.h>
#include <netfw.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The two class ids are the ones DllGetClassObject answers to; the three interface ids are what
// the policy, rule and rule collection accept in QueryInterface besides IUnknown and IDispatch.
constexpr CLSID kClsidFwPolicy2 = {0xE2B3C97F, 0x6AE1, 0x41AC, {0x81, 0x7A, 0xF6, 0xF9, 0x21, 0x66, 0xD7, 0xDD}};
constexpr CLSID kClsidFwRule = {0x2C5BC43E, 0x3369, 0x4C33, {0xAB, 0x0C, 0xBE, 0x94, 0x69, 0x67, 0x7A, 0xF4}};
constexpr IID kIidFwPolicy2 = {0x98325047, 0xC671, 0x4174, {0x8D, 0x81, 0xDE, 0xFC, 0xD3, 0xF0, 0x31, 0x86}};
constexpr IID kIidFwRule = {0xAF230D27, 0xBABA, 0x4E42, {0xAC, 0xED, 0xF5, 0x24, 0xF2, 0x2C, 0xFC, 0xE2}};
constexpr IID kIidFwRules = {0x9C4C6277, 0x5027, 0x441E, {0xAF, 0xAE, 0xCA, 0x1F, 0x54, 0x2D, 0xA0, 0x09}};

// Set in DllMain. SelfPath needs it because a null module would give the path of the host program
// instead of this library.
HMODULE g_self = nullptr;
// Live policies, rule collections and rules, counted by Object's constructor and destructor; class
// factories are not included. DllCanUnloadNow reads it.
std::atomic<long> g_objects{0};

// The first call measures, the second writes. The length is passed explicitly, so no terminator is
// counted and inner NULs survive; empty text measures 0 and stays empty.
std::string Utf8(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}
// The reverse of Utf8, in the same two steps.
std::wstring Wide(const std::string& text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size);
  return out;
}
// A null BSTR is a valid empty string. The length comes from the BSTR's own prefix, not from a
// search for a NUL.
std::wstring Text(BSTR text) { return text ? std::wstring(text, ::SysStringLen(text)) : std::wstring(); }

// The store and the log are both named after this path, so a copy of the library in another folder
// has a store of its own.
std::wstring SelfPath() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(g_self, path, MAX_PATH);
  return path;
}

// One process at a time changes the store: a named mutex of our own.
class StoreLock {
 public:
  // Created without an owner, then waited for, so creating and opening an existing mutex take the
  // same path. The name is fixed: copies of the library with separate stores still share this one
  // lock. A thread that already owns a Windows mutex may take it again, so nested locks on one
  // thread do not block.
  StoreLock() : mutex_(::CreateMutexW(nullptr, FALSE, L"quorvex_test_fake_firewall")) {
    if (mutex_) ::WaitForSingleObject(mutex_, 10000);
  }
  ~StoreLock() {
    if (mutex_) {
      ::ReleaseMutex(mutex_);
      ::CloseHandle(mutex_);
    }
  }

 private:
  HANDLE mutex_;
};

// One line of the store. The numbers are kept as COM passes them: VARIANT_TRUE is -1, so an
// enabled rule shows as -1 in the file and in the log, and profiles is a bit mask. Names and
// programs must hold no tab or line break, since those separate fields and lines.
struct StoredRule {
  std::wstring name, application;
  long enabled = 0, action = 0, profiles = 0;
};

// The caller holds a StoreLock, here and in SaveRules, so that reading, changing and writing back
// form one step. A store that does not exist yet fails to open and gives no rules.
std::vector<StoredRule> LoadRules() {
  std::vector<StoredRule> rules;
  std::ifstream in(std::filesystem::path(SelfPath() + L".rules"), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name, application, enabled, action, profiles;
    // A line without both a name and a program field is skipped. An empty program between two tabs
    // still counts as a field.
    if (!std::getline(fields, name, '\t') || !std::getline(fields, application, '\t')) continue;
    // Missing numbers leave their strings empty, which atol reads as 0. A line with the fields
    // Game, C:\g.exe, -1, 1 and 2 is an enabled rule that allows, for profile mask 2.
    std::getline(fields, enabled, '\t');
    std::getline(fields, action, '\t');
    std::getline(fields, profiles, '\t');
    rules.push_back({Wide(name), Wide(application), std::atol(enabled.c_str()),
                     std::atol(action.c_str()), std::atol(profiles.c_str())});
  }
  return rules;
}

// Rewrites the whole file. The stream closes on return, while the caller still holds the lock, so
// the next holder finds complete lines.
void SaveRules(const std::vector<StoredRule>& rules) {
  std::ofstream out(std::filesystem::path(SelfPath() + L".rules"), std::ios::binary | std::ios::trunc);
  for (const StoredRule& r : rules) {
    out << Utf8(r.name) << '\t' << Utf8(r.application) << '\t' << r.enabled << '\t' << r.action
        << '\t' << r.profiles << '\n';
  }
}

// Opens and closes the file for each line, so a line is on disk once the COM call that wrote it
// has returned. Callers write it under the StoreLock, which keeps lines of several processes in
// the order of their changes.
void Log(const std::wstring& line) {
  std::ofstream out(std::filesystem::path(SelfPath() + L".log"), std::ios::binary | std::ios::app);
  out << Utf8(line) << '\n';
}

// The IUnknown and IDispatch part shared by the policy, the rules and the collection. An object
// starts with one reference, which belongs to whoever created it, and deletes itself when the last
// is released. The destructor is virtual because a caller may hold only the base while the derived
// class has strings to free.
template <typename I>
class Object : public I {
 public:
  explicit Object(const IID& iid) : iid_(iid) { ++g_objects; }
  virtual ~Object() { --g_objects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // The firewall interfaces derive from IDispatch, which derives from IUnknown, so one pointer
    // serves all three ids.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, iid_)) {
      *out = static_cast<I*>(this);
      // The pointer handed out carries its own reference, which the caller has to release.
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is read once, into a local: after the delete, or once another thread has released
    // too, refs_ can no longer be looked at.
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  // Calls by name through IDispatch are not offered; clients must use the interface's own methods.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

 private:
  IID iid_;
  std::atomic<long> refs_{1};
};

// A rule: a new one keeps its properties until it is added; one found in the
// store reads and writes the stored line of its name.
class Rule final : public Object<INetFwRule> {
 public:
  Rule() : Object(kIidFwRule) {}
  // Only the name is kept, as the key into the store. The other fields stay zero or empty and
  // serve only when the stored line has gone.
  explicit Rule(const std::wstring& stored_name) : Object(kIidFwRule), stored_(true) {
    data_.name = stored_name;
  }

  // Answered without the store: the name of a stored rule cannot change.
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
    *name = ::SysAllocString(data_.name.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override {
    // Renaming would cut the object off from its line, so it is refused.
    if (stored_) return E_NOTIMPL;
    data_.name = Text(name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ApplicationName(BSTR* application) override {
    // Works on a copy, taken under the lock and used after it is released. A rule without a
    // program gives a null BSTR and still S_OK.
    const StoredRule r = Current();
    *application = r.application.empty() ? nullptr : ::SysAllocString(r.application.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ApplicationName(BSTR application) override {
    return Change([&](StoredRule& r) { r.application = Text(application); }, L"application");
  }
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override {
    *enabled = Current().enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override {
    // Stores the value as given, so VARIANT_TRUE becomes -1; get_Enabled turns whatever is not
    // zero back into VARIANT_TRUE.
    return Change([&](StoredRule& r) { r.enabled = enabled; }, L"enabled");
  }
  HRESULT STDMETHODCALLTYPE get_Action(NET_FW_ACTION* action) override {
    *action = static_cast<NET_FW_ACTION>(Current().action);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Action(NET_FW_ACTION action) override {
    return Change([&](StoredRule& r) { r.action = action; }, L"action");
  }
  HRESULT STDMETHODCALLTYPE get_Profiles(LONG* profiles) override {
    *profiles = Current().profiles;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Profiles(LONG profiles) override {
    return Change([&](StoredRule& r) { r.profiles = profiles; }, L"profiles");
  }
  // The properties from here on are not kept. They must still be overridden, as the class could
  // not be instantiated with pure virtual methods left, and they leave their out parameters
  // untouched.
  HRESULT STDMETHODCALLTYPE get_Description(BSTR *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Description(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ServiceName(BSTR *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ServiceName(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Protocol(LONG *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Protocol(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LocalPorts(BSTR *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_LocalPorts(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RemotePorts(BSTR *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RemotePorts(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LocalAddresses(BSTR *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_LocalAddresses(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IcmpTypesAndCodes(BSTR *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IcmpTypesAndCodes(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Direction(NET_FW_RULE_DIRECTION *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Direction(NET_FW_RULE_DIRECTION) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Interfaces(VARIANT *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Interfaces(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_InterfaceTypes(BSTR *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_InterfaceTypes(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Grouping(BSTR *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Grouping(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_EdgeTraversal(VARIANT_BOOL *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_EdgeTraversal(VARIANT_BOOL) override { return E_NOTIMPL; }

 private:
  // A stored rule is read from the file at each call, so changes made through other objects or
  // processes show at once. If its line has been removed, the result has only the name, with an
  // empty program and zeros.
  StoredRule Current() const {
    if (!stored_) return data_;
    StoreLock lock;
    for (const StoredRule& r : LoadRules())
      if (r.name == data_.name) return r;
    return data_;
  }
  // Shared by the setters. On a new rule the change stays in the object, with no file access and
  // no log line. On a stored one it goes to the first line of that name, is saved and then logged,
  // for example as "change Game enabled".
  template <typename F>
  HRESULT Change(F change, const wchar_t* what) {
    if (!stored_) {
      change(data_);
      return S_OK;
    }
    StoreLock lock;
    std::vector<StoredRule> rules = LoadRules();
    // Taken by reference, so that the change lands in the list that is saved.
    for (StoredRule& r : rules) {
      if (r.name != data_.name) continue;
      change(r);
      SaveRules(rules);
      Log(L"change " + data_.name + L" " + what);
      return S_OK;
    }
    // The rule was removed after this object was handed out; nothing is saved or logged.
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }

  bool stored_ = false;
  StoredRule data_;
};

class Rules final : public Object<INetFwRules> {
 public:
  Rules() : Object(kIidFwRules) {}
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    StoreLock lock;
    *count = static_cast<LONG>(LoadRules().size());
    return S_OK;
  }
  // Copies the rule's properties into a new line at the end of the store. The object passed in
  // stays a new rule: later changes to it do not reach the file, for which the caller has to fetch
  // the rule through Item. A name already present is not replaced, so duplicates can exist; Item
  // then finds the first, and Remove drops them all.
  HRESULT STDMETHODCALLTYPE Add(INetFwRule* rule) override {
    if (!rule) return E_POINTER;
    StoredRule r;
    BSTR text = nullptr;
    // Read through the interface, not from Rule's fields, so another implementation of INetFwRule
    // works too.
    if (SUCCEEDED(rule->get_Name(&text))) r.name = Text(text);
    ::SysFreeString(text);
    // Cleared because the string was just freed: if the next getter fails without writing, the old
    // pointer would be freed twice.
    text = nullptr;
    if (SUCCEEDED(rule->get_ApplicationName(&text))) r.application = Text(text);
    ::SysFreeString(text);
    // The starting values, disabled and blocking, hold if a getter fails.
    VARIANT_BOOL enabled = VARIANT_FALSE;
    rule->get_Enabled(&enabled);
    r.enabled = enabled;
    NET_FW_ACTION action = NET_FW_ACTION_BLOCK;
    rule->get_Action(&action);
    r.action = action;
    rule->get_Profiles(&r.profiles);
    // Taken only after the properties are read, as those calls may lock the store themselves.
    StoreLock lock;
    std::vector<StoredRule> rules = LoadRules();
    rules.push_back(r);
    SaveRules(rules);
    // The order differs from the file's: action, profiles, then enabled. An enabled allowing rule
    // for mask 2 is logged as "add Game|C:\g.exe|1|2|-1".
    Log(L"add " + r.name + L"|" + r.application + L"|" + std::to_wstring(r.action) + L"|" +
        std::to_wstring(r.profiles) + L"|" + std::to_wstring(r.enabled));
    return S_OK;
  }
  // Drops each line of that name. A name that is not there also gives S_OK and a log line, so the
  // log shows the request, not whether something was removed.
  HRESULT STDMETHODCALLTYPE Remove(BSTR name) override {
    StoreLock lock;
    std::vector<StoredRule> rules = LoadRules();
    std::vector<StoredRule> kept;
    for (const StoredRule& r : rules)
      if (r.name != Text(name)) kept.push_back(r);
    SaveRules(kept);
    Log(L"remove " + Text(name));
    return S_OK;
  }
  // Logs hits and misses alike, so a test can see that a lookup came before an addition. The new
  // Rule's first reference passes to the caller; on a miss the out pointer stays null.
  HRESULT STDMETHODCALLTYPE Item(BSTR name, INetFwRule** rule) override {
    *rule = nullptr;
    StoreLock lock;
    for (const StoredRule& r : LoadRules()) {
      if (r.name != Text(name)) continue;
      Log(L"item " + r.name + L" found");
      *rule = new Rule(r.name);
      return S_OK;
    }
    Log(L"item " + Text(name) + L" absent");
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown **) override { return E_NOTIMPL; }
};

class Policy final : public Object<INetFwPolicy2> {
 public:
  Policy() : Object(kIidFwPolicy2) {}
  // Each call makes a new collection, which the caller releases. Collections hold no rules
  // themselves, so all of them show the same file.
  HRESULT STDMETHODCALLTYPE get_Rules(INetFwRules** rules) override {
    *rules = new Rules();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CurrentProfileTypes(LONG *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FirewallEnabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_FirewallEnabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ExcludedInterfaces(NET_FW_PROFILE_TYPE2, VARIANT *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ExcludedInterfaces(NET_FW_PROFILE_TYPE2, VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BlockAllInboundTraffic(NET_FW_PROFILE_TYPE2, VARIANT_BOOL *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_BlockAllInboundTraffic(NET_FW_PROFILE_TYPE2, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UnicastResponsesToMulticastBroadcastDisabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_UnicastResponsesToMulticastBroadcastDisabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ServiceRestriction(INetFwServiceRestriction **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnableRuleGroup(LONG, BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsRuleGroupEnabled(LONG, BSTR, VARIANT_BOOL *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RestoreLocalFirewallDefaults() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DefaultInboundAction(NET_FW_PROFILE_TYPE2, NET_FW_ACTION *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DefaultInboundAction(NET_FW_PROFILE_TYPE2, NET_FW_ACTION) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DefaultOutboundAction(NET_FW_PROFILE_TYPE2, NET_FW_ACTION *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DefaultOutboundAction(NET_FW_PROFILE_TYPE2, NET_FW_ACTION) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsRuleGroupCurrentlyEnabled(BSTR, VARIANT_BOOL *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LocalPolicyModifyState(NET_FW_MODIFY_STATE *) override { return E_NOTIMPL; }
};

class Factory final : public IClassFactory {
 public:
  explicit Factory(const CLSID& clsid) : clsid_(clsid) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  // Makes a policy or a rule, according to the class id the factory was built with.
  // DllGetClassObject admits only those two ids, so whatever is not the policy is a rule.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    // These classes cannot be embedded in an outer COM object.
    if (outer) return CLASS_E_NOAGGREGATION;
    // The casts give both branches one common type, which the conditional needs.
    IUnknown* object = IsEqualCLSID(clsid_, kClsidFwPolicy2)
                           ? static_cast<IUnknown*>(new Policy())
                           : static_cast<IUnknown*>(new Rule());
    // The object is born with one reference and QueryInterface adds the caller's. Releasing the
    // first leaves the caller as sole owner or, if the interface was refused, deletes the object
    // while the out pointer stays null.
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  CLSID clsid_;
  std::atomic<long> refs_{1};
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // Runs while the library loads, so the handle is there before COM can ask for a class.
  if (reason == DLL_PROCESS_ATTACH) g_self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                     void** out) {
  *out = nullptr;
  // Other classes are refused before a factory exists, which CreateInstance relies on.
  if (!IsEqualCLSID(clsid, kClsidFwPolicy2) && !IsEqualCLSID(clsid, kClsidFwRule))
    return CLASS_E_CLASSNOTAVAILABLE;
  // The same handover as in CreateInstance: after the release the factory lives on only if the
  // caller received it.
  Factory* factory = new Factory(clsid);
  const HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

// Never unloaded while its objects live; its store is on disk anyway.
extern "C" __declspec(dllexport) HRESULT __stdcall DllCanUnloadNow() {
  // S_FALSE keeps the library loaded, because the code of a living object's methods lies in it.
  return g_objects.load() == 0 ? S_OK : S_FALSE;
}
