/*
 * Turns a stock toast document into the wanted toast by editing its XML step by step. EditToastXml
 * drives the helpers in a fixed order: generic template, texts, then the parts that need Windows
 * 10 (attribution, buttons, audio, duration, scenario), and the images last. The helpers look
 * elements up by tag and share nothing but the document, so a step sees what earlier ones added.
 * The version passed in decides which steps run. The first failing HRESULT is passed back, except
 * that a missing or unfilled app image is tolerated.
 */
#include "toast/toast_xml.h"

#include <cwchar>

namespace WinToastLib {

namespace {

// First build of Windows 10 version 1607; circular cropping and hero images are left out below it.
constexpr uint32_t kAnniversaryBuild = 14393;

HRESULT FirstElement(XmlDocument& document, const std::wstring& tag,
                     std::shared_ptr<XmlElement>* element) {
  std::vector<std::shared_ptr<XmlElement>> elements;
  const HRESULT hr = document.GetElementsByTagName(tag, &elements);
  if (FAILED(hr)) return hr;
  // An absent tag becomes an error here, so callers can use the element without a null check.
  if (elements.empty() || !elements[0]) return E_FAIL;
  *element = elements[0];
  return S_OK;
}

HRESULT SetOnFirst(XmlDocument& document, const std::wstring& tag, const std::wstring& name,
                   const std::wstring& value) {
  std::shared_ptr<XmlElement> element;
  HRESULT hr = FirstElement(document, tag, &element);
  if (SUCCEEDED(hr)) hr = element->SetAttribute(name, value);
  return hr;
}

// A new element under the first element of `parent_tag`, with empty
// attributes added in order; the result is that of the last step.
HRESULT CreateElementUnder(XmlDocument& document, const std::wstring& parent_tag,
                           const std::wstring& tag, const std::vector<std::wstring>& attributes) {
  std::shared_ptr<XmlElement> parent;
  HRESULT hr = FirstElement(document, parent_tag, &parent);
  if (FAILED(hr)) return hr;
  std::shared_ptr<XmlElement> element;
  hr = document.CreateElement(tag, &element);
  if (FAILED(hr)) return hr;
  hr = parent->AppendChild(element);
  if (FAILED(hr)) return hr;
  for (const std::wstring& name : attributes) {
    hr = element->AddEmptyAttribute(name);
    if (FAILED(hr)) return hr;
  }
  return hr;
}

HRESULT SetTextFields(XmlDocument& document, const WinToastTemplate& toast) {
  std::vector<std::shared_ptr<XmlElement>> texts;
  HRESULT hr = document.GetElementsByTagName(L"text", &texts);
  if (FAILED(hr)) return hr;
  const auto& fields = toast.textFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    // More fields than the document has text elements is an error: with two elements, a third
    // field (i = 2) fails. Fewer fields leave the remaining elements as they were.
    if (i >= texts.size() || !texts[i]) return E_INVALIDARG;
    hr = texts[i]->AppendText(fields[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The new text element is found again by its placement attribute, since CreateElementUnder does
// not return it. Text elements without that attribute yield a null node and are passed over.
HRESULT SetAttribution(XmlDocument& document, const std::wstring& text) {
  HRESULT hr = CreateElementUnder(document, L"binding", L"text", {L"placement"});
  if (FAILED(hr)) return hr;
  std::vector<std::shared_ptr<XmlElement>> texts;
  hr = document.GetElementsByTagName(L"text", &texts);
  if (FAILED(hr)) return hr;
  for (const auto& element : texts) {
    std::shared_ptr<XmlAttributeNode> placement;
    hr = element->GetAttributeNode(L"placement", &placement);
    if (FAILED(hr)) return hr;
    if (!placement) continue;
    hr = placement->AppendText(L"attribution");
    if (FAILED(hr)) return hr;
    return element->AppendText(text);
  }
  return S_OK;
}

// The button's zero-based index becomes its arguments string, which the platform gives back on
// activation: the third button carries "2".
HRESULT AddAction(XmlDocument& document, const std::wstring& label, size_t index) {
  wchar_t number[12] = {};
  std::swprintf(number, 12, L"%zd", static_cast<ptrdiff_t>(index));
  std::vector<std::shared_ptr<XmlElement>> actions_list;
  HRESULT hr = document.GetElementsByTagName(L"actions", &actions_list);
  if (FAILED(hr)) return hr;
  std::shared_ptr<XmlElement> actions;
  // The first button creates the actions container; later ones find and reuse it. The duration set
  // along with it is replaced by EditToastXml's own, unless the template asks for System, which
  // leaves "long" standing.
  if (!actions_list.empty()) {
    actions = actions_list[0];
  } else {
    std::shared_ptr<XmlElement> toast;
    hr = FirstElement(document, L"toast", &toast);
    if (FAILED(hr)) return hr;
    hr = toast->SetAttribute(L"template", L"ToastGeneric");
    if (SUCCEEDED(hr)) hr = toast->SetAttribute(L"duration", L"long");
    if (SUCCEEDED(hr)) hr = document.CreateElement(L"actions", &actions);
    if (SUCCEEDED(hr)) hr = toast->AppendChild(actions);
    if (FAILED(hr)) return hr;
  }
  std::shared_ptr<XmlElement> action;
  hr = document.CreateElement(L"action", &action);
  if (SUCCEEDED(hr)) hr = action->SetAttribute(L"content", label);
  if (SUCCEEDED(hr)) hr = action->SetAttribute(L"arguments", number);
  if (SUCCEEDED(hr)) hr = actions->AppendChild(action);
  return hr;
}

// The attributes are created empty by CreateElementUnder and filled in afterwards. A looping sound
// with a path gives src and loop="true"; the Default option with a path gives src alone.
HRESULT SetAudio(XmlDocument& document, const WinToastTemplate& toast) {
  std::vector<std::wstring> attributes;
  const bool has_path = !toast.audioPath().empty();
  if (has_path) attributes.push_back(L"src");
  const wchar_t* option = nullptr;
  if (toast.audioOption() == WinToastTemplate::Loop) option = L"loop";
  if (toast.audioOption() == WinToastTemplate::Silent) option = L"silent";
  if (option) attributes.push_back(option);
  HRESULT hr = CreateElementUnder(document, L"toast", L"audio", attributes);
  if (FAILED(hr)) return hr;
  std::shared_ptr<XmlElement> audio;
  hr = FirstElement(document, L"audio", &audio);
  if (FAILED(hr)) return hr;
  if (has_path) {
    hr = audio->SetAttribute(L"src", toast.audioPath());
    if (FAILED(hr)) return hr;
  }
  if (option) hr = audio->SetAttribute(option, L"true");
  return hr;
}

HRESULT SetImage(XmlDocument& document, const WinToastTemplate& toast,
                 const WindowsVersion& version) {
  // The source goes through a fixed path buffer: a path that does not fit
  // fails the toast rather than showing a cut one.
  constexpr size_t kBuffer = MAX_PATH;
  const std::wstring prefix = L"file:///";
  // MAX_PATH is 260 and counts the terminator: 8 characters of prefix and 1 terminator leave room
  // for a path of 251.
  if (prefix.size() + toast.imagePath().size() + 1 > kBuffer)
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);  // STRSAFE_E_INSUFFICIENT_BUFFER
  const std::wstring source = prefix + toast.imagePath();
  std::shared_ptr<XmlElement> image;
  // A template without an image element is no error: the toast goes out without the picture.
  if (FAILED(FirstElement(document, L"image", &image))) return S_OK;
  if (toast.isToastGeneric()) {
    image->SetAttribute(L"placement", L"appLogoOverride");
    if (toast.cropHint() == WinToastTemplate::Circle && version.build >= kAnniversaryBuild)
      image->SetAttribute(L"hint-crop", L"circle");
  }
  std::shared_ptr<XmlAttributeNode> src;
  // AppendText adds to what src already holds, so this relies on the stock document's src being
  // empty. A failure here is ignored.
  if (SUCCEEDED(image->GetAttributeNode(L"src", &src)) && src) src->AppendText(source);
  return S_OK;
}

HRESULT SetHeroImage(XmlDocument& document, const WinToastTemplate& toast) {
  std::shared_ptr<XmlElement> binding;
  HRESULT hr = FirstElement(document, L"binding", &binding);
  if (FAILED(hr)) return hr;
  std::shared_ptr<XmlElement> image;
  hr = document.CreateElement(L"image", &image);
  if (FAILED(hr)) return hr;
  // Without a placement the image is laid out in the toast's body instead of across its top.
  if (!toast.isInlineHeroImage()) {
    hr = image->SetAttribute(L"placement", L"hero");
    if (FAILED(hr)) return hr;
  }
  hr = image->SetAttribute(L"src", toast.heroImagePath());
  if (FAILED(hr)) return hr;
  return binding->AppendChild(image);
}

}  // namespace

WindowsVersion GetRealWindowsVersion() {
  WindowsVersion version;
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return version;
  struct VersionInfo {
    ULONG size, major, minor, build, platform;
    WCHAR service_pack[128];
  };
  using Fn = LONG(WINAPI*)(VersionInfo*);
  auto get_version =
      reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
  if (!get_version) return version;
  VersionInfo info = {};
  // RtlGetVersion reads this size to tell which form of the structure it got, so it must be set
  // before the call.
  info.size = sizeof(info);
  if (get_version(&info) != 0) return version;
  version.major = info.major;
  version.minor = info.minor;
  version.build = info.build;
  return version;
}

HRESULT EditToastXml(XmlDocument& document, const WinToastTemplate& toast,
                     const WindowsVersion& version) {
  HRESULT hr = S_OK;
  if (toast.isToastGeneric()) {
    hr = SetOnFirst(document, L"binding", L"template", L"ToastGeneric");
    if (FAILED(hr)) return hr;
  }
  // Texts come before the attribution, which adds a text element of its own that a surplus field
  // could otherwise land in.
  hr = SetTextFields(document, toast);
  if (FAILED(hr)) return hr;

  // Windows 8 knows none of these.
  if (version.major > 6) {
    if (!toast.attributionText().empty()) {
      hr = SetAttribution(document, toast.attributionText());
      if (FAILED(hr)) return hr;
    }
    const auto& actions = toast.actions();
    for (size_t i = 0; i < actions.size(); ++i) {
      hr = AddAction(document, actions[i], i);
      if (FAILED(hr)) return hr;
    }
    if (!toast.audioPath().empty() || toast.audioOption() != WinToastTemplate::Default) {
      hr = SetAudio(document, toast);
      if (FAILED(hr)) return hr;
    }
    if (toast.duration() != WinToastTemplate::System) {
      hr = SetOnFirst(document, L"toast", L"duration",
                      toast.duration() == WinToastTemplate::Short ? L"short" : L"long");
      if (FAILED(hr)) return hr;
    }
    hr = SetOnFirst(document, L"toast", L"scenario", toast.scenario());
    if (FAILED(hr)) return hr;
  }

  if (toast.hasImage()) {
    hr = SetImage(document, toast, version);
    if (FAILED(hr)) return hr;
  }
  // Windows 8.1 is build 9600, so the build alone also keeps this off older systems.
  if (version.build >= kAnniversaryBuild && toast.hasHeroImage()) {
    hr = SetHeroImage(document, toast);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace WinToastLib
