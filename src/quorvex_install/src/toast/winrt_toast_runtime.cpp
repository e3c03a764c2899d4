/*
 * Implements the toast interfaces over the Windows Runtime's XML and notification classes and over
 * shell link files. LoadToastRuntime must succeed first, because it fills the process-wide
 * function pointers that string creation, class activation and the app id call depend on.
 * WindowsRuntime then turns a template kind into a WinRtDocument, whose element and attribute
 * wrappers edit the XML, and the edited document into a WinRtNotification that a WinRtNotifier
 * shows or hides. Events come back through Delegate, which passes the raw arguments to a lambda
 * that unpacks them. Reading and writing shortcuts is a separate path through OpenLink and
 * StoreAumid.
 */
#include "toast/winrt_toast_runtime.h"

#include "platform/scoped_handle.h"
#include "platform/system_library.h"
#include "toast/internal_date_time.h"
#include "toast/winrt_toast_api.h"

#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <shobjidl.h>

#include <atomic>
#include <cstring>
#include <string_view>

using platform::ComPtr;

namespace WinToastLib {

namespace {

using SetAumidFn = HRESULT(WINAPI*)(PCWSTR);
using PropVariantToStringFn = HRESULT(WINAPI*)(REFPROPVARIANT, PWSTR, UINT);
using RoGetActivationFactoryFn = HRESULT(WINAPI*)(HSTRING, REFIID, void**);
using CreateStringReferenceFn = HRESULT(WINAPI*)(PCWSTR, UINT32, HSTRING_HEADER*, HSTRING*);
using GetStringRawBufferFn = PCWSTR(WINAPI*)(HSTRING, UINT32*);
using DeleteStringFn = HRESULT(WINAPI*)(HSTRING);

// A null pointer means the function has not been found. Code that calls one of these first copies
// it into a local and tests the copy, so the test and the call see the same value even if another
// thread is loading again.
std::atomic<SetAumidFn> g_set_aumid{nullptr};
std::atomic<PropVariantToStringFn> g_prop_variant_to_string{nullptr};
std::atomic<RoGetActivationFactoryFn> g_get_activation_factory{nullptr};
std::atomic<CreateStringReferenceFn> g_create_string_reference{nullptr};
std::atomic<GetStringRawBufferFn> g_get_string_raw_buffer{nullptr};
std::atomic<DeleteStringFn> g_delete_string{nullptr};

// A null module gives a null function, so a library that failed to load and an export that is
// absent look the same to the caller. The cast through void* avoids a direct cast between
// unrelated function pointer types.
template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
                : nullptr;
}

// PKEY_AppUserModel_ID.
constexpr PROPERTYKEY kAumidKey = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

// A string reference over the text's own buffer, deleted with the object.
class HStringRef {
 public:
  // If the create function is not loaded, value_ stays null and result_ keeps its E_NOTIMPL. A
  // constructor cannot return the error, so users test result() before they pass get() on.
  explicit HStringRef(const std::wstring& text) {
    auto create = g_create_string_reference.load();
    if (create)
      result_ = create(text.c_str(), static_cast<UINT32>(text.size()), &header_, &value_);
  }
  ~HStringRef() {
    auto remove = g_delete_string.load();
    if (value_ && remove) remove(value_);
  }
  // Not copyable: the HSTRING refers to header_ inside this very object, so a copy would hold a
  // handle into another object's storage.
  HStringRef(const HStringRef&) = delete;
  HStringRef& operator=(const HStringRef&) = delete;
  HSTRING get() const { return value_; }
  HRESULT result() const { return result_; }

