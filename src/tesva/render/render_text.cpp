// Text drawing: plain text through GDI or GDI+, measuring, and the markup
// text with fonts, colours, links, inline images, paragraphs and selection.
#include <cwchar>
#include <cwctype>
#include <vector>

#include "tesva/core/paint_manager.h"
#include "tesva/render/gdiplus_include.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

// Skips leading spaces and one '#', then reads hex digits up to the first character that is not
// one, so "#FF3366 x" gives 0xFF3366. Null, or text without digits, gives 0, which a caller cannot
// tell from a real 0.
DWORD UiRenderEngine::ParseMarkupColor(const wchar_t* value) {
  if (value == nullptr) return 0;
  while (*value == L' ') ++value;
  if (*value == L'#') ++value;
  // Unsigned like every other colour: an opaque value must not saturate.
  wchar_t* end = nullptr;
  return static_cast<DWORD>(wcstoul(value, &end, 16));
}

// Goes through GDI+ when the manager is layered or asks for it, and through GDI otherwise. The old
// font is selected back at the end, but the GDI path leaves the background mode and text colour
// changed on the DC.
void UiRenderEngine::DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const wchar_t* pstrText, DWORD dwTextColor,
                              int iFont, UINT uStyle) {
  if (pstrText == nullptr || pManager == nullptr) return;
  if (pManager->IsLayered() || pManager->IsUseGdiplusText()) {
    DrawTextGdiplus(hDC, pManager, rc, pstrText, dwTextColor, iFont, uStyle);
    return;
  }
  ::SetBkMode(hDC, TRANSPARENT);
  ::SetTextColor(hDC, ToColorRef(dwTextColor));
  HFONT hOldFont = static_cast<HFONT>(::SelectObject(hDC, pManager->GetFont(iFont)));
  // Text that holds "&#x" is drawn as that single character alone. Up to four characters after the
  // mark are taken as the hex code.
  const wchar_t* glyph = wcsstr(pstrText, L"&#x");
  if (glyph != nullptr) {
    UiString hex(glyph + 3);
    hex = hex.Left(4);
    // The space is cut before the ';', because a short code can bring both along: "&#xA9; text"
    // yields "A9; ", then "A9;", then "A9".
    if (hex.GetLength() > 0 && hex[hex.GetLength() - 1] == L' ') hex = hex.Left(hex.GetLength() - 1);
    if (hex.GetLength() > 0 && hex[hex.GetLength() - 1] == L';') hex = hex.Left(hex.GetLength() - 1);
    wchar_t ch[2] = {static_cast<wchar_t>(wcstoul(hex, nullptr, 16)), 0};
    ::DrawTextW(hDC, ch, 1, &rc, uStyle);
  } else {
    ::DrawTextW(hDC, pstrText, -1, &rc, uStyle);
  }
  ::SelectObject(hDC, hOldFont);
}

