#pragma once
// The toast's XML: the document operations the editing needs, and the editing
// itself. The real document is the platform's; tests bring a small one.
#include "toast/wintoast_template.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace WinToastLib {

// An attribute of an element.
class XmlAttributeNode {
 public:
  virtual ~XmlAttributeNode() = default;
  // Appends a new text node: earlier content stays.
  virtual HRESULT AppendText(const std::wstring& text) = 0;
};

class XmlElement {
 public:
  virtual ~XmlElement() = default;
  virtual HRESULT SetAttribute(const std::wstring& name, const std::wstring& value) = 0;
  // Creates an attribute without value and puts it into the element's map.
  virtual HRESULT AddEmptyAttribute(const std::wstring& name) = 0;
  // S_OK with null when the element has no such attribute.
  virtual HRESULT GetAttributeNode(const std::wstring& name,
                                   std::shared_ptr<XmlAttributeNode>* attribute) = 0;
  virtual HRESULT AppendText(const std::wstring& text) = 0;
  virtual HRESULT AppendChild(const std::shared_ptr<XmlElement>& child) = 0;
};

class XmlDocument {
 public:
  virtual ~XmlDocument() = default;
  // The elements of this tag in document order.
  virtual HRESULT GetElementsByTagName(const std::wstring& tag,
                                       std::vector<std::shared_ptr<XmlElement>>* elements) = 0;
  virtual HRESULT CreateElement(const std::wstring& tag, std::shared_ptr<XmlElement>* element) = 0;
};

struct WindowsVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
};

// RtlGetVersion of ntdll; all 0 when it is not available.
WindowsVersion GetRealWindowsVersion();

// Edits the platform's stock document of the template's kind into the toast;
// a failing step ends the editing and the toast is not shown.
HRESULT EditToastXml(XmlDocument& document, const WinToastTemplate& toast,
                     const WindowsVersion& version);

}  // namespace WinToastLib
