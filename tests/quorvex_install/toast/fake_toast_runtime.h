/*
 * Replaces the toast runtime with in-memory objects whose results a test sets beforehand and whose
 * recorded calls it reads afterwards. The runtime hands out a notifier, stock XML documents and
 * notifications; the sender edits a document through element and attribute wrappers, then passes
 * it back to create a notification. Wrappers share the underlying tree nodes, so an edit through
 * one shows in the document's XML. That XML is captured when the notification is created, and the
 * notification keeps its handlers in public fields for a test to call.
 */
#pragma once
// A small XML document and a toast runtime in memory, for the toast sender.
#include "toast/toast_runtime.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace faketoast {

using WinToastLib::XmlAttributeNode;
using WinToastLib::XmlElement;

// One tree node, either an element or a piece of text. An empty tag decides which, so text is
// written out only for tagless nodes and an element's own text field is ignored.
struct Node {
  std::wstring tag;  // empty for a text node
  std::wstring text;
  std::vector<std::pair<std::wstring, std::wstring>> attributes;  // in insertion order
  std::vector<std::shared_ptr<Node>> children;

  // Returns null when the name is absent. The pointer leads into the vector, so adding an
  // attribute can invalidate it; use it at once and do not store it.
  std::wstring* Attribute(const std::wstring& name) {
    for (auto& [n, v] : attributes)
      if (n == name) return &v;
    return nullptr;
  }
  // Serializes depth first, with attributes in insertion order and values written as they are. A
  // text element with id 1 gives <text id="1"/> while it has no children, and <text
  // id="1">Hi</text> after "Hi" is appended.
  std::wstring Xml() const {
    if (tag.empty()) return text;
    std::wstring out = L"<" + tag;
    for (const auto& [n, v] : attributes) out += L" " + n + L"=\"" + v + L"\"";
    if (children.empty()) return out + L"/>";
    out += L">";
    for (const auto& child : children) out += child->Xml();
    return out + L"</" + tag + L">";
  }
};

// Holds the owning node and a name rather than a pointer to the value, and looks the value up on
// each append. It therefore stays usable when the node's attribute vector grows, and it keeps the
// node alive.
class Attribute final : public XmlAttributeNode {
 public:
  Attribute(std::shared_ptr<Node> owner, std::wstring name)
      : owner_(std::move(owner)), name_(std::move(name)) {}
  HRESULT AppendText(const std::wstring& text) override {
    std::wstring* value = owner_->Attribute(name_);
    if (!value) return E_FAIL;
    *value += text;
    return S_OK;
  }

 private:
  std::shared_ptr<Node> owner_;
  std::wstring name_;
};

class Element final : public XmlElement {
 public:
  explicit Element(std::shared_ptr<Node> node) : node_(std::move(node)) {}
  // Overwrites an existing value in place, so names stay unique and the attribute keeps its
  // position in the XML.
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value) override {
    if (std::wstring* existing = node_->Attribute(name))
      *existing = value;
    else
      node_->attributes.emplace_back(name, value);
    return S_OK;
  }
  HRESULT AddEmptyAttribute(const std::wstring& name) override {
    return SetAttribute(name, L"");
  }
  // A missing attribute is reported as S_OK with a null pointer, so a caller has to test the
  // pointer as well as the result.
  HRESULT GetAttributeNode(const std::wstring& name,
                           std::shared_ptr<XmlAttributeNode>* attribute) override {
    attribute->reset();
    if (node_->Attribute(name)) *attribute = std::make_shared<Attribute>(node_, name);
    return S_OK;
  }
  // Adds a new text node after the existing children instead of replacing them. Even an empty
  // string counts as a child, which turns <text/> into <text></text>.
  HRESULT AppendText(const std::wstring& text) override {
    auto child = std::make_shared<Node>();
    child->text = text;
    node_->children.push_back(child);
    return S_OK;
  }
  // Links the child's node without copying it, so later changes through the child's wrapper still
  // reach the tree. A null child or another XmlElement implementation fails the cast and gives
  // E_INVALIDARG.
  HRESULT AppendChild(const std::shared_ptr<XmlElement>& child) override {
    auto* element = dynamic_cast<Element*>(child.get());
    if (!element) return E_INVALIDARG;
    node_->children.push_back(element->node_);
    return S_OK;
  }

 private:
  std::shared_ptr<Node> node_;
};

class Document final : public WinToastLib::XmlDocument {
 public:
  // Must be set before a search or serialization, as both dereference it.
  std::shared_ptr<Node> root;
  bool fail_create = false;

