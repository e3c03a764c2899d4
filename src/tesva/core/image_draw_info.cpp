/*
 * Turns an image string into the fields of ImageDrawInfo. The string is either a plain file name
 * or a list such as file='a.png' dest='0,0,8,8', and a second string of the same form can modify
 * the first. Parse stores both, lets ScanItems go over them in turn and finally adds the display
 * scale to the image name. Parse resets no other fields, so an object that is used again needs
 * Clear first, or settings from the previous string remain.
 */
#include <cstdlib>
#include <cwchar>

#include "tesva/core/paint_manager.h"

namespace Tesva {
namespace {

// Integers each followed by exactly one separator; missing ones read as 0.
void ReadInts(const wchar_t* value, long* out, int count) {
  // "5,,7" with a count of 4 gives 5, 0, 7, 0: at the second comma wcstol converts nothing and
  // stays put, and the step of one character moves past it.
  const wchar_t* p = value;
  for (int i = 0; i < count; ++i) out[i] = 0;
  for (int i = 0; i < count && *p; ++i) {
    wchar_t* end = nullptr;
    out[i] = wcstol(p, &end, 10);
    // Stops at the terminator, as a step beyond it would read outside the string.
    if (end == nullptr || *end == L'\0') break;
    p = end + 1;
  }
}

// Reads items of the form key='value' until the text ends or breaks the form; items read up to
// then keep their effect. Unknown keys and empty values change nothing.
void ScanItems(ImageDrawInfo* info, const wchar_t* text, CPaintManagerUI* manager) {
  if (text == nullptr) return;
  UiDpi* dpi = manager ? manager->GetDPIObj() : nullptr;
  const wchar_t* p = text;
  while (*p != L'\0') {
    while (*p > L'\0' && *p <= L' ') p = CharNextW(p);
    UiString key;
    while (*p != L'\0' && *p != L'=' && *p > L' ') {
      const wchar_t* next = CharNextW(p);
      key.Append(UiString(p, static_cast<int>(next - p)).GetData());
      p = next;
    }
    while (*p > L'\0' && *p <= L' ') p = CharNextW(p);
    // A plain name ends the scan here: "a.png" is read as a key with no "=" after it, so the name
    // that Parse stored beforehand stands.
    if (*p++ != L'=') return;
    while (*p > L'\0' && *p <= L' ') p = CharNextW(p);
    if (*p++ != L'\'') return;
    const wchar_t* start = p;
    while (*p != L'\0' && *p != L'\'') p = CharNextW(p);
    if (*p != L'\'') return;
    UiString value(start, static_cast<int>(p - start));
    ++p;
    if (!value.IsEmpty()) {
      long v[4];
      if (key == L"file" || key == L"res") {
        info->sImageName = value;
      } else if (key == L"restype") {
        info->sResType = value;
      } else if (key == L"dest" || key == L"source" || key == L"corner" || key == L"padding") {
        ReadInts(value, v, 4);
        UiRect rc(v[0], v[1], v[2], v[3]);
        // Rectangles are scaled for the manager's DPI and stay as written without a manager. The
        // "size" item below is never scaled.
        if (dpi) dpi->ScaleRect(&rc);
        if (key == L"dest") info->rcDest = rc;
        else if (key == L"source") info->rcSource = rc;
        else if (key == L"corner") info->rcCorner = rc;
        else info->rcPadding = rc;
      } else if (key == L"mask") {
        info->dwMask = ParseColor(value);
      } else if (key == L"fade") {
        info->uFade = static_cast<BYTE>(_wtoi(value));
      } else if (key == L"rotate") {
        info->uRotate = _wtoi(value);
        // Rotation turns this on, but a gdiplus='false' later in the text turns it off again.
        info->bGdiplus = true;
      } else if (key == L"gdiplus") {
        info->bGdiplus = ParseBool(value);
      } else if (key == L"hole") {
        info->bHole = ParseBool(value);
      } else if (key == L"xtiled") {
        info->bTiledX = ParseBool(value);
      } else if (key == L"ytiled") {
        info->bTiledY = ParseBool(value);
      } else if (key == L"hsl") {
        info->bHSL = ParseBool(value);
      } else if (key == L"size") {
        ReadInts(value, v, 2);
        info->szImage = UiSize(v[0], v[1]);
      } else if (key == L"align") {
        info->sAlign = value;
      }
    }
    // A space must follow the closing quote; a comma or a tab there ends the scan.
    if (*p != L' ') return;
    ++p;
  }
}

}  // namespace

void ImageDrawInfo::Clear() {
  sDrawString.Empty();
  sDrawModify.Empty();
  sImageName.Empty();
  sResType.Empty();
  rcDest = UiRect();
  rcSource = UiRect();
  rcCorner = UiRect();
  dwMask = 0;
  // The one number that does not reset to 0: 255 is the top of the byte's range.
  uFade = 255;
  uRotate = 0;
  bHole = bTiledX = bTiledY = bHSL = bGdiplus = false;
  szImage = UiSize();
  rcPadding = UiRect();
  sAlign.Empty();
}

void ImageDrawInfo::Parse(const wchar_t* pStrImage, const wchar_t* pStrModify, CPaintManagerUI* pManager) {
  sDrawString = pStrImage;
  sDrawModify = pStrModify;
  // The whole string serves as the image name until a "file" or "res" item replaces it.
  sImageName = pStrImage;
  ScanItems(this, pStrImage, pManager);
  // Scanned second, so its items override those of the image string.
  ScanItems(this, pStrModify, pManager);
  if (pManager != nullptr) {
    int scale = pManager->GetDPIObj()->GetScale();
    if (scale != 100) {
      // Only the file name's extension gets the scale mark; a dot in a
      // folder name stays as it is.
      int slash = sImageName.ReverseFind(L'/');
      int backslash = sImageName.ReverseFind(L'\\');
      if (backslash > slash) slash = backslash;
      int dot = sImageName.ReverseFind(L'.');
      if (dot > slash) {
        UiString mark;
        mark.Format(L"@%d.", scale);
        sImageName = sImageName.Left(dot) + mark + sImageName.Mid(dot + 1);
      }
    }
  }
}

}  // namespace Tesva