 private:
  HSTRING_HEADER header_ = {};
  HSTRING value_ = nullptr;
  HRESULT result_ = E_NOTIMPL;
};

// Takes over the HSTRING and releases it, so the caller must not use or delete it afterwards. The
// result is empty only when the raw buffer function is not loaded; a null HSTRING is the runtime's
// form of an empty string and gives an empty text. The length comes from the runtime, so embedded
// null characters survive the copy.
std::optional<std::wstring> TakeHString(HSTRING value) {
  std::optional<std::wstring> text;
  auto raw = g_get_string_raw_buffer.load();
  if (raw) {
    UINT32 length = 0;
    PCWSTR buffer = raw(value, &length);
    text = std::wstring(buffer ? buffer : L"", buffer ? length : 0);
  }
  auto remove = g_delete_string.load();
  if (value && remove) remove(value);
  return text;
}

// Fetches the activation factory of a runtime class and asks for it as Interface, whose IID the
// compiler supplies through __uuidof. It gives E_NOTIMPL when the activation function is not
// loaded, and otherwise passes on the error from the string or the activation.
template <typename Interface>
HRESULT GetFactory(const wchar_t* class_name, ComPtr<Interface>* factory) {
  auto get = g_get_activation_factory.load();
  if (!get) return E_NOTIMPL;
  HStringRef name(class_name);
  if (FAILED(name.result())) return name.result();
  return get(name.get(), __uuidof(Interface), factory->ReceiveVoid());
}

// A runtime delegate over a function object.
template <typename Interface, typename Function>
class Delegate final : public Interface {
 public:
  explicit Delegate(Function function) : function_(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // Answering to IAgileObject tells COM that the delegate may be called directly from any
    // thread, without a proxy. Function must therefore cope with being run on a thread other than
    // the one that registered it.
    static constexpr IID kAgileObject = {
        0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};
    if (riid == __uuidof(IUnknown) || riid == __uuidof(Interface) || riid == kAgileObject) {
      *object = static_cast<Interface*>(this);
      // A pointer handed out by QueryInterface carries its own reference, which the receiver
      // releases.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The decremented value is kept in a local because the object may be gone after the delete,
    // when reading references_ would be a use of freed memory.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // The sender is ignored, since the lambdas capture what they need. S_OK is returned whatever the
  // function did, so the runtime does not hear of a handler's own failure.
  HRESULT STDMETHODCALLTYPE Invoke(winrt::IToastNotification*, IInspectable* args) override {
    function_(args);
    return S_OK;
  }

 private:
  Function function_;
  // Starts at one for the reference that the creator holds, so the first matching Release brings
  // it to zero.
  std::atomic<ULONG> references_{1};
};

template <typename Interface, typename Function>
ComPtr<Interface> MakeDelegate(Function function) {
  return ComPtr<Interface>(new Delegate<Interface, Function>(std::move(function)));
}

class WinRtDocument;

// Keeps the document next to the node because new text nodes have to be created by the document
// before the node can take them.
class WinRtAttribute final : public XmlAttributeNode {
 public:
  WinRtAttribute(ComPtr<winrt::IXmlNode> node, ComPtr<winrt::IXmlDocument> document)
      : node_(std::move(node)), document_(std::move(document)) {}
  HRESULT AppendText(const std::wstring& text) override;

 private:
  ComPtr<winrt::IXmlNode> node_;
  ComPtr<winrt::IXmlDocument> document_;
};

// Shared by elements and attributes. The document creates the text node, which is then asked for
// its IXmlNode interface, since AppendChild works on nodes. Appending adds to the children already
// there, so calling this twice with "a" and "b" leaves both texts in order.
HRESULT AppendTextNode(winrt::IXmlNode* parent, winrt::IXmlDocument* document,
                       const std::wstring& text) {
  HStringRef data(text);
  if (FAILED(data.result())) return data.result();
  ComPtr<winrt::IXmlText> text_node;
  HRESULT hr = document->CreateTextNode(data.get(), text_node.Receive());
  if (FAILED(hr)) return hr;
  ComPtr<winrt::IXmlNode> as_node;
  hr = text_node->QueryInterface(__uuidof(winrt::IXmlNode), as_node.ReceiveVoid());
  if (FAILED(hr)) return hr;
  // AppendChild also returns the appended node with a reference; the ComPtr receives it so that it
  // is released here.
  ComPtr<winrt::IXmlNode> appended;
  return parent->AppendChild(as_node.Get(), appended.Receive());
}

HRESULT WinRtAttribute::AppendText(const std::wstring& text) {
  return AppendTextNode(node_.Get(), document_.Get(), text);
}

// Wraps one element together with its document, which is needed to create attributes and text
// nodes. The methods reach the node-level operations by querying the element for IXmlNode each
// time.
class WinRtElement final : public XmlElement {
 public:
  WinRtElement(ComPtr<winrt::IXmlElement> element, ComPtr<winrt::IXmlDocument> document)
      : element_(std::move(element)), document_(std::move(document)) {}

  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value) override {
    HStringRef n(name);
    HStringRef v(value);
    if (FAILED(n.result())) return n.result();
    if (FAILED(v.result())) return v.result();
    return element_->SetAttribute(n.get(), v.get());
  }
  // Adds an attribute with no text, for callers that fill it later through GetAttributeNode and
  // AppendText. Creating it does not attach it: it joins the element only when SetNamedItem puts
  // it in the attribute map.
  HRESULT AddEmptyAttribute(const std::wstring& name) override {
    HStringRef n(name);
    if (FAILED(n.result())) return n.result();
    ComPtr<winrt::IXmlAttribute> attribute;
    HRESULT hr = document_->CreateAttribute(n.get(), attribute.Receive());
    if (FAILED(hr)) return hr;
    ComPtr<winrt::IXmlNamedNodeMap> attributes;
    hr = Attributes(&attributes);
    if (FAILED(hr)) return hr;
    ComPtr<winrt::IXmlNode> as_node;
    hr = attribute->QueryInterface(__uuidof(winrt::IXmlNode), as_node.ReceiveVoid());
    if (FAILED(hr)) return hr;
    // SetNamedItem hands back the attribute it replaced, if there was one of the same name;
    // receiving it here releases it.
    ComPtr<winrt::IXmlNode> previous;
    return attributes->SetNamedItem(as_node.Get(), previous.Receive());
  }
  HRESULT GetAttributeNode(const std::wstring& name,
                           std::shared_ptr<XmlAttributeNode>* attribute) override {
    attribute->reset();
    ComPtr<winrt::IXmlNamedNodeMap> attributes;
    HRESULT hr = Attributes(&attributes);
    if (FAILED(hr)) return hr;
    HStringRef n(name);
    if (FAILED(n.result())) return n.result();
    ComPtr<winrt::IXmlNode> node;
    hr = attributes->GetNamedItem(n.get(), node.Receive());
    if (FAILED(hr)) return hr;
    // A missing attribute is not an error: the call returns S_OK and leaves *attribute null, so
    // callers must test the pointer as well as the result.
    if (node) *attribute = std::make_shared<WinRtAttribute>(node, document_);
    return S_OK;
  }
  HRESULT AppendText(const std::wstring& text) override {
    ComPtr<winrt::IXmlNode> node;
    HRESULT hr = AsNode(&node);
    if (FAILED(hr)) return hr;
    return AppendTextNode(node.Get(), document_.Get(), text);
  }
  HRESULT AppendChild(const std::shared_ptr<XmlElement>& child) override {
    // The runtime can only append its own nodes, so the child must be a WinRtElement. A null child
    // also fails the cast and gives E_INVALIDARG.
    auto* real = dynamic_cast<WinRtElement*>(child.get());
    if (!real) return E_INVALIDARG;
    ComPtr<winrt::IXmlNode> node, child_node, appended;
    HRESULT hr = AsNode(&node);
    if (SUCCEEDED(hr)) hr = real->AsNode(&child_node);
    if (SUCCEEDED(hr)) hr = node->AppendChild(child_node.Get(), appended.Receive());
    return hr;
  }

 private:
  HRESULT AsNode(ComPtr<winrt::IXmlNode>* node) {
    return element_->QueryInterface(__uuidof(winrt::IXmlNode), node->ReceiveVoid());
  }
  // Turns a successful call that yields no map into E_FAIL, so the callers can use the map after
  // checking only the result.
  HRESULT Attributes(ComPtr<winrt::IXmlNamedNodeMap>* attributes) {
    ComPtr<winrt::IXmlNode> node;
    HRESULT hr = AsNode(&node);
    if (FAILED(hr)) return hr;
    hr = node->get_Attributes(attributes->Receive());
    if (SUCCEEDED(hr) && !*attributes) hr = E_FAIL;
    return hr;
  }

  ComPtr<winrt::IXmlElement> element_;
  ComPtr<winrt::IXmlDocument> document_;
};

class WinRtDocument final : public XmlDocument {
 public:
  explicit WinRtDocument(ComPtr<winrt::IXmlDocument> document) : document_(std::move(document)) {}

