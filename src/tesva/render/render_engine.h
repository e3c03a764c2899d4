#pragma once
// Stateless drawing functions: image loading and nine-grid drawing, text and
// markup text, colour fills, gradients, lines and outlines, HSL arithmetic.
#include <windows.h>

#include <vector>

#include "tesva/core/ui_defs.h"

namespace Tesva {

// Decoded images larger than this in either dimension are refused.
constexpr int kMaxImageDimension = 16384;
// Encoded image files larger than this are not read.
constexpr DWORD kMaxImageBytes = 64u * 1024u * 1024u;

class UiRenderClip {
 public:
  ~UiRenderClip();
  RECT rcItem{};
  HDC hDC = nullptr;
  HRGN hRgn = nullptr;
  HRGN hOldRgn = nullptr;

  static void GenerateClip(HDC hDC, RECT rc, UiRenderClip& clip);
  static void GenerateRoundClip(HDC hDC, RECT rc, RECT rcItem, int width, int height, UiRenderClip& clip);
  static void UseOldClipBegin(HDC hDC, UiRenderClip& clip);
  static void UseOldClipEnd(HDC hDC, UiRenderClip& clip);
};

class UiRenderEngine {
 public:
  static DWORD AdjustColor(DWORD dwColor, short H, short S, short L);
  static void RgbToHsl(DWORD clr, float* H, float* S, float* L);
  static DWORD HslToRgb(DWORD clr, float H, float S, float L);

  // Images.
  static UiImageInfo* LoadImage(const wchar_t* bitmap, const wchar_t* type = nullptr, DWORD mask = 0, HINSTANCE instance = nullptr);
  static UiImageInfo* LoadImage(UINT nID, const wchar_t* type = nullptr, DWORD mask = 0, HINSTANCE instance = nullptr);
  static UiImageInfo* GdiplusLoadImage(const wchar_t* bitmap, const wchar_t* type = nullptr, DWORD mask = 0, HINSTANCE instance = nullptr);
  // Decodes encoded bytes into a record; null for undecodable or oversized images.
  static UiImageInfo* DecodeImage(const BYTE* data, DWORD size, DWORD mask);
  // The bytes of a skin file: from the resource zip when one is set, else
  // from the resource folder, and failing that the name as a path of its
  // own; nothing over kMaxImageBytes is read.
  static bool ReadResourceFile(const wchar_t* name, std::vector<BYTE>* out);
  static void FreeImage(UiImageInfo* bitmap, bool bDelete = true);
  static void AdjustImage(bool bUseHSL, UiImageInfo* imageInfo, short H, short S, short L);
  static HBITMAP CreateARGB32Bitmap(HDC hDC, int cx, int cy, BYTE** pBits);
  static HBITMAP GenerateBitmap(CPaintManagerUI* pManager, RECT rc, CControlUI* pStopControl = nullptr, DWORD dwFilterColor = 0);
  static HBITMAP GenerateBitmap(CPaintManagerUI* pManager, CControlUI* pControl, RECT rc, DWORD dwFilterColor = 0);

  static void DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                        const RECT& rcCorners, bool bAlpha, BYTE uFade = 255, bool hole = false, bool xtiled = false,
                        bool ytiled = false);
  static bool DrawImageInfo(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                            const ImageDrawInfo* pDrawInfo, HINSTANCE instance = nullptr);
  static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                              const wchar_t* pStrImage, const wchar_t* pStrModify = nullptr, HINSTANCE instance = nullptr);
  static bool DrawImageParts(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint, const wchar_t* name,
                             const wchar_t* type, RECT rcDest, RECT rcSource, RECT rcCorner, DWORD mask, BYTE fade, int rotate,
                             bool gdiplus, bool hole, bool xtiled, bool ytiled, HINSTANCE instance = nullptr);
  static void DrawImageGdiplus(HDC hDC, void* image, const RECT& rcDest, const RECT& rcPaint, const RECT& rcSource,
                               bool bAlpha, BYTE uFade, int rotate);
  static void AlignImageRect(const RECT& rcItem, SIZE size, const wchar_t* align, const RECT& padding, RECT& rcDest);
  static bool SoftAlphaBlend(HDC hDC, int nDestX, int nDestY, int dwWidth, int dwHeight, HDC hSrcDC, int nSrcX, int nSrcY,
                             int wSrc, int hSrc, BLENDFUNCTION ftn);

  // Colours and shapes.
  static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
  static void DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical, int nSteps);
  static void DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = PS_SOLID);
  static void DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = PS_SOLID);
  // nSize is the pen width; the corner radius is half the round width.
  static void DrawRoundRect(HDC hDC, const RECT& rc, int nSize, int width, int height, DWORD dwPenColor, int nStyle = PS_SOLID);
  static void DrawRoundRectPath(HDC hDC, int x, int y, int width, int height, int radius, int penWidth, DWORD penColor,
                                bool fill, DWORD fillColor, int nStyle);

  // Text.
  static void DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const wchar_t* pstrText, DWORD dwTextColor, int iFont,
                       UINT uStyle);
  static void DrawTextGdiplus(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const wchar_t* pstrText, DWORD dwTextColor,
                              int iFont, UINT uStyle);
  static void DrawTextOnColor(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const wchar_t* pstrText, DWORD dwTextColor,
                              int iFont, UINT uStyle, DWORD dwTextBKColor);
  static void DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const wchar_t* pstrText, DWORD dwTextColor,
                           RECT* pLinks, UiString* sLinks, int& nLinkRects, int iFont, UINT uStyle);
  // DrawHtmlText, keeping no links, when bHtml is set; DrawText otherwise.
  static void DrawTextOrHtml(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const wchar_t* pstrText, DWORD dwTextColor,
                             int iFont, UINT uStyle, bool bHtml);
  static SIZE GetTextSize(HDC hDC, CPaintManagerUI* pManager, const wchar_t* pstrText, int iFont, UINT uStyle = 0);

  // The text colour of a markup "<c ...>" tag.
  static DWORD ParseMarkupColor(const wchar_t* value);
};

// Repacks 0xAARRGGBB as a GDI COLORREF.
inline COLORREF ToColorRef(DWORD argb) {
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}
void BumpZeroRgbColor(DWORD& color);

}  // namespace Tesva