// Translates the DT_ flags into a GDI+ string format, then either measures into rc (DT_CALCRECT)
// or draws inside it.
void UiRenderEngine::DrawTextGdiplus(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const wchar_t* pstrText, DWORD dwTextColor,
                                     int iFont, UINT uStyle) {
  if (pstrText == nullptr || pManager == nullptr) return;
  HFONT hFont = pManager->GetFont(iFont);
  // Selected before the Graphics and Font are built, because the fallback Font(hDC) below takes
  // whatever font the DC holds.
  HFONT hOldFont = static_cast<HFONT>(::SelectObject(hDC, hFont));
  {
    // The inner block ends the life of the Graphics before the old font is selected back into the
    // DC it works on.
    Gdiplus::Graphics graphics(hDC);
    LOGFONTW lf{};
    Gdiplus::Font* font = nullptr;
    if (::GetObjectW(hFont, sizeof(lf), &lf)) font = new Gdiplus::Font(hDC, &lf);
    else font = new Gdiplus::Font(hDC);
    int hint = pManager->GetGdiplusTextRenderingHint();
    // Only 1 to 5 are passed on; anything else becomes 0, the system default hint.
    graphics.SetTextRenderingHint(static_cast<Gdiplus::TextRenderingHint>(hint >= 1 && hint <= 5 ? hint : 0));
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    // The alpha byte of dwTextColor is ignored and 254 used instead, so 0x80FF0000 and 0xFFFF0000
    // draw the same red.
    Gdiplus::SolidBrush brush(Gdiplus::Color(254, (dwTextColor >> 16) & 0xFF, (dwTextColor >> 8) & 0xFF, dwTextColor & 0xFF));
    // A copy of the shared typographic format, so the settings below do not alter the shared
    // object. It leaves out the padding that the default format adds around text.
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    if (uStyle & DT_END_ELLIPSIS) format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    int flags = 0;
    if (uStyle & DT_NOCLIP) flags |= Gdiplus::StringFormatFlagsNoClip;
    if (uStyle & DT_SINGLELINE) flags |= Gdiplus::StringFormatFlagsNoWrap;
    // This replaces the flags that came with the typographic format, so wrapping and clipping
    // depend on uStyle alone.
    format.SetFormatFlags(flags);
    format.SetAlignment((uStyle & DT_CENTER) ? Gdiplus::StringAlignmentCenter
                                             : ((uStyle & DT_RIGHT) ? Gdiplus::StringAlignmentFar : Gdiplus::StringAlignmentNear));
    format.SetLineAlignment((uStyle & DT_VCENTER) ? Gdiplus::StringAlignmentCenter
                                                  : ((uStyle & DT_BOTTOM) ? Gdiplus::StringAlignmentFar : Gdiplus::StringAlignmentNear));
    Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(rc.left), static_cast<Gdiplus::REAL>(rc.top),
                          static_cast<Gdiplus::REAL>(rc.right - rc.left), static_cast<Gdiplus::REAL>(rc.bottom - rc.top));
    if (uStyle & DT_CALCRECT) {
      Gdiplus::RectF bounds;
      graphics.MeasureString(pstrText, -1, font, layout, &format, &bounds);
      // The cast drops the fraction and the added 1 makes up for it: a width of 40.3 gives 41, so
      // the last glyph is not cut off.
      rc.right = rc.left + static_cast<LONG>(bounds.Width) + 1;
      rc.bottom = rc.top + static_cast<LONG>(bounds.Height) + 1;
    } else {
      graphics.DrawString(pstrText, -1, font, layout, &format, &brush);
    }
    delete font;
  }
  ::SelectObject(hDC, hOldFont);
}

// Fills rc as it was passed in and then draws over it, so the fill has to come first.
void UiRenderEngine::DrawTextOnColor(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const wchar_t* pstrText, DWORD dwTextColor,
                                     int iFont, UINT uStyle, DWORD dwTextBKColor) {
  if (pstrText == nullptr || pManager == nullptr) return;
  DrawColor(hDC, rc, dwTextBKColor);
  DrawText(hDC, pManager, rc, pstrText, dwTextColor, iFont, uStyle);
}

// Measures the string as one plain line: markup, line feeds and the style argument have no
// influence. Null text or a null manager gives a size of 0 by 0.
SIZE UiRenderEngine::GetTextSize(HDC hDC, CPaintManagerUI* pManager, const wchar_t* pstrText, int iFont, UINT) {
  SIZE size{0, 0};
  if (pstrText == nullptr || pManager == nullptr) return size;
  ::SetBkMode(hDC, TRANSPARENT);
  HFONT hOldFont = static_cast<HFONT>(::SelectObject(hDC, pManager->GetFont(iFont)));
  ::GetTextExtentPoint32W(hDC, pstrText, static_cast<int>(wcslen(pstrText)), &size);
  ::SelectObject(hDC, hOldFont);
  return size;
}