  // Queries each node in the list for IXmlElement and wraps it with the shared document. The
  // vector is cleared first, but a failure partway leaves the elements read so far in it; with
  // three matches and an error on the last, it holds two.
  HRESULT GetElementsByTagName(const std::wstring& tag,
                               std::vector<std::shared_ptr<XmlElement>>* elements) override {
    elements->clear();
    HStringRef name(tag);
    if (FAILED(name.result())) return name.result();
    ComPtr<winrt::IXmlNodeList> list;
    HRESULT hr = document_->GetElementsByTagName(name.get(), list.Receive());
    if (FAILED(hr)) return hr;
    UINT32 length = 0;
    hr = list->get_Length(&length);
    if (FAILED(hr)) return hr;
    for (UINT32 i = 0; i < length; ++i) {
      ComPtr<winrt::IXmlNode> node;
      hr = list->Item(i, node.Receive());
      if (FAILED(hr)) return hr;
      ComPtr<winrt::IXmlElement> element;
      hr = node->QueryInterface(__uuidof(winrt::IXmlElement), element.ReceiveVoid());
      if (FAILED(hr)) return hr;
      elements->push_back(std::make_shared<WinRtElement>(element, document_));
    }
    return S_OK;
  }
  // The new element belongs to the document but is not in its tree until a parent's AppendChild
  // takes it. *element is written only on success.
  HRESULT CreateElement(const std::wstring& tag, std::shared_ptr<XmlElement>* element) override {
    HStringRef name(tag);
    if (FAILED(name.result())) return name.result();
    ComPtr<winrt::IXmlElement> created;
    HRESULT hr = document_->CreateElement(name.get(), created.Receive());
    if (FAILED(hr)) return hr;
    *element = std::make_shared<WinRtElement>(created, document_);
    return S_OK;
  }

