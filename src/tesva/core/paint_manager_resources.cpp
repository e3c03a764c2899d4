// The resource side of the paint manager: process-wide settings, fonts,
// images, styles, default attribute lists and the draw-info cache.
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"
#include "tesva/render/zip_reader.h"

namespace Tesva {
namespace {

// Deletes every value of map, each held as a T*, and empties it.
template <class T>
void DeleteValues(UiStringPtrMap& map) {
  // Keys whose slot reads as null are skipped. The values are freed by hand because the map is
  // emptied separately, and the values must be of type T or the cast deletes them wrongly.
  for (int i = 0; i < map.GetSize(); ++i) {
    const wchar_t* key = map.GetKeyAt(i);
    if (key) delete static_cast<T*>(map.Find(key, false));
  }
  map.RemoveAll();
}

// The text kept under name: the manager's own before the shared one.
const wchar_t* FindText(const UiStringPtrMap& own, const UiStringPtrMap& shared, const wchar_t* name) {
  // The choice rests on the pointer, not on the text, so an own entry holding an empty string
  // still hides the shared one.
  auto* s = static_cast<UiString*>(own.Find(name));
  if (!s) s = static_cast<UiString*>(shared.Find(name));
  return s ? s->GetData() : nullptr;
}

}  // namespace

HINSTANCE CPaintManagerUI::m_hInstance = nullptr;
UiString CPaintManagerUI::m_pStrResourcePath;
UiString CPaintManagerUI::m_pStrResourceZip;
UiString CPaintManagerUI::m_pStrResourceZipPwd;
int CPaintManagerUI::m_nResType = 1;
BYTE* CPaintManagerUI::m_pResourceZipBuffer = nullptr;
unsigned CPaintManagerUI::m_nResourceZipLength = 0;
bool CPaintManagerUI::m_bCachedResourceZip = true;
UiZipHandle* CPaintManagerUI::m_hResourceZip = nullptr;
bool CPaintManagerUI::m_bUseHSL = false;
short CPaintManagerUI::m_H = 180;
short CPaintManagerUI::m_S = 100;
short CPaintManagerUI::m_L = 100;

// The store is built on the first call and then lives for the rest of the process, so no caller
// depends on the order in which static objects are initialised.
UiSharedResources& CPaintManagerUI::SharedResInfo() {
  static UiSharedResources shared;
  return shared;
}

HINSTANCE CPaintManagerUI::GetInstance() { return m_hInstance; }
HINSTANCE CPaintManagerUI::GetResourceDll() { return m_hInstance; }
void CPaintManagerUI::SetInstance(HINSTANCE hInst) { m_hInstance = hInst; }

UiString CPaintManagerUI::GetInstancePath() {
  if (m_hInstance == nullptr) return UiString();
  // The buffer is zeroed and one character longer than the size passed on, so the text stays
  // terminated even when a long path is cut off.
  wchar_t path[MAX_PATH + 1] = {0};
  ::GetModuleFileNameW(m_hInstance, path, MAX_PATH);
  wchar_t* slash = wcsrchr(path, L'\\');
  if (slash) slash[1] = L'\0';
  return UiString(path);
}

const UiString& CPaintManagerUI::GetResourcePath() { return m_pStrResourcePath; }
const UiString& CPaintManagerUI::GetResourceZip() { return m_pStrResourceZip; }
const UiString& CPaintManagerUI::GetResourceZipPassword() { return m_pStrResourceZipPwd; }
bool CPaintManagerUI::IsCachedResourceZip() { return m_bCachedResourceZip; }
UiZipHandle* CPaintManagerUI::GetResourceZipHandle() { return m_hResourceZip; }
void CPaintManagerUI::SetResourceType(int nType) { m_nResType = nType; }
int CPaintManagerUI::GetResourceType() { return m_nResType; }

// Stores the path with a separator at its end, so "skin" becomes "skin\" while "skin/" is kept as
// it is. An empty path stays empty, because adding a backslash would turn it into the root of the
// drive.
void CPaintManagerUI::SetResourcePath(const wchar_t* pStrPath) {
  m_pStrResourcePath = pStrPath;
  if (m_pStrResourcePath.IsEmpty()) return;
  wchar_t last = m_pStrResourcePath[m_pStrResourcePath.GetLength() - 1];
  if (last != L'\\' && last != L'/') m_pStrResourcePath += L"\\";
}

void CPaintManagerUI::SetResourceZip(const void* pVoid, unsigned int len, const wchar_t* password) {
  // The name set below doubles as a marker: once an archive has been taken from memory, later
  // calls change nothing until ResetResourceSettingsForTesting empties the name.
  if (m_pStrResourceZip == L"membuffer") return;
  if (m_bCachedResourceZip && m_hResourceZip != nullptr) {
    UiZipReader::Close(m_hResourceZip);
    m_hResourceZip = nullptr;
  }
  m_pStrResourceZip = L"membuffer";
  delete[] m_pResourceZipBuffer;
  // The archive is read from a private copy, so the caller may release its own block after the
  // call. The copy must outlive the handle opened on it. A length of zero still allocates one
  // byte.
  m_pResourceZipBuffer = new BYTE[len ? len : 1];
  if (len) memcpy(m_pResourceZipBuffer, pVoid, len);
  m_nResourceZipLength = len;
  m_bCachedResourceZip = true;
  m_pStrResourceZipPwd = password;
  // The narrow copy is a named local so that its characters stay valid during the open call. A
  // null password is passed on as null, which keeps "no password" distinct from an empty one.
  std::string pwd = WideToAnsi(password ? password : L"");
  m_hResourceZip = UiZipReader::OpenFromMemory(m_pResourceZipBuffer, len, password ? pwd.c_str() : nullptr);
}

void CPaintManagerUI::ResetResourceSettingsForTesting() {
  // The handle is closed before the buffer is deleted, since it was opened on that memory.
  // Emptying the archive name further down is what lets SetResourceZip accept a new archive.
  if (m_hResourceZip) UiZipReader::Close(m_hResourceZip);
  m_hResourceZip = nullptr;
  delete[] m_pResourceZipBuffer;
  m_pResourceZipBuffer = nullptr;
  m_nResourceZipLength = 0;
  m_pStrResourceZip.Empty();
  m_pStrResourceZipPwd.Empty();
  m_pStrResourcePath.Empty();
  m_bCachedResourceZip = true;
}

// The three values are written even when the adjustment is switched off; only the return value
// tells whether it applies. All three pointers must be valid.
bool CPaintManagerUI::GetHSL(short* H, short* S, short* L) {
  *H = m_H;
  *S = m_S;
  *L = m_L;
  return m_bUseHSL;
}

UiDpi* CPaintManagerUI::GetDPIObj() {
  // Created on first use, so font code can scale sizes without any earlier setup call.
  if (m_pDPI == nullptr) m_pDPI = new UiDpi();
  return m_pDPI;
}

// Fills in the text metrics on demand. A tmHeight of zero marks a font as not yet measured, so
// each font is normally measured once, and a null info is simply handed back.
UiFontInfo* CPaintManagerUI::MeasureFont(UiFontInfo* info) {
  if (info && info->tm.tmHeight == 0 && info->hFont) {
    // Before a paint DC exists the screen DC is borrowed, and only that borrowed one is released
    // below. The previous font is selected back first, because a font still selected into a DC
    // must not be deleted.
    HDC hdc = m_hDcPaint ? m_hDcPaint : ::GetDC(nullptr);
    HFONT old = static_cast<HFONT>(::SelectObject(hdc, info->hFont));
    ::GetTextMetricsW(hdc, &info->tm);
    ::SelectObject(hdc, old);
    if (!m_hDcPaint) ::ReleaseDC(nullptr, hdc);
  }
  return info;
}

// Generates one colour setter per field. A shared change also reaches this manager's own value,
// but only while that value still equals the shared one; a colour set separately is kept. The
// comparison has to come before the shared field is overwritten, or it would test against the new
// colour.
#define TESVA_SETCOLOR(field, setter)                                 \
  void CPaintManagerUI::setter(DWORD dwColor, bool bShared) {         \
    if (bShared) {                                                    \
      UiSharedResources& s = SharedResInfo();                         \
      if (m_ResInfo.field == s.field) m_ResInfo.field = dwColor;      \
      s.field = dwColor;                                              \
    } else {                                                          \
      m_ResInfo.field = dwColor;                                      \
    }                                                                 \
  }
TESVA_SETCOLOR(dwDefaultDisabledColor, SetDefaultDisabledColor)
TESVA_SETCOLOR(dwDefaultFontColor, SetDefaultFontColor)
TESVA_SETCOLOR(dwDefaultLinkFontColor, SetDefaultLinkFontColor)
TESVA_SETCOLOR(dwDefaultLinkHoverFontColor, SetDefaultLinkHoverFontColor)
TESVA_SETCOLOR(dwDefaultSelectedBkColor, SetDefaultSelectedBkColor)
#undef TESVA_SETCOLOR

UiFontInfo* CPaintManagerUI::GetDefaultFontInfo() {
  // A non-empty face name is the sign that this manager has a default font of its own;
  // SetDefaultFont fills it in together with the handle.
  if (!m_ResInfo.DefaultFontInfo.sFontName.IsEmpty()) return MeasureFont(&m_ResInfo.DefaultFontInfo);
  return MeasureFont(&SharedResInfo().DefaultFontInfo);
}

void CPaintManagerUI::SetDefaultFont(const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic, bool bShared) {
  // Starting from the stock GUI font gives every field a usable value, including the face name
  // when the caller passes none.
  LOGFONTW lf{};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONTW), &lf);
  if (pStrFontName && pStrFontName[0]) {
    wcsncpy(lf.lfFaceName, pStrFontName, LF_FACESIZE - 1);
    // wcsncpy writes no terminator when the name fills the whole count, so the last slot is set
    // explicitly.
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
  }
  lf.lfCharSet = DEFAULT_CHARSET;
  // A negative height asks GDI for character height rather than cell height. If Scale turns 12
  // into 18, lfHeight becomes -18, while iSize below keeps the unscaled 12.
  lf.lfHeight = -GetDPIObj()->Scale(nSize);
  if (bBold) lf.lfWeight += FW_BOLD;
  if (bUnderline) lf.lfUnderline = TRUE;
  if (bItalic) lf.lfItalic = TRUE;
  HFONT hFont = ::CreateFontIndirectW(&lf);
  // Leaving here keeps the previous default font intact, as nothing has been replaced yet.
  if (hFont == nullptr) return;
  UiFontInfo& info = bShared ? SharedResInfo().DefaultFontInfo : m_ResInfo.DefaultFontInfo;
  // The old handle dies here, so code that kept a copy of it must fetch the default font again.
  if (info.hFont) ::DeleteObject(info.hFont);
  info.hFont = hFont;
  info.sFontName = lf.lfFaceName;
  info.iSize = nSize;
  info.bBold = bBold;
  info.bUnderline = bUnderline;
  info.bItalic = bItalic;
  // Clearing the metrics resets the marker MeasureFont looks at; otherwise the new font would keep
  // reporting the old font's measurements.
  ZeroMemory(&info.tm, sizeof(info.tm));
  if (m_hDcPaint) MeasureFont(&info);
}