  HRESULT GetElementsByTagName(const std::wstring& tag,
                               std::vector<std::shared_ptr<XmlElement>>* elements) override {
    elements->clear();
    Collect(root, tag, elements);
    return S_OK;
  }
  HRESULT CreateElement(const std::wstring& tag, std::shared_ptr<XmlElement>* element) override {
    // Returns before touching the output pointer, and leaves searches in the same document
    // working.
    if (fail_create) return E_FAIL;
    auto node = std::make_shared<Node>();
    node->tag = tag;
    *element = std::make_shared<Element>(node);
    return S_OK;
  }
  std::wstring Xml() const { return root->Xml(); }

 private:
  // Walks in document order, the node itself before its children, so the root can match too. Each
  // match gets a new wrapper around the shared node.
  static void Collect(const std::shared_ptr<Node>& node, const std::wstring& tag,
                      std::vector<std::shared_ptr<XmlElement>>* out) {
    if (node->tag == tag) out->push_back(std::make_shared<Element>(node));
    for (const auto& child : node->children)
      if (!child->tag.empty()) Collect(child, tag, out);
  }
};

// The stock document of a kind: an image for kinds 0-3, one to three texts.
inline std::shared_ptr<Document> StockTemplate(int32_t kind) {
  // The kind indexes this table and the next one directly, so it must be 0 to 7.
  static const wchar_t* kNames[] = {L"ToastImageAndText01", L"ToastImageAndText02",
                                    L"ToastImageAndText03", L"ToastImageAndText04",
                                    L"ToastText01",         L"ToastText02",
                                    L"ToastText03",         L"ToastText04"};
  static const int kTexts[] = {1, 2, 2, 3, 1, 2, 2, 3};
  auto make = [](const std::wstring& tag) {
    auto n = std::make_shared<Node>();
    n->tag = tag;
    return n;
  };
  auto toast = make(L"toast");
  auto visual = make(L"visual");
  auto binding = make(L"binding");
  binding->attributes.emplace_back(L"template", kNames[kind]);
  toast->children.push_back(visual);
  visual->children.push_back(binding);
  if (kind < 4) {
    auto image = make(L"image");
    image->attributes = {{L"id", L"1"}, {L"src", L""}};
    binding->children.push_back(image);
  }
  // Ids start at 1. Kind 1 thus ends up with an image and texts 1 and 2 in its binding, while kind
  // 4 has text 1 alone.
  for (int i = 0; i < kTexts[kind]; ++i) {
    auto text = make(L"text");
    text->attributes = {{L"id", std::to_wstring(i + 1)}};
    binding->children.push_back(text);
  }
  auto document = std::make_shared<Document>();
  document->root = toast;
  return document;
}

class Notification final : public WinToastLib::ToastNotification {
 public:
  int64_t expiration = 0;
  ActivatedHandler activated;
  DismissedHandler dismissed;
  FailedHandler failed;
  // Makes only AddDismissed fail; the activated and failed handlers can still be registered, which
  // gives a partly registered notification.
  bool fail_registration = false;
  std::vector<std::wstring> removed;
  std::mutex mutex;

  HRESULT SetExpirationTime(int64_t value) override {
    expiration = value;
    return S_OK;
  }
  HRESULT AddActivated(ActivatedHandler handler, int64_t* token) override {
    activated = std::move(handler);
    *token = 1;
    return S_OK;
  }
  HRESULT AddDismissed(DismissedHandler handler, int64_t* token) override {
    if (fail_registration) return E_FAIL;
    dismissed = std::move(handler);
    *token = 2;
    return S_OK;
  }
  HRESULT AddFailed(FailedHandler handler, int64_t* token) override {
    failed = std::move(handler);
    *token = 3;
    return S_OK;
  }
  // The removals ignore the token and just log a name in call order. The stored handler is not
  // cleared, so a test can still call it afterwards.
  void RemoveActivated(int64_t) override { Removed(L"activated"); }
  void RemoveDismissed(int64_t) override { Removed(L"dismissed"); }
  void RemoveFailed(int64_t) override { Removed(L"failed"); }

 private:
  void Removed(const wchar_t* what) {
    // Guards the log against removals from several threads; a test that reads it while removals
    // may still run needs the same lock.
    std::lock_guard lock(mutex);
    removed.push_back(what);
  }
};