  winrt::IXmlDocument* get() const { return document_.Get(); }

 private:
  ComPtr<winrt::IXmlDocument> document_;
};

// Binds and unbinds the three toast events. Each Add method wraps its handler in a runtime
// delegate and gives back the registration value, which the matching Remove method needs to find
// that handler again.
class WinRtNotification final : public ToastNotification {
 public:
  explicit WinRtNotification(ComPtr<winrt::IToastNotification> notification)
      : notification_(std::move(notification)) {}

  HRESULT SetExpirationTime(int64_t expiration) override {
    ComPtr<InternalDateTime> value(new InternalDateTime(expiration));
    return notification_->put_ExpirationTime(value.Get());
  }
  // The handler gets an empty optional when the arguments are null, of another type or unreadable,
  // so it still learns of the activation itself.
  HRESULT AddActivated(ActivatedHandler handler, int64_t* token) override {
    auto delegate = MakeDelegate<winrt::IToastActivatedHandler>(
        [handler = std::move(handler)](IInspectable* args) {
          std::optional<std::wstring> arguments;
          ComPtr<winrt::IToastActivatedEventArgs> activated;
          if (args &&
              SUCCEEDED(args->QueryInterface(__uuidof(winrt::IToastActivatedEventArgs),
                                             activated.ReceiveVoid())) &&
              activated) {
            HSTRING value = nullptr;
            if (SUCCEEDED(activated->get_Arguments(&value))) arguments = TakeHString(value);
          }
          handler(arguments);
        });
    // Zeroed first because the value is copied to *token even when the registration fails.
    winrt::EventRegistrationToken registration = {};
    const HRESULT hr = notification_->add_Activated(delegate.Get(), &registration);
    *token = registration.value;
    return hr;
  }
  // Works like AddActivated, but the reason is an enumeration read as a plain integer. It is
  // passed on only if get_Reason succeeded; otherwise the handler sees an empty optional rather
  // than the initial zero, which could be taken for a real reason.
  HRESULT AddDismissed(DismissedHandler handler, int64_t* token) override {
    auto delegate = MakeDelegate<winrt::IToastDismissedHandler>(
        [handler = std::move(handler)](IInspectable* args) {
          std::optional<int32_t> reason;
          ComPtr<winrt::IToastDismissedEventArgs> dismissed;
          INT32 value = 0;
          if (args &&
              SUCCEEDED(args->QueryInterface(__uuidof(winrt::IToastDismissedEventArgs),
                                             dismissed.ReceiveVoid())) &&
              dismissed && SUCCEEDED(dismissed->get_Reason(&value)))
            reason = value;
          handler(reason);
        });
    winrt::EventRegistrationToken registration = {};
    const HRESULT hr = notification_->add_Dismissed(delegate.Get(), &registration);
    *token = registration.value;
    return hr;
  }
  // The failure event's arguments are dropped, so the handler learns that the toast failed but not
  // why.
  HRESULT AddFailed(FailedHandler handler, int64_t* token) override {
    auto delegate = MakeDelegate<winrt::IToastFailedHandler>(
        [handler = std::move(handler)](IInspectable*) { handler(); });
    winrt::EventRegistrationToken registration = {};
    const HRESULT hr = notification_->add_Failed(delegate.Get(), &registration);
    *token = registration.value;
    return hr;
  }
  // The braces build an EventRegistrationToken from the stored integer. The results of the Remove
  // calls are not reported, as the interface returns void.
  void RemoveActivated(int64_t token) override { notification_->remove_Activated({token}); }
  void RemoveDismissed(int64_t token) override { notification_->remove_Dismissed({token}); }
  void RemoveFailed(int64_t token) override { notification_->remove_Failed({token}); }