// Registers a font under the decimal text of its id and returns the handle, which stays owned by
// the map. Adding the same id again to the same map replaces the font and invalidates the earlier
// handle.
HFONT CPaintManagerUI::AddFont(int id, const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic, bool bShared) {
  LOGFONTW lf{};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONTW), &lf);
  if (pStrFontName && pStrFontName[0]) {
    wcsncpy(lf.lfFaceName, pStrFontName, LF_FACESIZE - 1);
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
  }
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = -GetDPIObj()->Scale(nSize);
  if (bBold) lf.lfWeight = FW_BOLD;
  if (bUnderline) lf.lfUnderline = TRUE;
  if (bItalic) lf.lfItalic = TRUE;
  HFONT hFont = ::CreateFontIndirectW(&lf);
  if (hFont == nullptr) return nullptr;
  auto* info = new UiFontInfo;
  info->hFont = hFont;
  info->sFontName = lf.lfFaceName;
  info->iSize = nSize;
  info->bBold = bBold;
  info->bUnderline = bUnderline;
  info->bItalic = bItalic;
  if (m_hDcPaint) MeasureFont(info);
  // Sixteen characters are enough for any int: the longest, -2147483648, takes eleven plus the
  // terminator.
  wchar_t key[16];
  _itow(id, key, 10);
  UiStringPtrMap& map = StoresShared(bShared) ? SharedResInfo().m_CustomFonts : m_ResInfo.m_CustomFonts;
  auto* old = static_cast<UiFontInfo*>(map.Find(key));
  if (old) {
    ::DeleteObject(old->hFont);
    delete old;
    map.Remove(key);
  }
  // When the map refuses the entry nothing else owns the new font, so both the GDI object and its
  // record are released here.
  if (!map.Insert(key, info)) {
    ::DeleteObject(hFont);
    delete info;
    return nullptr;
  }
  return hFont;
}