// Counts a call before returning the configured result, so failed shows and hides are included.
class Notifier final : public WinToastLib::ToastNotifier {
 public:
  HRESULT show_result = S_OK;
  HRESULT hide_result = S_OK;
  int shown = 0;
  int hidden = 0;
  HRESULT Show(WinToastLib::ToastNotification&) override {
    ++shown;
    return show_result;
  }
  HRESULT Hide(WinToastLib::ToastNotification&) override {
    ++hidden;
    return hide_result;
  }
};

class Runtime final : public WinToastLib::ToastRuntime {
 public:
  bool loads = true;
  HRESULT aumid_result = S_OK;
  WinToastLib::WindowsVersion version{10, 0, 19045};
  HRESULT notifier_result = S_OK;
  HRESULT template_result = S_OK;
  HRESULT notification_result = S_OK;
  // Copied into each notification at creation; changing it later does not affect those that
  // already exist.
  bool fail_registration = false;
  std::shared_ptr<Notifier> notifier = std::make_shared<Notifier>();
  // Holds a reference to every notification created, so a test can fire handlers after the sender
  // has let go of its own. Entry i belongs to entry i of notification_xml.
  std::vector<std::shared_ptr<Notification>> notifications;
  std::wstring process_aumid;

  // Shortcut files: path -> stored id (absent: the value cannot be read as text).
  std::map<std::wstring, std::optional<std::wstring>> shortcuts;
  // Shared by writing an id to a shortcut and creating one, so both fail together.
  HRESULT shortcut_write_result = S_OK;
  int aumid_writes = 0;
  struct Created {
    std::wstring path, target, working_dir, aumid;
  };
  std::vector<Created> created;
  int loads_called = 0;

  bool Load() override {
    ++loads_called;
    return loads;
  }
  HRESULT SetAppUserModelId(const std::wstring& aumid) override {
    // The id is recorded only on success, so after a failure the previous value remains.
    if (SUCCEEDED(aumid_result)) process_aumid = aumid;
    return aumid_result;
  }
  WinToastLib::WindowsVersion GetWindowsVersion() override { return version; }
  // Ignores the requested id and gives out the same notifier each time, so its counts add up over
  // all requests.
  HRESULT GetNotifier(const std::wstring&,
                      std::shared_ptr<WinToastLib::ToastNotifier>* out) override {
    if (FAILED(notifier_result)) return notifier_result;
    *out = notifier;
    return S_OK;
  }
  HRESULT GetTemplateContent(int32_t kind,
                             std::shared_ptr<WinToastLib::XmlDocument>* document) override {
    // On success each call builds a fresh tree, so edits to one toast cannot leak into the next.
    if (FAILED(template_result)) return template_result;
    *document = StockTemplate(kind);
    return S_OK;
  }
  HRESULT CreateNotification(WinToastLib::XmlDocument& document,
                             std::shared_ptr<WinToastLib::ToastNotification>* out) override {
    if (FAILED(notification_result)) return notification_result;
    auto notification = std::make_shared<Notification>();
    notification->fail_registration = fail_registration;
    // The cast is unchecked, so the document must come from this fake. The text is a snapshot:
    // edits made after this point do not appear in it.
    notification_xml.push_back(static_cast<Document&>(document).Xml());
    notifications.push_back(notification);
    *out = notification;
    return S_OK;
  }
  std::vector<std::wstring> notification_xml;

  // An unknown path fails and leaves the output alone, whereas a known path without a readable id
  // succeeds with an empty optional.
  HRESULT ReadShortcutAumid(const std::wstring& path,
                            std::optional<std::wstring>* aumid) override {
    auto it = shortcuts.find(path);
    if (it == shortcuts.end()) return E_FAIL;
    *aumid = it->second;
    return S_OK;
  }
  HRESULT WriteShortcutAumid(const std::wstring& path, const std::wstring& aumid) override {
    // Counted before the failure check, so the number shows attempts rather than successful
    // writes.
    ++aumid_writes;
    if (FAILED(shortcut_write_result)) return shortcut_write_result;
    shortcuts[path] = aumid;
    return S_OK;
  }
  HRESULT CreateShortcut(const std::wstring& path, const std::wstring& target,
                         const std::wstring& working_dir, const std::wstring& aumid) override {
    // Logged even when creation then fails; the shortcuts map changes only on success, so a later
    // read finds just the files that were really made.
    created.push_back({path, target, working_dir, aumid});
    if (FAILED(shortcut_write_result)) return shortcut_write_result;
    shortcuts[path] = aumid;
    return S_OK;
  }
};

}  // namespace faketoast