  winrt::IToastNotification* get() const { return notification_.Get(); }

 private:
  ComPtr<winrt::IToastNotification> notification_;
};

// Accepts only notifications of this runtime: the cast recovers the wrapped object, and any other
// ToastNotification gives E_INVALIDARG without reaching the runtime.
class WinRtNotifier final : public ToastNotifier {
 public:
  explicit WinRtNotifier(ComPtr<winrt::IToastNotifier> notifier)
      : notifier_(std::move(notifier)) {}
  HRESULT Show(ToastNotification& notification) override {
    auto* real = dynamic_cast<WinRtNotification*>(&notification);
    return real ? notifier_->Show(real->get()) : E_INVALIDARG;
  }
  HRESULT Hide(ToastNotification& notification) override {
    auto* real = dynamic_cast<WinRtNotification*>(&notification);
    return real ? notifier_->Hide(real->get()) : E_INVALIDARG;
  }

 private:
  ComPtr<winrt::IToastNotifier> notifier_;
};

// Creates a link object and its file interface, and loads the file when a path is given. An empty
// path leaves the link blank, which is how CreateShortcut starts a new one. COM must already be
// initialised on the calling thread.
HRESULT OpenLink(const std::wstring& path, ComPtr<IShellLinkW>* link,
                 ComPtr<IPersistFile>* file) {
  HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IShellLinkW, link->ReceiveVoid());
  if (SUCCEEDED(hr)) hr = (*link)->QueryInterface(IID_IPersistFile, file->ReceiveVoid());
  if (SUCCEEDED(hr) && !path.empty()) hr = (*file)->Load(path.c_str(), STGM_READWRITE);
  return hr;
}

// Sets the app id on the link in memory. The .lnk file changes only when the caller then saves
// through IPersistFile, so Save must come after this.
HRESULT StoreAumid(IShellLinkW* link, const std::wstring& aumid) {
  ComPtr<IPropertyStore> store;
  HRESULT hr = link->QueryInterface(IID_IPropertyStore, store.ReceiveVoid());
  if (FAILED(hr)) return hr;
  PROPVARIANT value;
  PropVariantInit(&value);
  // Counts the terminator and converts to bytes: an id of 5 characters needs (5 + 1) * 2 = 12
  // bytes.
  const size_t bytes = (aumid.size() + 1) * sizeof(wchar_t);
  value.vt = VT_LPWSTR;
  // The text must come from CoTaskMemAlloc because PropVariantClear frees it with the matching
  // CoTaskMemFree.
  value.pwszVal = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  if (!value.pwszVal) return E_OUTOFMEMORY;
  std::memcpy(value.pwszVal, aumid.c_str(), bytes);
  hr = store->SetValue(kAumidKey, value);
  ::PropVariantClear(&value);
  // SetValue only stages the property; Commit applies it to the link. The variant can be cleared
  // before this.
  if (SUCCEEDED(hr)) hr = store->Commit();
  return hr;
}

// Holds no fields of its own: its state is the global function pointers, so every method but Load
// presumes nothing about earlier calls on the object and reports a missing function as an error.
class WindowsRuntime final : public ToastRuntime {
 public:
  bool Load() override { return LoadToastRuntime(); }