HFONT CPaintManagerUI::GetFont(int id) {
  // The dereference needs no null check, because GetFontInfo falls back to the address of a
  // default font record when the id is unknown.
  return GetFontInfo(id)->hFont;
}

UiFontInfo* CPaintManagerUI::GetFontInfo(int id) {
  // Negative ids stand for the default font and skip both maps.
  if (id < 0) return GetDefaultFontInfo();
  wchar_t key[16];
  _itow(id, key, 10);
  auto* info = static_cast<UiFontInfo*>(m_ResInfo.m_CustomFonts.Find(key));
  if (!info) info = static_cast<UiFontInfo*>(SharedResInfo().m_CustomFonts.Find(key));
  if (!info) return GetDefaultFontInfo();
  return MeasureFont(info);
}

// Finds a registered font whose five properties all match, searching the manager's own fonts
// first. The size is compared unscaled, as it was given to AddFont. Default fonts are not
// searched, and no match gives null.
HFONT CPaintManagerUI::GetFont(const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  UiStringPtrMap* maps[2] = {&m_ResInfo.m_CustomFonts, &SharedResInfo().m_CustomFonts};
  for (UiStringPtrMap* map : maps) {
    for (int i = 0; i < map->GetSize(); ++i) {
      const wchar_t* key = map->GetKeyAt(i);
      auto* info = key ? static_cast<UiFontInfo*>(map->Find(key, false)) : nullptr;
      if (info && info->sFontName == pStrFontName && info->iSize == nSize && info->bBold == bBold &&
          info->bUnderline == bUnderline && info->bItalic == bItalic) {
        return info->hFont;
      }
    }
  }
  return nullptr;
}