namespace {

// Fonts the markup asks for get ids of their own from here on, so a font
// on a text's stack is never replaced while the text is drawn.
int g_nextMarkupFontId = 30000;

// Finds a font by its attributes and registers it under a fresh id only when none exists, so a tag
// met again on the next paint reuses the font. If it cannot be created, the caller's base font is
// returned and the text is still drawn.
UiFontInfo* FontVariant(CPaintManagerUI* pm, UiFontInfo* base, const wchar_t* face, int size, bool bold, bool underline,
                        bool italic) {
  HFONT h = pm->GetFont(face, size, bold, underline, italic);
  if (h == nullptr) h = pm->AddFont(g_nextMarkupFontId++, face, size, bold, underline, italic);
  if (h == nullptr) return base;
  return pm->GetFontInfo(h);
}

// The complete parsing state at one point of the text: read position, the stacks of open fonts,
// colours and paragraph spacings, and the open link. It is copied by value, which lets a line be
// measured, rewound and then drawn from the same start.
struct Line {
  const wchar_t* p;
  std::vector<UiFontInfo*> fonts;
  std::vector<DWORD> colors;
  std::vector<int> spacing;
  bool raw, sel, inLink;
  int linkIndex;
  POINT linkStart;
};

// A tag is one lower-case letter followed by a space or a closing bracket, so "<b>" and "{c
// #FF0000}" match while "<br>" is plain text. The tests run left to right and stop at the
// terminator, so nothing after it is read.
bool IsOpeningTag(const wchar_t* p) {
  return (p[0] == L'<' || p[0] == L'{') && p[1] >= L'a' && p[1] <= L'z' && (p[2] == L' ' || p[2] == L'>' || p[2] == L'}');
}
// Only the first letter after the slash is checked, so "</bold>" closes like "</b>".
bool IsClosingTag(const wchar_t* p) {
  return (p[0] == L'<' || p[0] == L'{') && p[1] == L'/' && p[2] >= L'a' && p[2] <= L'z';
}
// Either kind of bracket ends a tag, whichever kind opened it. An unterminated tag runs to the end
// of the text and stops on the terminator, never behind it.
const wchar_t* SkipTag(const wchar_t* p) {
  while (*p && *p != L'>' && *p != L'}') ++p;
  if (*p) ++p;
  return p;
}
// The one tag that is still recognised while raw text is being read.
bool IsRawEnd(const wchar_t* p) {
  return (p[0] == L'<' || p[0] == L'{') && p[1] == L'/' && p[2] == L'r' && (p[3] == L'>' || p[3] == L'}');
}

}  // namespace

void UiRenderEngine::DrawTextOrHtml(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const wchar_t* pstrText,
                                    DWORD dwTextColor, int iFont, UINT uStyle, bool bHtml) {
  if (!bHtml) {
    DrawText(hDC, pManager, rc, pstrText, dwTextColor, iFont, uStyle);
    return;
  }
  // No link arrays are passed, so links are drawn as such but their rects are not reported.
  int links = 0;
  DrawHtmlText(hDC, pManager, rc, pstrText, dwTextColor, nullptr, nullptr, links, iFont, uStyle);
}