  HRESULT SetAppUserModelId(const std::wstring& aumid) override {
    auto set = g_set_aumid.load();
    return set ? set(aumid.c_str()) : E_NOTIMPL;
  }

  WindowsVersion GetWindowsVersion() override { return GetRealWindowsVersion(); }

  // Makes a notifier bound to the given app id. *notifier is written only on success, so a
  // caller's pointer is left as it was on failure.
  HRESULT GetNotifier(const std::wstring& aumid,
                      std::shared_ptr<ToastNotifier>* notifier) override {
    ComPtr<winrt::IToastNotificationManagerStatics> statics;
    HRESULT hr = GetFactory(L"Windows.UI.Notifications.ToastNotificationManager", &statics);
    if (FAILED(hr)) return hr;
    HStringRef id(aumid);
    if (FAILED(id.result())) return id.result();
    ComPtr<winrt::IToastNotifier> created;
    hr = statics->CreateToastNotifierWithId(id.get(), created.Receive());
    if (FAILED(hr)) return hr;
    *notifier = std::make_shared<WinRtNotifier>(created);
    return S_OK;
  }

  HRESULT GetTemplateContent(int32_t kind, std::shared_ptr<XmlDocument>* document) override {
    ComPtr<winrt::IToastNotificationManagerStatics> statics;
    HRESULT hr = GetFactory(L"Windows.UI.Notifications.ToastNotificationManager", &statics);
    if (FAILED(hr)) return hr;
    ComPtr<winrt::IXmlDocument> content;
    hr = statics->GetTemplateContent(kind, content.Receive());
    if (FAILED(hr)) return hr;
    *document = std::make_shared<WinRtDocument>(content);
    return S_OK;
  }

  // The document must be one that this runtime made, since the factory needs the IXmlDocument
  // inside it; another implementation gives E_INVALIDARG.
  HRESULT CreateNotification(XmlDocument& document,
                             std::shared_ptr<ToastNotification>* notification) override {
    auto* real = dynamic_cast<WinRtDocument*>(&document);
    if (!real) return E_INVALIDARG;
    ComPtr<winrt::IToastNotificationFactory> factory;
    HRESULT hr = GetFactory(L"Windows.UI.Notifications.ToastNotification", &factory);
    if (FAILED(hr)) return hr;
    ComPtr<winrt::IToastNotification> created;
    hr = factory->CreateToastNotification(real->get(), created.Receive());
    if (FAILED(hr)) return hr;
    *notification = std::make_shared<WinRtNotification>(created);
    return S_OK;
  }