// Looks a record up by its handle with a linear walk through both maps. A handle found in neither
// yields the default font's record, so getting a result does not prove that the handle was
// registered.
UiFontInfo* CPaintManagerUI::GetFontInfo(HFONT hFont) {
  UiStringPtrMap* maps[2] = {&m_ResInfo.m_CustomFonts, &SharedResInfo().m_CustomFonts};
  for (UiStringPtrMap* map : maps) {
    for (int i = 0; i < map->GetSize(); ++i) {
      const wchar_t* key = map->GetKeyAt(i);
      auto* info = key ? static_cast<UiFontInfo*>(map->Find(key, false)) : nullptr;
      if (info && info->hFont == hFont) return MeasureFont(info);
    }
  }
  return GetDefaultFontInfo();
}

void CPaintManagerUI::RemoveAllFonts(bool bShared) {
  UiStringPtrMap& map = bShared ? SharedResInfo().m_CustomFonts : m_ResInfo.m_CustomFonts;
  for (int i = 0; i < map.GetSize(); ++i) {
    const wchar_t* key = map.GetKeyAt(i);
    auto* info = key ? static_cast<UiFontInfo*>(map.Find(key, false)) : nullptr;
    if (info) {
      ::DeleteObject(info->hFont);
      delete info;
    }
  }
  map.RemoveAll();
}

// Looks only at images already loaded and does no loading itself; GetImageEx adds that step.
const UiImageInfo* CPaintManagerUI::GetImage(const wchar_t* bitmap) {
  if (bitmap == nullptr) return nullptr;
  auto* data = static_cast<UiImageInfo*>(m_ResInfo.m_ImageHash.Find(bitmap));
  if (!data) data = static_cast<UiImageInfo*>(SharedResInfo().m_ImageHash.Find(bitmap));
  return data;
}