// Lays the markup out line by line. nLinkRects comes in as the capacity of prcLinks and sLinks and
// goes out as the number of slots used; if either array is null, no links are reported. With
// DT_CALCRECT nothing is drawn and rc receives the measured extent. When drawing with alignment
// styles rc is moved as well, so callers must not count on it staying the same.
void UiRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const wchar_t* pstrText, DWORD dwTextColor,
                                  RECT* prcLinks, UiString* sLinks, int& nLinkRects, int iFont, UINT uStyle) {
  if (pstrText == nullptr || pManager == nullptr || ::IsRectEmpty(&rc)) return;
  const bool bDraw = (uStyle & DT_CALCRECT) == 0;
  const int nLinkCapacity = nLinkRects;
  if (prcLinks == nullptr || sLinks == nullptr) nLinkRects = 0;
  const int linkCap = (prcLinks && sLinks) ? nLinkCapacity : 0;

  RECT rcClip{};
  ::GetClipBox(hDC, &rcClip);
  HRGN hOldRgn = ::CreateRectRgnIndirect(&rcClip);
  // Built from rc before the alignment below moves it, so the text stays clipped to the rectangle
  // the caller gave.
  HRGN hRgn = ::CreateRectRgnIndirect(&rc);
  if (bDraw) ::ExtSelectClipRgn(hDC, hRgn, RGN_AND);

  UiFontInfo* baseFont = pManager->GetFontInfo(iFont);
  HFONT hOldFont = static_cast<HFONT>(::SelectObject(hDC, baseFont->hFont));
  ::SetBkMode(hDC, TRANSPARENT);
  ::SetTextColor(hDC, ToColorRef(dwTextColor));
  DWORD dwBkColor = pManager->GetDefaultSelectedBkColor();
  ::SetBkColor(hDC, ToColorRef(dwBkColor));

  // Alignment needs the text's size first, so the method calls itself to measure. That call
  // carries DT_CALCRECT, which makes bDraw false and keeps it from recursing again.
  if (bDraw && (uStyle & (DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM)) != 0) {
    RECT rcText{0, 0, 9999, 100};
    int nLinks = 0;
    DrawHtmlText(hDC, pManager, rcText, pstrText, dwTextColor, nullptr, nullptr, nLinks, iFont, uStyle | DT_CALCRECT);
    int w = rcText.right - rcText.left, h = rcText.bottom - rcText.top;
    // Only single-line text is moved sideways here; wrapped text is aligned while its runs are
    // drawn. With rc from 0 to 200 and a text 60 wide, left becomes 100 - 30 = 70 and right 130.
    if (uStyle & DT_SINGLELINE) {
      if (uStyle & DT_CENTER) {
        rc.left = rc.left + (rc.right - rc.left) / 2 - w / 2;
        rc.right = rc.left + w;
      }
      if (uStyle & DT_RIGHT) rc.left = rc.right - w;
    }
    if (uStyle & DT_VCENTER) {
      rc.top = rc.top + (rc.bottom - rc.top) / 2 - h / 2;
      rc.bottom = rc.top + h;
    }
    if (uStyle & DT_BOTTOM) rc.top = rc.bottom - h;
  }

  UiString sHoverLink;
  POINT ptMouse = pManager->GetMousePos();
  // Hovering is judged from what the arrays hold on entry, before this call overwrites them, so
  // they must be initialised. The link is remembered by its target text, so every piece of a link
  // broken over lines lights up together.
  for (int i = 0; i < linkCap && i < nLinkCapacity; ++i) {
    if (::PtInRect(&prcLinks[i], ptMouse)) sHoverLink = sLinks[i];
  }

  POINT pt{rc.left, rc.top};
  int cxMaxWidth = 0;
  int cyMinHeight = 0;
  int lowestImageBottom = 0;

  Line cur;
  cur.p = pstrText;
  cur.raw = cur.sel = cur.inLink = false;
  cur.linkIndex = 0;
  cur.linkStart = pt;

  auto currentFont = [&](const Line& s) { return s.fonts.empty() ? baseFont : s.fonts.back(); };
  // Puts the DC in step with a parsing state. It is needed whenever the state is rewound, since
  // the DC still has the font and colour from the end of the previous pass.
  auto applyState = [&](const Line& s) {
    UiFontInfo* f = currentFont(s);
    ::SelectObject(hDC, f->hFont);
    DWORD c = s.colors.empty() ? dwTextColor : s.colors.back();
    ::SetTextColor(hDC, ToColorRef(c));
    ::SetBkMode(hDC, s.sel ? OPAQUE : TRANSPARENT);
  };
  // Font height plus leading plus the innermost paragraph's spacing: a height of 16, a leading of
  // 1 and a spacing of 4 give 21.
  auto lineHeightOf = [&](const Line& s) {
    UiFontInfo* f = currentFont(s);
    return static_cast<int>(f->tm.tmHeight + f->tm.tmExternalLeading) + (s.spacing.empty() ? 0 : s.spacing.back());
  };

  bool stop = false;
  while (!stop && *cur.p != L'\0') {
    Line start = cur;
    // Set once per line and not again between the passes. Pass 0 raises it to the tallest font or
    // image, so pass 1 knows the final height from its first character and can place text on the
    // line's bottom.
    int cyLine = lineHeightOf(cur);
    int lineLinkFirst = cur.linkIndex;
    // Pass 0 measures the line (its height and link rects); pass 1 draws it.
    for (int pass = 0; pass < (bDraw ? 2 : 1); ++pass) {
      const bool drawing = pass == 1;
      // Both passes must read the same text from the same state, or the drawn line would differ
      // from the measured one.
      cur = start;
      applyState(cur);
      pt.x = rc.left;
      cur.linkStart = POINT{pt.x, pt.y};
      if (start.inLink) cur.linkStart = POINT{rc.left, pt.y};
      bool lineEnd = false;
      bool endsText = false;
      while (!lineEnd) {
        const wchar_t* p = cur.p;
        if (*p == L'\0') {
          endsText = true;
          break;
        }
        // A line feed is consumed here, also inside raw text. At the right edge nothing is
        // consumed and reading goes on in the next line.
        if (pt.x >= rc.right || *p == L'\n') {
          if (*p == L'\n') ++cur.p;
          break;
        }
        UiFontInfo* font = currentFont(cur);
        if (!cur.raw && IsOpeningTag(p)) {
          wchar_t tag = p[1];
          const wchar_t* arg = p + 2;
          while (*arg == L' ') ++arg;
          const wchar_t* after = SkipTag(p);
          UiString argText;
          for (const wchar_t* q = arg; *q && *q != L'>' && *q != L'}'; ++q) argText += *q;
          switch (tag) {
            case L'a': {
              // Written while measuring, so the target is already in its slot when the drawing
              // pass compares it with the hovered link.
              if (!drawing && cur.linkIndex < linkCap) sLinks[cur.linkIndex] = argText;
              DWORD c = dwTextColor;
              // A link keeps the caller's text colour unless that is 0; then the manager's default
              // link colour applies. Hovering overrides both.
              if (c == 0) c = pManager->GetDefaultLinkFontColor();
              if (cur.linkIndex < linkCap && !sHoverLink.IsEmpty() && sLinks[cur.linkIndex] == sHoverLink)
                c = pManager->GetDefaultLinkHoverFontColor();
              cur.colors.push_back(c);
              ::SetTextColor(hDC, ToColorRef(c));
              UiFontInfo* f = FontVariant(pManager, font, font->sFontName, font->iSize, font->bBold, true, font->bItalic);
              cur.fonts.push_back(f);
              ::SelectObject(hDC, f->hFont);
              cur.linkStart = pt;
              cur.inLink = true;
              break;
            }
            case L'b': {
              // The font is pushed even if it is already bold, because the closing tag pops one
              // entry whatever the opening tag did.
              UiFontInfo* f = font->bBold ? font : FontVariant(pManager, font, font->sFontName, font->iSize, true, font->bUnderline, font->bItalic);
              cur.fonts.push_back(f);
              ::SelectObject(hDC, f->hFont);
              break;
            }
            case L'c': {
              DWORD c = ParseMarkupColor(argText);
              cur.colors.push_back(c);
              ::SetTextColor(hDC, ToColorRef(c));
              break;
            }
            case L'f': {
              UiFontInfo* f = nullptr;
              // An argument that starts with a digit is a font id, so "<f 3>" picks font 3.
              // Otherwise it reads as face, size and style words, as in "<f Face 14 bold>"; the
              // face ends at the first space.
              if (iswdigit(arg[0])) {
                f = pManager->GetFontInfo(_wtoi(arg));
              } else {
                UiString face;
                int i = 0;
                while (i < argText.GetLength() && argText[i] != L' ') face += argText[i++];
                while (i < argText.GetLength() && argText[i] == L' ') ++i;
                // The size used when the tag names only a face.
                int size = 10;
                if (i < argText.GetLength() && iswdigit(argText[i])) {
                  size = _wtoi(argText.GetData() + i);
                  while (i < argText.GetLength() && iswdigit(argText[i])) ++i;
                }
                UiString rest = argText.Mid(i);
                rest.MakeLower();
                f = FontVariant(pManager, font, face, size, rest.Find(L"bold") >= 0, rest.Find(L"underline") >= 0,
                                rest.Find(L"italic") >= 0);
              }
              cur.fonts.push_back(f);
              ::SelectObject(hDC, f->hFont);
              break;
            }
            case L'i': {
              // The tag has two meanings: without an argument it switches to italic, with one it
              // places an image and pushes no font.
              if (argText.IsEmpty()) {
                UiFontInfo* f = FontVariant(pManager, font, font->sFontName, font->iSize, font->bBold, font->bUnderline, true);
                cur.fonts.push_back(f);
                ::SelectObject(hDC, f->hFont);
                break;
              }
              UiString name, type;
              int count = 1, index = 0;
              const wchar_t* q = argText.GetData();
              // The quoted form allows spaces in the name and can give a resource type. The short
              // form takes everything up to the first space as the name. In both, a frame count
              // and a zero-based frame index may follow.
              if (argText.Find(L"file='") >= 0 || argText.Find(L"res='") >= 0) {
                while (*q) {
                  UiString key;
                  while (*q && *q != L'=' && *q != L' ') key += *q++;
                  while (*q == L' ') ++q;
                  if (*q != L'=') break;
                  ++q;
                  while (*q == L' ') ++q;
                  if (*q != L'\'') break;
                  ++q;
                  UiString value;
                  while (*q && *q != L'\'') value += *q++;
                  if (*q == L'\'') ++q;
                  if (key == L"file" || key == L"res") name = value;
                  else if (key == L"restype") type = value;
                  if (*q != L' ') break;
                  ++q;
                  // A digit after the space starts the frame count, so the list of key='value'
                  // pairs is over.
                  if (iswdigit(*q)) break;
                }
              } else {
                while (*q && *q != L' ') name += *q++;
              }
              while (*q == L' ') ++q;
              if (iswdigit(*q)) {
                count = _wtoi(q);
                while (iswdigit(*q)) ++q;
                while (*q == L' ') ++q;
                if (iswdigit(*q)) index = _wtoi(q);
              }
              if (count < 1) count = 1;
              // An index outside the strip falls back to the first frame. For a 64 pixel wide
              // image with count 4 and index 2, each frame is 16 wide and the source runs from 32
              // to 48.
              if (index < 0 || index >= count) index = 0;
              const UiImageInfo* image = pManager->GetImageEx(name, type.IsEmpty() ? nullptr : type.GetData());
              if (image != nullptr) {
                int iWidth = image->nX / count;
                int iHeight = image->nY;
                // The image moves to the next line only if something already stands on this one.
                // Without the test against rc.left, an image wider than the rectangle would be put
                // off for ever.
                if (pt.x + iWidth > rc.right && pt.x > rc.left && (uStyle & DT_SINGLELINE) == 0) {
                  lineEnd = true;
                  continue;  // the tag is read again on the next line
                }
                if (drawing) {
                  int top = pt.y + cyLine - iHeight;
                  // A lower image is centred in the line: with a line of 20 and an image of 10,
                  // top is pt.y + 10 - 5.
                  if (iHeight < cyLine) top -= (cyLine - iHeight) / 2;
                  RECT rcImage{pt.x, top, pt.x + iWidth, top + iHeight};
                  RECT rcBmp{index * iWidth, 0, (index + 1) * iWidth, iHeight};
                  RECT corners{0, 0, 0, 0};
                  DrawImage(hDC, image->hBitmap, rcImage, rcImage, rcBmp, corners, image->bAlpha, 255);
                }
                if (iHeight > cyLine) cyLine = iHeight;
                // Kept apart from the line height because a later 'y' tag can set that below the
                // image; the measured bottom must still include the image.
                if (pt.y + iHeight > lowestImageBottom) lowestImageBottom = pt.y + iHeight;
                pt.x += iWidth;
              }
              break;
            }
            case L'n':
              if ((uStyle & DT_SINGLELINE) == 0) {
                cur.p = after;
                lineEnd = true;
                continue;
              }
              break;
            case L'p': {
              // A paragraph begins on a fresh line. Ending the line without moving cur.p makes the
              // tag be read again, this time at rc.left, where it takes effect.
              if (pt.x > rc.left) {
                lineEnd = true;
                continue;  // read again at the start of the next line
              }
              cur.spacing.push_back(_wtoi(arg));
              int h = lineHeightOf(cur);
              if (h > cyLine) cyLine = h;
              break;
            }
            case L'r':
              cur.raw = true;
              break;
            case L's':
              // Opening and closing tags both just flip the selection. The background mode is
              // touched only while drawing; applyState sets it at each line start.
              cur.sel = !cur.sel;
              if (drawing) ::SetBkMode(hDC, cur.sel ? OPAQUE : TRANSPARENT);
              break;
            case L'u': {
              UiFontInfo* f = FontVariant(pManager, font, font->sFontName, font->iSize, font->bBold, true, font->bItalic);
              cur.fonts.push_back(f);
              ::SelectObject(hDC, f->hFont);
              break;
            }
            case L'x':
              pt.x += _wtoi(arg);
              break;
            case L'y':
              // Sets the height outright, even to a smaller value, while fonts and images can only
              // raise it.
              cyLine = _wtoi(arg);
              break;
            default:
              break;
          }
          // These tags may have changed the font, so the line grows if the new one is taller. It
          // does not shrink when the font gets smaller.
          if (tag == L'a' || tag == L'b' || tag == L'f' || tag == L'u' || (tag == L'i' && argText.IsEmpty())) {
            int h = lineHeightOf(cur);
            if (h > cyLine) cyLine = h;
          }
          cur.p = after;
        } else if (!cur.raw && IsClosingTag(p)) {
          wchar_t tag = p[2];
          const wchar_t* after = SkipTag(p);
          // Tags are not matched by letter: any font-closing tag pops the innermost font, and with
          // an empty stack the base font stays.
          auto popFont = [&]() {
            UiFontInfo* before = currentFont(cur);
            if (!cur.fonts.empty()) cur.fonts.pop_back();
            UiFontInfo* now = currentFont(cur);
            // Slanted glyphs lean over the text that follows, so half of the trailing width of a
            // space is added. It must be read before the next SelectObject, while the italic font
            // is still in the DC.
            if (before->bItalic && !now->bItalic) {
              ABC abc{};
              ::GetCharABCWidthsW(hDC, L' ', L' ', &abc);
              pt.x += static_cast<int>(abc.abcC) / 2;
            }
            ::SelectObject(hDC, now->hFont);
            int h = lineHeightOf(cur);
            if (h > cyLine) cyLine = h;
          };
          switch (tag) {
            case L'a':
              // The bottom is provisional, taken from the link's font. It is stretched once the
              // whole line's height is known.
              if (!drawing && cur.linkIndex < linkCap) {
                prcLinks[cur.linkIndex] =
                    RECT{cur.linkStart.x, cur.linkStart.y, pt.x, pt.y + static_cast<LONG>(font->tm.tmHeight + font->tm.tmExternalLeading)};
              }
              // Counted in both passes, so that the drawing pass finds each link in the slot that
              // measuring gave it.
              if (cur.linkIndex < linkCap) ++cur.linkIndex;
              if (!cur.colors.empty()) cur.colors.pop_back();
              ::SetTextColor(hDC, ToColorRef(cur.colors.empty() ? dwTextColor : cur.colors.back()));
              cur.inLink = false;
              popFont();
              break;
            case L'b':
            case L'f':
            case L'i':
            case L'u':
              popFont();
              break;
            case L'c':
              if (!cur.colors.empty()) cur.colors.pop_back();
              ::SetTextColor(hDC, ToColorRef(cur.colors.empty() ? dwTextColor : cur.colors.back()));
              break;
            case L'p':
              if (pt.x > rc.left) {
                lineEnd = true;
                continue;
              }
              if (!cur.spacing.empty()) cur.spacing.pop_back();
              {
                int h = lineHeightOf(cur);
                if (h > cyLine) cyLine = h;
              }
              break;
            case L's':
              cur.sel = !cur.sel;
              if (drawing) ::SetBkMode(hDC, cur.sel ? OPAQUE : TRANSPARENT);
              break;
            default:
              break;
          }
          cur.p = after;
        } else if (!cur.raw && (p[0] == L'<' || p[0] == L'{') && (p[1] == L'{' || p[1] == L'}' || p[1] == L'<' || p[1] == L'>') &&
                   (p[2] == L'>' || p[2] == L'}') && ((p[0] == L'<' && p[2] == L'>') || (p[0] == L'{' && p[2] == L'}'))) {
          wchar_t ch = p[1];
          SIZE sz{};
          ::GetTextExtentPoint32W(hDC, &ch, 1, &sz);
          if (drawing) ::TextOutW(hDC, pt.x, pt.y + cyLine - font->tm.tmHeight - font->tm.tmExternalLeading, &ch, 1);
          pt.x += sz.cx;
          cur.p = p + 3;
        } else if (!cur.raw && *p == L' ') {
          SIZE sz{};
          ::GetTextExtentPoint32W(hDC, L" ", 1, &sz);
          if (drawing) ::TextOutW(hDC, pt.x, pt.y + cyLine - font->tm.tmHeight - font->tm.tmExternalLeading, L" ", 1);
          pt.x += sz.cx;
          ++cur.p;
        } else {
          // A run of text up to the next tag, line feed or end.
          const wchar_t* runStart = p;
          int n = 0;
          int wordBreak = 0;
          bool overflow = false;
          bool closesRaw = false;
          SIZE szRun{0, 0};
          for (;;) {
            const wchar_t* q = runStart + n;
            if (*q == L'\0' || *q == L'\n') break;
            // A bracket at the start of the run was already refused as a tag, so it counts as
            // ordinary text. Any later bracket ends the run and gets its own look, except in raw
            // text.
            if (n > 0 || !(q[0] == L'<' || q[0] == L'{')) {
              if (!cur.raw && (q[0] == L'<' || q[0] == L'{') && n > 0) break;
            }
            if (cur.raw && IsRawEnd(q)) {
              closesRaw = true;
              break;
            }
            wchar_t ch = *q;
            ++n;
            // Measuring is put off until the widest possible text could reach the edge. With a
            // maximum character width of 20 and 200 pixels left, the first nine characters pass
            // unmeasured.
            int estimate = n * font->tm.tmMaxCharWidth;
            if (pt.x + estimate >= rc.right) {
              ::GetTextExtentPoint32W(hDC, runStart, n, &szRun);
              // Text that ends exactly at the edge still fits. Centred text relies on this, as its
              // rectangle was made just as wide as the text.
              if (pt.x + szRun.cx > rc.right) {
                overflow = true;
                // Takes back the character that did not fit. A single character at the start of a
                // line stays even if it is too wide, so that every line makes progress.
                if (pt.x > rc.left || n > 1) --n;
                // In "hello world", overflowing at the 'r' leaves n = 8; the last break was after
                // the space at 6, so "world" starts the next line. A run without a break point is
                // cut at the character.
                if ((uStyle & DT_WORDBREAK) && wordBreak > 0 && wordBreak < n) n = wordBreak;
                break;
              }
            }
            // A break is allowed after anything but an unaccented Latin letter, so also after
            // digits, punctuation and ideographs.
            if (ch == L' ' || !((ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z'))) wordBreak = n;
          }
          bool ellipsis = false;
          if (overflow && (uStyle & DT_END_ELLIPSIS) && n >= 1) {
            // Gives up characters to make room for the dots: n = 8 becomes 6, and a lone character
            // is replaced entirely.
            n -= n > 1 ? 2 : 1;
            ellipsis = true;
          }
          ::GetTextExtentPoint32W(hDC, runStart, n, &szRun);
          int x = pt.x;
          if ((uStyle & DT_SINGLELINE) == 0) {
            if (uStyle & DT_CENTER) x += ((rc.right - rc.left) - szRun.cx) / 2 - (pt.x - rc.left);
            else if (uStyle & DT_RIGHT) x += (rc.right - rc.left) - szRun.cx - (pt.x - rc.left);
          }
          // Sets the run on the bottom of the line: with a line height of 30 and a font of 16 it
          // starts 14 below the line's top.
          int y = pt.y + cyLine - font->tm.tmHeight - font->tm.tmExternalLeading;
          if (drawing && n > 0) ::TextOutW(hDC, x, y, runStart, n);
          pt.x += szRun.cx;
          if (ellipsis) {
            pt.x = rc.right;
            if (drawing) ::TextOutW(hDC, x + szRun.cx, y, L"...", 3);
          }
          cur.p = runStart + n;
          if (closesRaw && n == static_cast<int>(cur.p - runStart)) {
            // The end tag is swallowed here, even after an empty run, so the ordinary closing
            // branch does not see it.
            cur.p = SkipTag(cur.p);
            cur.raw = false;
          }
          if (overflow) lineEnd = true;
          if (n == 0 && !closesRaw && !overflow) ++cur.p;  // never stall on a stray character
        }
        if (pt.x > cxMaxWidth) cxMaxWidth = pt.x;
        if (pt.x >= rc.right) lineEnd = true;
      }
      // The line is over: links still open continue in a new slot.
      if (!drawing) {
        // A link that runs on past this line gets one rect per line. Its target is copied to the
        // next slot, so a link over two lines uses two slots with the same text.
        if (cur.inLink && cur.linkIndex < linkCap) {
          prcLinks[cur.linkIndex] = RECT{cur.linkStart.x, cur.linkStart.y, std::min<LONG>(pt.x, rc.right), pt.y + cyLine};
          if (cur.linkIndex + 1 < linkCap) sLinks[cur.linkIndex + 1] = sLinks[cur.linkIndex];
        }
        // Links closed on this line now get the full line height, which may have grown after their
        // closing tag.
        for (int i = lineLinkFirst; i < cur.linkIndex && i < linkCap; ++i) prcLinks[i].bottom = pt.y + cyLine;
      }
      if (cur.inLink && cur.linkIndex < linkCap) ++cur.linkIndex;
      if (endsText && *cur.p == L'\0') {
        // nothing more after this line
      }
      (void)endsText;
    }
    // One line is all that is laid out, whatever text remains.
    if (uStyle & DT_SINGLELINE) {
      stop = true;
    }
    pt.y += cyLine;
    cyMinHeight = pt.y;
    // Drawing can stop below the rectangle, but measuring has to go on to learn the full height.
    if (bDraw && pt.y > rc.bottom) stop = true;
    if (cur.p == start.p && *cur.p != L'\0') ++cur.p;  // a line that consumed nothing cannot repeat for ever
  }
  nLinkRects = std::min(cur.linkIndex, linkCap);
  if (!bDraw) {
    int bottom = std::max(lowestImageBottom, cyMinHeight);
    // Empty text runs no line at all, so the height of one base font line is reported instead of
    // nothing.
    if (bottom == 0) bottom = pt.y + static_cast<int>(baseFont->tm.tmHeight + baseFont->tm.tmExternalLeading);
    rc.bottom = bottom;
    // The width only shrinks to the widest line; it never grows past what the caller allowed.
    if (cxMaxWidth < rc.right) rc.right = cxMaxWidth;
  }
  if (bDraw) ::SelectClipRgn(hDC, hOldRgn);
  ::DeleteObject(hOldRgn);
  ::DeleteObject(hRgn);
  ::SelectObject(hDC, hOldFont);
}

}  // namespace Tesva
