/*
 * Declares a reader that turns one text buffer into a table of elements, and a small cursor class
 * for walking the result. UiMarkup holds the text and the table, while a UiMarkupNode carries a
 * plain pointer to its UiMarkup plus a position. Nodes therefore do not keep a document alive: the
 * UiMarkup has to outlive them and stay at the same address. Load a text first, test IsValid, then
 * start from GetRoot and move by child, sibling and parent.
 */
#pragma once
// The skin XML reader: parses a text in place into a flat table of elements.
// It knows the subset of XML that skins use (nested elements, double-quoted
// attributes, text, the five predefined entities, comments, declarations).
#include <windows.h>

namespace Tesva {

class UiMarkup;

class UiMarkupNode {
  friend class UiMarkup;

 public:
  UiMarkupNode();
  UiMarkupNode(UiMarkup* owner, int pos);

  bool IsValid() const { return m_pOwner != nullptr; }
  UiMarkupNode GetParent();
  UiMarkupNode GetSibling();
  UiMarkupNode GetChild();
  UiMarkupNode GetChild(const wchar_t* name);
  bool HasSiblings() const;
  bool HasChildren() const;
  const wchar_t* GetName() const;
  const wchar_t* GetValue() const;
  bool HasAttributes();
  bool HasAttribute(const wchar_t* name);
  int GetAttributeCount();
  const wchar_t* GetAttributeName(int index);
  const wchar_t* GetAttributeValue(int index);
  const wchar_t* GetAttributeValue(const wchar_t* name);
  bool GetAttributeValue(int index, wchar_t* value, SIZE_T max);
  bool GetAttributeValue(const wchar_t* name, wchar_t* value, SIZE_T max);

  // Sizes the array held inside each node, so every node carries room for 64 name and value pairs
  // (512 bytes) and copying a node copies them too.
  enum { kMaxAttributes = 64 };

 private:
  void MapAttributes();

  struct Attr {
    ULONG iName;
    ULONG iValue;
  };
  int m_iPos;
  int m_nAttributes;
  Attr m_aAttributes[kMaxAttributes];
  UiMarkup* m_pOwner;
};

class UiMarkup {
  friend class UiMarkupNode;

 public:
  enum Encoding { XMLFILE_ENCODING_UTF8 = 0, XMLFILE_ENCODING_UNICODE = 1, XMLFILE_ENCODING_ASNI = 2 };
  enum { kMaxFileSize = 4 * 1024 * 1024 };
  // Elements nest at most this deep (the root element is level 1).
  enum { kMaxDepth = 256 };

  explicit UiMarkup(const wchar_t* xml = nullptr);
  // Copying is off because the object holds raw pointers to its text and table; a memberwise copy
  // would leave two objects sharing the same buffers.
  UiMarkup(const UiMarkup&) = delete;
  UiMarkup& operator=(const UiMarkup&) = delete;
  ~UiMarkup();

  bool Load(const wchar_t* xml);
  bool LoadFromMem(const BYTE* data, DWORD size, int encoding = XMLFILE_ENCODING_UTF8);
  bool LoadFromFile(const wchar_t* file, int encoding = XMLFILE_ENCODING_UTF8);
  void Release();
  bool IsValid() const { return m_pElements != nullptr; }
  // Only sets the flag, so call it before loading; text that is already parsed is not revisited.
  void SetPreserveWhitespace(bool preserve = true) { m_bPreserveWhitespace = preserve; }
  // Points into this object's own buffer, so the pointer is good only while the object lives.
  const wchar_t* GetLastErrorMessage() const { return m_szErrorMsg; }
  const wchar_t* GetLastErrorLocation() const { return m_szErrorXML; }
  UiMarkupNode GetRoot();
  // The deepest nesting of the loaded document's elements; 0 when none.
  int GetDepth() const { return m_nDepth; }

 private:
  // Links are integers rather than pointers, so they do not depend on the address of the table.
  struct XmlElement {
    ULONG iStart;
    ULONG iChild;
    ULONG iNext;
    ULONG iParent;
    ULONG iData;
  };

  bool ParseDoc();
  bool Parse(wchar_t*& text, ULONG parent, int depth);
  XmlElement* ReserveElement();
  void SkipWhitespace(wchar_t*& p) const;
  // The const overload is needed because a const pointer cannot bind to a reference to a non-const
  // one.
  void SkipWhitespace(const wchar_t*& p) const;
  void SkipIdentifier(wchar_t*& p) const;
  void SkipIdentifier(const wchar_t*& p) const;
  bool ParseData(wchar_t*& text, wchar_t*& data, wchar_t stop);
  void ParseMetaChar(wchar_t*& text, wchar_t*& dest);
  bool ParseAttributes(wchar_t*& text);
  bool Failed(const wchar_t* error, const wchar_t* location = nullptr);

  wchar_t* m_pstrXML;
  XmlElement* m_pElements;
  ULONG m_nElements;
  ULONG m_nReservedElements;
  wchar_t m_szErrorMsg[100];
  wchar_t m_szErrorXML[50];
  bool m_bPreserveWhitespace;
  int m_nDepth = 0;
};

}  // namespace Tesva