const UiImageInfo* CPaintManagerUI::GetImageEx(const wchar_t* bitmap, const wchar_t* type, DWORD mask, bool bUseHSL,
                                               bool bGdiplus, HINSTANCE instance) {
  // The name alone is the key. On a hit the cached image comes back as it was first loaded, and
  // the type, mask and other arguments have no effect.
  const UiImageInfo* data = GetImage(bitmap);
  if (!data) data = AddImage(bitmap, type, mask, bUseHSL, bGdiplus, false, instance);
  return data;
}

const UiImageInfo* CPaintManagerUI::AddImage(const wchar_t* bitmap, const wchar_t* type, DWORD mask, bool bUseHSL,
                                             bool bGdiplus, bool bShared, HINSTANCE instance) {
  if (bitmap == nullptr || bitmap[0] == L'\0') return nullptr;
  UiImageInfo* data = nullptr;
  if (type != nullptr && type[0] != L'\0') {
    // With a resource type given, the name has to be a numeric id: "101" loads resource 101, while
    // "logo" is turned down.
    if (!iswdigit(bitmap[0])) return nullptr;
    UINT id = static_cast<UINT>(_wtoi(bitmap));
    data = bGdiplus ? UiRenderEngine::GdiplusLoadImage(MAKEINTRESOURCEW(id), type, mask, instance)
                    : UiRenderEngine::LoadImage(id, type, mask, instance);
  } else {
    data = bGdiplus ? UiRenderEngine::GdiplusLoadImage(bitmap, nullptr, mask, instance)
                    : UiRenderEngine::LoadImage(bitmap, nullptr, mask, instance);
    if (data == nullptr) {
      UiString name(bitmap);
      int at = name.ReverseFind(L'@');
      int dot = name.ReverseFind(L'.');
      if (at >= 0 && dot > at) {
        UiString plain = name.Left(at) + name.Mid(dot);
        data = bGdiplus ? UiRenderEngine::GdiplusLoadImage(plain, nullptr, mask, instance)
                        : UiRenderEngine::LoadImage(plain.GetData(), nullptr, mask, instance);
      }
    }
  }
  if (data == nullptr) return nullptr;
  data->bUseHSL = bUseHSL;
  if (type) data->sResType = type;
  data->dwMask = mask;
  if (bUseHSL && data->pBits) {
    // Four bytes per pixel, so 100 by 50 pixels need 20000 bytes. The cast makes the whole product
    // be computed as size_t. The copy is taken before AdjustImage runs, so it holds the bits as
    // loaded.
    size_t bytes = static_cast<size_t>(data->nX) * data->nY * 4;
    data->pSrcBits = new BYTE[bytes];
    memcpy(data->pSrcBits, data->pBits, bytes);
  }
  if (m_bUseHSL) UiRenderEngine::AdjustImage(true, data, m_H, m_S, m_L);
  UiStringPtrMap& map = StoresShared(bShared) ? SharedResInfo().m_ImageHash : m_ResInfo.m_ImageHash;
  // Loading a name again frees the earlier image, so pointers to it obtained from GetImage must
  // not be kept across this call.
  auto* old = static_cast<UiImageInfo*>(map.Find(bitmap));
  if (old) {
    UiRenderEngine::FreeImage(old);
    map.Remove(bitmap);
  }
  if (!map.Insert(bitmap, data)) {
    UiRenderEngine::FreeImage(data);
    return nullptr;
  }
  return data;
}

void CPaintManagerUI::RemoveAllImages(bool bShared) {
  UiStringPtrMap& map = bShared ? SharedResInfo().m_ImageHash : m_ResInfo.m_ImageHash;
  for (int i = 0; i < map.GetSize(); ++i) {
    const wchar_t* key = map.GetKeyAt(i);
    // Images go back through the render engine's FreeImage rather than a plain delete, which is
    // why DeleteValues is not used here.
    if (key) UiRenderEngine::FreeImage(static_cast<UiImageInfo*>(map.Find(key, false)));
  }
  map.RemoveAll();
}