  // S_OK means the link was opened and its property store read, not that an id was found. If the
  // value cannot be turned into text, for instance because it does not fit in MAX_PATH characters,
  // *aumid is left untouched.
  HRESULT ReadShortcutAumid(const std::wstring& path,
                            std::optional<std::wstring>* aumid) override {
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    HRESULT hr = OpenLink(path, &link, &file);
    if (FAILED(hr)) return hr;
    ComPtr<IPropertyStore> store;
    hr = link->QueryInterface(IID_IPropertyStore, store.ReceiveVoid());
    if (FAILED(hr)) return hr;
    PROPVARIANT value;
    PropVariantInit(&value);
    hr = store->GetValue(kAumidKey, &value);
    if (FAILED(hr)) return hr;
    wchar_t text[MAX_PATH] = {};
    auto to_string = g_prop_variant_to_string.load();
    if (to_string && SUCCEEDED(to_string(value, text, MAX_PATH))) *aumid = std::wstring(text);
    ::PropVariantClear(&value);
    return S_OK;
  }

  // Loads the existing link first so that its target and other settings are kept, and replaces
  // just the app id before saving to the same path.
  HRESULT WriteShortcutAumid(const std::wstring& path, const std::wstring& aumid) override {
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    HRESULT hr = OpenLink(path, &link, &file);
    if (SUCCEEDED(hr)) hr = StoreAumid(link.Get(), aumid);
    if (SUCCEEDED(hr)) hr = file->Save(path.c_str(), TRUE);
    return hr;
  }

  // Builds a link from blank and saves it last, so a failure in an earlier step leaves any file at
  // the path unchanged.
  HRESULT CreateShortcut(const std::wstring& path, const std::wstring& target,
                         const std::wstring& working_dir, const std::wstring& aumid) override {
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    HRESULT hr = OpenLink(std::wstring(), &link, &file);
    if (SUCCEEDED(hr)) hr = link->SetPath(target.c_str());
    if (SUCCEEDED(hr)) hr = link->SetArguments(L"");
    if (SUCCEEDED(hr)) hr = link->SetWorkingDirectory(working_dir.c_str());
    if (SUCCEEDED(hr)) hr = StoreAumid(link.Get(), aumid);
    if (SUCCEEDED(hr)) hr = file->Save(path.c_str(), TRUE);
    return hr;
  }
};

}  // namespace

bool LoadToastRuntime() {
  // Loaded again on every call and kept for the life of the process.
  HMODULE shell32 = platform::LoadSystemLibrary(L"SHELL32.DLL");
  g_set_aumid = Lookup<SetAumidFn>(shell32, "SetCurrentProcessExplicitAppUserModelID");
  // The lookups form a chain in which each runs only after the one before it succeeded, so the
  // later libraries are not loaded when an early function is absent.
  if (g_set_aumid.load()) {
    HMODULE propsys = platform::LoadSystemLibrary(L"PROPSYS.DLL");
    g_prop_variant_to_string = Lookup<PropVariantToStringFn>(propsys, "PropVariantToString");
    if (g_prop_variant_to_string.load()) {
      HMODULE combase = platform::LoadSystemLibrary(L"COMBASE.DLL");
      g_get_activation_factory =
          Lookup<RoGetActivationFactoryFn>(combase, "RoGetActivationFactory");
      if (g_get_activation_factory.load())
        g_create_string_reference =
            Lookup<CreateStringReferenceFn>(combase, "WindowsCreateStringReference");
      if (g_create_string_reference.load())
        g_get_string_raw_buffer =
            Lookup<GetStringRawBufferFn>(combase, "WindowsGetStringRawBuffer");
      // The delete function is looked up only once the raw buffer function is there, so on a first
      // load its pointer stays null without the other.
      if (g_get_string_raw_buffer.load())
        g_delete_string = Lookup<DeleteStringFn>(combase, "WindowsDeleteString");
    }
  }
  return g_set_aumid.load() && g_prop_variant_to_string.load() &&
         g_get_activation_factory.load() && g_create_string_reference.load() &&
         g_delete_string.load();
}

// The object is built on the first call, which the language makes thread-safe, and the same one is
// returned from then on. Call Load on it before the methods that need the runtime.
ToastRuntime& WindowsToastRuntime() {
  static WindowsRuntime runtime;
  return runtime;
}

}  // namespace WinToastLib
