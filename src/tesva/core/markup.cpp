/*
 * Parses a small XML dialect in place and gives access to its elements through light node handles.
 * The loaders bring text, a memory block, a file or a zip entry into one wide-character buffer;
 * ParseDoc then runs over it and writes terminators into it, so that names and values become
 * strings where they stand. The element table holds offsets into the buffer and links parent,
 * child and sibling by index, with 0 for "none". Attributes are not in the table: a node finds
 * them by scanning its prepared tag on first use. Loading again or destroying the markup makes
 * existing nodes unusable.
 */
#include "tesva/core/markup.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "tesva/core/paint_manager.h"
#include "tesva/render/zip_reader.h"
#include "platform/encoding.h"

namespace Tesva {

UiMarkupNode::UiMarkupNode() : m_iPos(0), m_nAttributes(0), m_aAttributes{}, m_pOwner(nullptr) {}
// Holds a plain pointer and an index into the owner's table. Nothing is checked, so pos must be an
// index that the table holds.
UiMarkupNode::UiMarkupNode(UiMarkup* owner, int pos) : m_iPos(pos), m_nAttributes(0), m_aAttributes{}, m_pOwner(owner) {}

UiMarkupNode UiMarkupNode::GetSibling() {
  if (!m_pOwner) return UiMarkupNode();
  ULONG pos = m_pOwner->m_pElements[m_iPos].iNext;
  if (pos == 0) return UiMarkupNode();
  return UiMarkupNode(m_pOwner, pos);
}

// Tells of siblings that follow; the last child of several answers false.
bool UiMarkupNode::HasSiblings() const {
  if (!m_pOwner) return false;
  return m_pOwner->m_pElements[m_iPos].iNext > 0;
}

UiMarkupNode UiMarkupNode::GetChild() {
  if (!m_pOwner) return UiMarkupNode();
  ULONG pos = m_pOwner->m_pElements[m_iPos].iChild;
  if (pos == 0) return UiMarkupNode();
  return UiMarkupNode(m_pOwner, pos);
}

// Goes through the children in document order and returns the first match. Case counts here, while
// attribute names are compared without it.
UiMarkupNode UiMarkupNode::GetChild(const wchar_t* name) {
  if (!m_pOwner) return UiMarkupNode();
  ULONG pos = m_pOwner->m_pElements[m_iPos].iChild;
  while (pos != 0) {
    if (wcscmp(m_pOwner->m_pstrXML + m_pOwner->m_pElements[pos].iStart, name) == 0) return UiMarkupNode(m_pOwner, pos);
    pos = m_pOwner->m_pElements[pos].iNext;
  }
  return UiMarkupNode();
}

// The root has parent index 0, so asking for its parent gives an invalid node.
UiMarkupNode UiMarkupNode::GetParent() {
  if (!m_pOwner) return UiMarkupNode();
  ULONG pos = m_pOwner->m_pElements[m_iPos].iParent;
  if (pos == 0) return UiMarkupNode();
  return UiMarkupNode(m_pOwner, pos);
}

bool UiMarkupNode::HasChildren() const {
  if (!m_pOwner) return false;
  return m_pOwner->m_pElements[m_iPos].iChild != 0;
}

const wchar_t* UiMarkupNode::GetName() const {
  if (!m_pOwner) return nullptr;
  return m_pOwner->m_pstrXML + m_pOwner->m_pElements[m_iPos].iStart;
}

// Gives the text between the start tag and the first child or the end tag. For a self-closing
// element the offset points at a terminator, so the value is empty and not null.
const wchar_t* UiMarkupNode::GetValue() const {
  if (!m_pOwner) return nullptr;
  return m_pOwner->m_pstrXML + m_pOwner->m_pElements[m_iPos].iData;
}

// The attributes are mapped on first use. A count of 0 also means "not mapped yet", so an element
// without attributes is scanned again at each call. An index out of range gives an empty string;
// null comes from an invalid node.
const wchar_t* UiMarkupNode::GetAttributeName(int index) {
  if (!m_pOwner) return nullptr;
  if (m_nAttributes == 0) MapAttributes();
  if (index < 0 || index >= m_nAttributes) return L"";
  return m_pOwner->m_pstrXML + m_aAttributes[index].iName;
}

const wchar_t* UiMarkupNode::GetAttributeValue(int index) {
  if (!m_pOwner) return nullptr;
  if (m_nAttributes == 0) MapAttributes();
  if (index < 0 || index >= m_nAttributes) return L"";
  return m_pOwner->m_pstrXML + m_aAttributes[index].iValue;
}

// A missing attribute gives the same empty string as an empty one; HasAttribute tells them apart.
const wchar_t* UiMarkupNode::GetAttributeValue(const wchar_t* name) {
  if (!m_pOwner) return nullptr;
  if (m_nAttributes == 0) MapAttributes();
  for (int i = 0; i < m_nAttributes; ++i) {
    if (_wcsicmp(m_pOwner->m_pstrXML + m_aAttributes[i].iName, name) == 0) {
      return m_pOwner->m_pstrXML + m_aAttributes[i].iValue;
    }
  }
  return L"";
}

// No terminator is written when the value has max or more characters, so a caller passes one less
// than the size of a zeroed buffer. On false the buffer is left untouched.
bool UiMarkupNode::GetAttributeValue(int index, wchar_t* value, SIZE_T max) {
  if (!m_pOwner) return false;
  if (m_nAttributes == 0) MapAttributes();
  if (index < 0 || index >= m_nAttributes) return false;
  wcsncpy(value, m_pOwner->m_pstrXML + m_aAttributes[index].iValue, max);
  return true;
}

bool UiMarkupNode::GetAttributeValue(const wchar_t* name, wchar_t* value, SIZE_T max) {
  if (!m_pOwner) return false;
  if (m_nAttributes == 0) MapAttributes();
  for (int i = 0; i < m_nAttributes; ++i) {
    if (_wcsicmp(m_pOwner->m_pstrXML + m_aAttributes[i].iName, name) == 0) {
      wcsncpy(value, m_pOwner->m_pstrXML + m_aAttributes[i].iValue, max);
      return true;
    }
  }
  return false;
}

int UiMarkupNode::GetAttributeCount() {
  if (!m_pOwner) return 0;
  if (m_nAttributes == 0) MapAttributes();
  return m_nAttributes;
}

bool UiMarkupNode::HasAttributes() {
  if (!m_pOwner) return false;
  if (m_nAttributes == 0) MapAttributes();
  return m_nAttributes > 0;
}

bool UiMarkupNode::HasAttribute(const wchar_t* name) {
  if (!m_pOwner) return false;
  if (m_nAttributes == 0) MapAttributes();
  for (int i = 0; i < m_nAttributes; ++i) {
    if (_wcsicmp(m_pOwner->m_pstrXML + m_aAttributes[i].iName, name) == 0) return true;
  }
  return false;
}

// Relies on the form in which Parse leaves a tag. From <A x="1" y="2"> the buffer holds A, x, then
// a quote and 1, y, then a quote and 2, each name and value ended by a terminator. The scan hops
// from one terminator to the next and notes the offsets. Attributes beyond kMaxAttributes are
// ignored.
void UiMarkupNode::MapAttributes() {
  m_nAttributes = 0;
  const wchar_t* xml = m_pOwner->m_pstrXML;
  const wchar_t* p = xml + m_pOwner->m_pElements[m_iPos].iStart;
  const wchar_t* end = xml + m_pOwner->m_pElements[m_iPos].iData;
  // Past the terminator of the text at p, or null when it does not end
  // before the element's data does.
  const auto next = [end](const wchar_t* at) -> const wchar_t* {
    const wchar_t* stop = at + wcsnlen(at, static_cast<size_t>(end - at));
    return stop < end ? stop + 1 : nullptr;
  };
  p = next(p);
  while (p != nullptr && p < end && m_nAttributes < kMaxAttributes) {
    m_pOwner->SkipWhitespace(p);
    // The tag's ">" (or "/>") ends the attributes; the data follows it.
    if (p >= end || *p == L'>' || *p == L'/') return;
    const wchar_t* name = p;
    p = next(p);
    if (p == nullptr) return;
    m_pOwner->SkipWhitespace(p);
    // The opening quote is still in the buffer and marks the start of the value; a name without
    // one ends the scan.
    if (p >= end || *p != L'"') return;
    ++p;
    m_aAttributes[m_nAttributes].iName = static_cast<ULONG>(name - xml);
    m_aAttributes[m_nAttributes++].iValue = static_cast<ULONG>(p - xml);
    p = next(p);
  }
}

UiMarkup::UiMarkup(const wchar_t* xml)
    : m_pstrXML(nullptr), m_pElements(nullptr), m_nElements(0), m_nReservedElements(0), m_szErrorMsg{}, m_szErrorXML{},
      m_bPreserveWhitespace(true) {
  if (xml) Load(xml);
}

UiMarkup::~UiMarkup() { Release(); }

// Leaves the error texts alone, so they can still be read after a failed load has released
// everything else.
void UiMarkup::Release() {
  free(m_pstrXML);
  free(m_pElements);
  m_pstrXML = nullptr;
  m_pElements = nullptr;
  m_nElements = 0;
  m_nReservedElements = 0;
  m_nDepth = 0;
}

// Parsing writes into the text, hence the copy. After a failure the markup is empty and GetRoot
// gives an invalid node.
bool UiMarkup::Load(const wchar_t* xml) {
  Release();
  if (xml == nullptr) return false;
  size_t len = wcslen(xml);
  m_pstrXML = static_cast<wchar_t*>(malloc((len + 1) * sizeof(wchar_t)));
  if (!m_pstrXML) return false;
  wmemcpy(m_pstrXML, xml, len + 1);
  bool ok = ParseDoc();
  if (!ok) Release();
  return ok;
}

bool UiMarkup::LoadFromMem(const BYTE* data, DWORD size, int encoding) {
  Release();
  if (data == nullptr) return false;
  if (encoding == XMLFILE_ENCODING_UTF8 || encoding == XMLFILE_ENCODING_ASNI) {
    UINT cp = encoding == XMLFILE_ENCODING_UTF8 ? CP_UTF8 : CP_ACP;
    // The three bytes of the UTF-8 mark are dropped, or they would become a character in front of
    // the first "<" and parsing would fail.
    if (encoding == XMLFILE_ENCODING_UTF8 && size > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
      data += 3;
      size -= 3;
    }
    // The first call measures and the second converts. With an explicit length no terminator is
    // produced, so one is added by hand.
    int wide = size ? MultiByteToWideChar(cp, 0, reinterpret_cast<LPCSTR>(data), static_cast<int>(size), nullptr, 0) : 0;
    m_pstrXML = static_cast<wchar_t*>(malloc((wide + 1) * sizeof(wchar_t)));
    if (!m_pstrXML) return false;
    if (wide) MultiByteToWideChar(cp, 0, reinterpret_cast<LPCSTR>(data), static_cast<int>(size), m_pstrXML, wide);
    m_pstrXML[wide] = L'\0';
  } else {
    // UTF-16 must carry its byte-order mark; without one there is nothing to parse.
    if (size < 2) return false;
    bool little = data[0] == 0xFF && data[1] == 0xFE;
    bool big = data[0] == 0xFE && data[1] == 0xFF;
    if (!little && !big) return false;
    // One unit is taken off for the byte-order mark, and an odd last byte is dropped: 7 bytes give
    // 7 / 2 - 1 = 2 units.
    DWORD units = size / 2 - 1;
    m_pstrXML = static_cast<wchar_t*>(malloc((units + 1) * sizeof(wchar_t)));
    if (!m_pstrXML) return false;
    for (DWORD i = 0; i < units; ++i) {
      BYTE a = data[2 + i * 2], b = data[3 + i * 2];
      // Joins the bytes by hand, whatever the order of the machine: 3C 00 in little-endian text
      // and 00 3C in big-endian text both give "<".
      m_pstrXML[i] = little ? static_cast<wchar_t>(a | (b << 8)) : static_cast<wchar_t>(b | (a << 8));
    }
    m_pstrXML[units] = L'\0';
  }
  bool ok = ParseDoc();
  if (!ok) Release();
  return ok;
}

// Reads from the resource folder, or from the zip if one is set. Either way the bytes end up in
// LoadFromMem, which makes its own copy, so the local buffer can go.
bool UiMarkup::LoadFromFile(const wchar_t* file, int encoding) {
  Release();
  if (file == nullptr) return Failed(L"Error opening file");
  UiString zipName = CPaintManagerUI::GetResourceZip();
  if (zipName.IsEmpty()) {
    UiString path = CPaintManagerUI::GetResourcePath() + file;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Failed(L"Error opening file");
    DWORD size = GetFileSize(h, nullptr);
    if (size == 0) {
      CloseHandle(h);
      return Failed(L"File is empty");
    }
    // GetFileSize reports failure as 0xFFFFFFFF, which a limit below that value catches here too.
    if (size > kMaxFileSize) {
      CloseHandle(h);
      return Failed(L"File too large");
    }
    std::vector<BYTE> bytes(size);
    DWORD read = 0;
    BOOL ok = ReadFile(h, bytes.data(), size, &read, nullptr);
    CloseHandle(h);
    if (!ok || read != size) return Failed(L"Could not read file");
    return LoadFromMem(bytes.data(), size, encoding);
  }

  UiZipHandle* zip = nullptr;
  // Records whether this call opened the zip. A cached handle belongs to the paint manager and
  // must stay open, so each exit below closes the zip only if this is set.
  bool opened = false;
  if (CPaintManagerUI::IsCachedResourceZip()) {
    zip = CPaintManagerUI::GetResourceZipHandle();
  } else {
    UiString zipPath = CPaintManagerUI::GetResourcePath() + zipName;
    std::string pwd = WideToAnsi(CPaintManagerUI::GetResourceZipPassword().GetData());
    zip = UiZipReader::OpenFromFile(zipPath, pwd.c_str());
    opened = zip != nullptr;
  }
  if (zip == nullptr) return Failed(L"Error opening zip file");
  UiString entryName = file;
  // Zip entries use forward slashes, while skin paths may be written with backslashes.
  entryName.Replace(L"\\", L"/");
  int index = -1;
  UiZipEntry ze{};
  if (UiZipReader::FindItem(zip, entryName, true, &index, &ze) != 0 || index < 0) {
    if (opened) UiZipReader::Close(zip);
    return Failed(L"Could not find ziped file");
  }
  DWORD size = static_cast<DWORD>(ze.unc_size);
  if (size == 0) {
    if (opened) UiZipReader::Close(zip);
    return Failed(L"File is empty");
  }
  if (size > kMaxFileSize) {
    if (opened) UiZipReader::Close(zip);
    return Failed(L"File too large");
  }
  std::vector<BYTE> bytes(size);
  DWORD rc = UiZipReader::UnzipToMemory(zip, index, bytes.data(), size);
  if (opened) UiZipReader::Close(zip);
  if (rc != 0 && rc != 0x600) return Failed(L"Could not unzip file");
  return LoadFromMem(bytes.data(), size, encoding);
}

// Index 0 is a placeholder, so fewer than 2 elements means there is no root. Text that is empty or
// all blanks parses without error and ends up here.
UiMarkupNode UiMarkup::GetRoot() {
  if (m_nElements < 2) return UiMarkupNode();
  return UiMarkupNode(this, 1);
}

bool UiMarkup::ParseDoc() {
  m_szErrorMsg[0] = L'\0';
  m_szErrorXML[0] = L'\0';
  free(m_pElements);
  m_pElements = nullptr;
  m_nElements = 0;
  m_nReservedElements = 0;
  ReserveElement();  // index 0 stands for "none"
  if (m_pElements == nullptr) return false;
  m_nDepth = 0;
  wchar_t* p = m_pstrXML;
  return Parse(p, 0, 1);
}

// The table grows from 0 to 500, then 1250, then 2375 entries. realloc may move it, so a pointer
// returned earlier must not be used after another call. The new entry is not cleared; Parse fills
// it in. If growing fails, the old table stays valid for Release to free.
UiMarkup::XmlElement* UiMarkup::ReserveElement() {
  if (m_nElements == 0) m_nReservedElements = 0;
  if (m_nElements >= m_nReservedElements) {
    ULONG capacity = m_nReservedElements + m_nReservedElements / 2 + 500;
    XmlElement* grown = static_cast<XmlElement*>(realloc(m_pElements, capacity * sizeof(XmlElement)));
    if (grown == nullptr) return nullptr;
    m_pElements = grown;
    m_nReservedElements = capacity;
  }
  return &m_pElements[m_nElements++];
}

void UiMarkup::SkipWhitespace(wchar_t*& p) const {
  while (*p > L'\0' && *p <= L' ') p = CharNextW(p);
}
void UiMarkup::SkipWhitespace(const wchar_t*& p) const {
  while (*p > L'\0' && *p <= L' ') p = CharNextW(p);
}
// Letters, digits, "_" and ":" make up a name; a hyphen or a dot ends it.
void UiMarkup::SkipIdentifier(wchar_t*& p) const {
  while (*p != L'\0' && (*p == L'_' || *p == L':' || iswalnum(*p))) p = CharNextW(p);
}
void UiMarkup::SkipIdentifier(const wchar_t*& p) const {
  while (*p != L'\0' && (*p == L'_' || *p == L':' || iswalnum(*p))) p = CharNextW(p);
}

// depth: the nesting level of the elements of this level (1 at the top).
bool UiMarkup::Parse(wchar_t*& text, ULONG parent, int depth) {
  // One call handles the siblings of one level, and prev links each to the one before. On success
  // the text stands at the parent's end tag, which the caller checks, or at the end of the markup.
  ULONG prev = 0;
  for (;;) {
    SkipWhitespace(text);
    if (*text == L'\0') {
      // The end of the text is accepted at the top and directly inside the root, so the root may
      // lack its end tag; deeper elements may not.
      if (parent <= 1) return true;
      return Failed(L"Expected start tag", text);
    }
    if (*text != L'<') return Failed(L"Expected start tag", text);
    if (text[1] == L'/') return true;
    *text++ = L'\0';
    SkipWhitespace(text);
    // Comments and declarations leave no element behind. One that is not closed runs to the end of
    // the text, where the test at the top of the loop decides.
    if (*text == L'!') {
      while (*text != L'\0' && !(text[0] == L'-' && text[1] == L'>')) text = CharNextW(text);
      if (*text != L'\0') text += 2;
      SkipWhitespace(text);
      continue;
    }
    if (*text == L'?') {
      while (*text != L'\0' && !(text[0] == L'?' && text[1] == L'>')) text = CharNextW(text);
      if (*text != L'\0') text += 2;
      SkipWhitespace(text);
      continue;
    }
    SkipWhitespace(text);
    // Each level is a level of this recursion and of the dialog builder's.
    if (depth > kMaxDepth) return Failed(L"Elements nested too deeply", text);
    // Records the deepest level reached, which the dialog builder adds to the levels above an
    // included file.
    if (depth > m_nDepth) m_nDepth = depth;
    XmlElement* el = ReserveElement();
    if (el == nullptr) return Failed(L"Expected start tag", text);
    // From here on the element is reached by index, because parsing its children can move the
    // table.
    ULONG pos = m_nElements - 1;
    el->iStart = static_cast<ULONG>(text - m_pstrXML);
    el->iParent = parent;
    el->iNext = el->iChild = 0;
    el->iData = 0;
    // The first element of a level becomes the parent's child and later ones hang on their
    // predecessor. At the top level, parent is 0 and no child link is written.
    if (prev != 0) m_pElements[prev].iNext = pos;
    else if (parent > 0) m_pElements[parent].iChild = pos;
    prev = pos;

    const wchar_t* name = text;
    SkipIdentifier(text);
    // The terminator of the name is written late: in <A> this position holds the ">" that the
    // checks below still have to see.
    wchar_t* nameEnd = text;
    if (*text == L'\0') return Failed(L"Error parsing element name", text);
    if (!ParseAttributes(text)) return false;
    SkipWhitespace(text);
    if (text[0] == L'/' && text[1] == L'>') {
      // The data offset points at the "/", which the next line turns into a terminator, so the
      // value reads as empty.
      m_pElements[pos].iData = static_cast<ULONG>(text - m_pstrXML);
      *text = L'\0';
      text += 2;
    } else {
      if (*text != L'>') return Failed(L"Expected start-tag closing", text);
      m_pElements[pos].iData = static_cast<ULONG>(++text - m_pstrXML);
      wchar_t* dest = text;
      if (!ParseData(text, dest, L'<')) return false;
      if (*text == L'\0' && parent <= 1) {
        *nameEnd = L'\0';
        return true;
      }
      if (*text != L'<') return Failed(L"Expected end-tag start", text);
      // Text must come before the first child: in <a>hi<b/>there</a> the nested call meets "there"
      // where it expects a tag and fails.
      if (text[0] == L'<' && text[1] != L'/') {
        if (!Parse(text, pos, depth + 1)) return false;
      }
      if (text[0] == L'<' && text[1] == L'/') {
        *dest = L'\0';
        *text = L'\0';
        text += 2;
        SkipWhitespace(text);
        size_t len = static_cast<size_t>(nameEnd - name);
        // Compares just the length of the start name, with case. For "Tab", an end tag "Table"
        // passes here but fails at the test for ">" below.
        if (wcsncmp(text, name, len) != 0) return Failed(L"Unmatched closing tag", text);
        text += len;
        SkipWhitespace(text);
        if (*text != L'>') return Failed(L"Unmatched closing tag", text);
        ++text;
      }
    }
    *nameEnd = L'\0';
    SkipWhitespace(text);
  }
}

bool UiMarkup::ParseAttributes(wchar_t*& text) {
  // Without attributes nothing is written, as the caller still needs the ">" or "/>". Otherwise
  // the character after the element name is overwritten with its terminator.
  if (*text == L'>') return true;
  if (text[0] == L'/' && text[1] == L'>') return true;
  *text++ = L'\0';
  SkipWhitespace(text);
  while (*text != L'\0' && *text != L'>' && *text != L'/') {
    SkipIdentifier(text);
    // The "=" is blanked before the terminator goes in here. In x="1" both are the same character
    // and the terminator must win; in x ="1" the "=" becomes a space that MapAttributes skips.
    wchar_t* identEnd = text;
    SkipWhitespace(text);
    if (*text != L'=') return Failed(L"Error while parsing attributes", text);
    *text++ = L' ';
    *identEnd = L'\0';
    SkipWhitespace(text);
    if (*text != L'"') return Failed(L"Expected attribute value", text);
    ++text;
    wchar_t* dest = text;
    if (!ParseData(text, dest, L'"')) return false;
    if (*text == L'\0') return Failed(L"Error while parsing attribute string", text);
    *dest = L'\0';
    // If entities shortened the value, the terminator sits before the closing quote, which is
    // blanked so that MapAttributes does not take it for the next name.
    if (text != dest) *text = L' ';
    ++text;
    SkipWhitespace(text);
  }
  return true;
}

// Decodes in place: "a&lt;b" becomes "a<b" followed by three blanks. An entity is longer than its
// character, so dest never overtakes text. The result is always true; a missing stop character
// shows in text standing at the terminator, which the callers check.
bool UiMarkup::ParseData(wchar_t*& text, wchar_t*& dest, wchar_t stop) {
  while (*text != L'\0' && *text != stop) {
    if (*text == L'&') {
      ParseMetaChar(++text, dest);
      continue;
    }
    *dest++ = *text++;
  }
  // Decoded entities shortened the text: blank the gap up to the reader.
  wchar_t* fill = dest;
  while (fill < text) *fill++ = L' ';
  return true;
}

// Starts just behind the "&". Anything but the five named entities keeps its "&" and is then
// copied as ordinary text, so "&#65;" stays as written.
void UiMarkup::ParseMetaChar(wchar_t*& text, wchar_t*& dest) {
  if (wcsncmp(text, L"amp;", 4) == 0) {
    *dest++ = L'&';
    text += 4;
  } else if (wcsncmp(text, L"apos;", 5) == 0) {
    *dest++ = L'\'';
    text += 5;
  } else if (wcsncmp(text, L"lt;", 3) == 0) {
    *dest++ = L'<';
    text += 3;
  } else if (wcsncmp(text, L"gt;", 3) == 0) {
    *dest++ = L'>';
    text += 3;
  } else if (wcsncmp(text, L"quot;", 5) == 0) {
    *dest++ = L'"';
    text += 5;
  } else {
    *dest++ = L'&';
  }
}

// Returns false so that callers can fail in one statement. The texts are copied, cut to 99 and 49
// characters, because location points into a buffer that the loader frees after the failure.
bool UiMarkup::Failed(const wchar_t* error, const wchar_t* location) {
  wcsncpy(m_szErrorMsg, error, 99);
  m_szErrorMsg[99] = L'\0';
  if (location) {
    wcsncpy(m_szErrorXML, location, 49);
    m_szErrorXML[49] = L'\0';
  } else {
    m_szErrorXML[0] = L'\0';
  }
  return false;
}

}  // namespace Tesva