// Returns the parsed form of an image string, parsing it on first request and then serving it from
// this manager's cache. The cache owns the record, so the pointer holds until RemoveDrawInfo or
// RemoveAllDrawInfos drops it. Two null or empty strings give null.
const ImageDrawInfo* CPaintManagerUI::GetDrawInfo(const wchar_t* pStrImage, const wchar_t* pStrModify) {
  UiString key = UiString(pStrImage ? pStrImage : L"") + (pStrModify ? pStrModify : L"");
  auto* info = static_cast<ImageDrawInfo*>(m_ResInfo.m_DrawInfoHash.Find(key));
  if (info) return info;
  if (key.IsEmpty()) return nullptr;
  info = new ImageDrawInfo;
  info->Parse(pStrImage, pStrModify, this);
  m_ResInfo.m_DrawInfoHash.Insert(key, info);
  return info;
}

void CPaintManagerUI::RemoveDrawInfo(const wchar_t* pStrImage, const wchar_t* pStrModify) {
  // The key must be joined exactly as in GetDrawInfo, or the cached record would not be found.
  UiString key = UiString(pStrImage ? pStrImage : L"") + (pStrModify ? pStrModify : L"");
  auto* info = static_cast<ImageDrawInfo*>(m_ResInfo.m_DrawInfoHash.Find(key));
  if (info) {
    delete info;
    m_ResInfo.m_DrawInfoHash.Remove(key);
  }
}

void CPaintManagerUI::RemoveAllDrawInfos() {
  DeleteValues<ImageDrawInfo>(m_ResInfo.m_DrawInfoHash);
}

void CPaintManagerUI::AddDefaultAttributeList(const wchar_t* pStrControlName, const wchar_t* pStrControlAttrList, bool bShared) {
  UiStringPtrMap& map = StoresShared(bShared) ? SharedResInfo().m_AttrHash : m_ResInfo.m_AttrHash;
  auto* copy = new UiString(pStrControlAttrList);
  // Set hands back the value it displaced, so a later list for the same control replaces the
  // earlier one. Deleting null is harmless when there was none.
  auto* old = static_cast<UiString*>(map.Set(pStrControlName, copy));
  delete old;
}

const wchar_t* CPaintManagerUI::GetDefaultAttributeList(const wchar_t* pStrControlName) const {
  // The result points into the stored string and becomes invalid once that entry is replaced or
  // removed.
  return FindText(m_ResInfo.m_AttrHash, SharedResInfo().m_AttrHash, pStrControlName);
}

void CPaintManagerUI::RemoveAllDefaultAttributeList(bool bShared) {
  DeleteValues<UiString>(bShared ? SharedResInfo().m_AttrHash : m_ResInfo.m_AttrHash);
}

void CPaintManagerUI::AddStyle(const wchar_t* pName, const wchar_t* pStyle, bool bShared) {
  UiStringPtrMap& map = StoresShared(bShared) ? SharedResInfo().m_StyleHash : m_ResInfo.m_StyleHash;
  auto* copy = new UiString(pStyle);
  // Unlike AddDefaultAttributeList, this does not replace anything: if the map refuses the entry,
  // the new copy is dropped and what was stored stays.
  if (!map.Insert(pName, copy)) delete copy;
}

const wchar_t* CPaintManagerUI::GetStyle(const wchar_t* pName) const {
  return FindText(m_ResInfo.m_StyleHash, SharedResInfo().m_StyleHash, pName);
}

void CPaintManagerUI::RemoveAllStyles(bool bShared) {
  DeleteValues<UiString>(bShared ? SharedResInfo().m_StyleHash : m_ResInfo.m_StyleHash);
}

bool CPaintManagerUI::AddFontFile(const wchar_t* pstrFile) {
  if (pstrFile == nullptr || pstrFile[0] == 0) return false;
  std::vector<BYTE> bytes;
  const bool ok = UiRenderEngine::ReadResourceFile(pstrFile, &bytes);
  if (!ok) return false;
  DWORD count = 0;
  // Windows makes its own copy of the font data, so the local vector may go away on return. Fonts
  // added this way are visible to this process only.
  HANDLE font = ::AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &count);
  if (font == nullptr) return false;
  // The handle is kept because it is what RemoveFontMemResourceEx needs to unload the font.
  m_aFonts.Add(font);
  return true;
}

}  // namespace Tesva
