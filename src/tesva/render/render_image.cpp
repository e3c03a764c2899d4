// Image loading (skin zip, folder, module resources) and drawing: the
// nine-grid blit, image descriptions, GDI+ drawing and off-screen bitmaps.
#include <cstring>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "tesva/core/control.h"
#include "tesva/core/paint_manager.h"
#include "tesva/core/resource_manager.h"
#include "tesva/render/gdiplus_include.h"
#include "tesva/render/render_engine.h"
#include "tesva/render/zip_reader.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// Skins, the downloaded carousel images and the app icon are PNG files; the
// other readers would only widen what a downloaded file can reach. (The GIF
// animation reads its frames through GDI+.)
#define STBI_ONLY_PNG
// stb_image turns away pictures wider or taller than this, and it has to be defined before the
// header is included below. At the limit a four-channel image takes 16384 * 16384 * 4 =
// 1,073,741,824 bytes, which still fits a signed int.
#define STBI_MAX_DIMENSIONS 16384
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Tesva {

bool UiAlphaBlend(HDC hDC, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION bf);

namespace {

// Reads the whole file into out, which is resized before the read, so its content counts only when
// the result is true. An empty file, one over kMaxImageBytes and a short read all fail.
bool ReadFileBytes(const wchar_t* path, std::vector<BYTE>* out) {
  HANDLE h = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD size = ::GetFileSize(h, nullptr);
  bool ok = size != INVALID_FILE_SIZE && size > 0 && size <= kMaxImageBytes;
  if (ok) {
    out->resize(size);
    DWORD read = 0;
    ok = ::ReadFile(h, out->data(), size, &read, nullptr) && read == size;
  }
  ::CloseHandle(h);
  return ok;
}

// The bytes of an image by the loaders' order: resource, folder, zip,
// then the name as a path of its own.
bool GetImageBytes(const wchar_t* name, const wchar_t* type, HINSTANCE instance, std::vector<BYTE>* out) {
  // A given type commits the lookup to module resources: a failure here returns at once and does
  // not fall back to folder or zip. Without an instance the resource DLL is searched.
  if (type != nullptr) {
    HINSTANCE module = instance ? instance : CPaintManagerUI::GetResourceDll();
    HRSRC hResource = ::FindResourceW(module, name, type);
    if (hResource == nullptr) return false;
    HGLOBAL hGlobal = ::LoadResource(module, hResource);
    if (hGlobal == nullptr) return false;
    DWORD size = ::SizeofResource(module, hResource);
    const void* data = ::LockResource(hGlobal);
    if (size == 0 || data == nullptr || size > kMaxImageBytes) return false;
    out->assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    ::FreeResource(hGlobal);
    return true;
  }
  // Without a type, an integer id made by MAKEINTRESOURCEW cannot be looked up, and treating it as
  // a string pointer would read from an invalid low address.
  if (IS_INTRESOURCE(name)) return false;
  return UiRenderEngine::ReadResourceFile(name, out);
}

HBITMAP CreateTopDownDib(int width, int height, BYTE** bits) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  // A negative height puts the top row first in memory, the order in which stb delivers rows. With
  // four bytes a pixel no row needs padding, so DecodeImage can address pixel i at offset i * 4 in
  // both buffers.
  bmi.bmiHeader.biHeight = -height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  bmi.bmiHeader.biSizeImage = static_cast<DWORD>(width) * height * 4;
  void* p = nullptr;
  HBITMAP h = ::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
  *bits = static_cast<BYTE*>(p);
  return h;
}

Gdiplus::Image* GdiplusFromBytes(const std::vector<BYTE>& bytes) {
  HGLOBAL hMem = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (hMem == nullptr) return nullptr;
  void* p = ::GlobalLock(hMem);
  memcpy(p, bytes.data(), bytes.size());
  ::GlobalUnlock(hMem);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, which frees it on its last release. Only when creating the
  // stream fails is it still ours to free.
  if (FAILED(::CreateStreamOnHGlobal(hMem, TRUE, &stream))) {
    ::GlobalFree(hMem);
    return nullptr;
  }
  Gdiplus::Image* image = Gdiplus::Image::FromStream(stream);
  if (image != nullptr && image->GetLastStatus() != Gdiplus::Ok) {
    delete image;
    image = nullptr;
  }
  // This drops our own reference. GDI+ holds another for as long as the image needs the stream,
  // which it may read again later, for example for further GIF frames.
  stream->Release();
  return image;
}

}  // namespace

// Turns PNG bytes into a premultiplied BGRA bitmap in a new UiImageInfo, which the caller releases
// through FreeImage. Refused or damaged input gives null. The header is checked before the pixels
// are decoded, and the bitmap is created only after decoding succeeds.
UiImageInfo* UiRenderEngine::DecodeImage(const BYTE* data, DWORD size, DWORD mask) {
  if (data == nullptr || size == 0 || size > kMaxImageBytes) return nullptr;
  int x = 0, y = 0, n = 0;
  // Refuse oversized images before anything is allocated for them: images
  // may come from the network at run time.
  if (!stbi_info_from_memory(data, static_cast<int>(size), &x, &y, &n)) return nullptr;
  if (x <= 0 || y <= 0 || x > kMaxImageDimension || y > kMaxImageDimension) return nullptr;
  // Computed in 64 bits, since the product could overflow an int. Keeping it below 2 GiB also
  // keeps the int offsets i * 4 in the loop valid: 16384 x 16384 gives 1,073,741,824 and passes
  // this test.
  unsigned long long bytes = static_cast<unsigned long long>(x) * static_cast<unsigned long long>(y) * 4ull;
  if (bytes > 0x7FFFFFFFull) return nullptr;
  BYTE* pImage = stbi_load_from_memory(data, static_cast<int>(size), &x, &y, &n, 4);
  if (pImage == nullptr) return nullptr;
  BYTE* pDest = nullptr;
  HBITMAP hBitmap = CreateTopDownDib(x, y, &pDest);
  if (hBitmap == nullptr || pDest == nullptr) {
    stbi_image_free(pImage);
    if (hBitmap) ::DeleteObject(hBitmap);
    return nullptr;
  }
  bool bAlphaChannel = false;
  for (int i = 0; i < x * y; ++i) {
    BYTE* s = pImage + i * 4;
    BYTE* d = pDest + i * 4;
    d[3] = s[3];
    if (d[3] < 255) {
      // Stb gives red first while the DIB wants blue first, so channels 0 and 2 swap. They are
      // also multiplied by alpha, as AlphaBlend requires with AC_SRC_ALPHA: red 200, green 100,
      // blue 50 at alpha 128 become 100, 50 and 25.
      d[0] = static_cast<BYTE>(static_cast<DWORD>(s[2]) * s[3] / 255);
      d[1] = static_cast<BYTE>(static_cast<DWORD>(s[1]) * s[3] / 255);
      d[2] = static_cast<BYTE>(static_cast<DWORD>(s[0]) * s[3] / 255);
      bAlphaChannel = true;
    } else {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
    DWORD px = static_cast<DWORD>(d[0]) | (static_cast<DWORD>(d[1]) << 8) | (static_cast<DWORD>(d[2]) << 16) |
               (static_cast<DWORD>(d[3]) << 24);
    // mask is compared with the finished 0xAARRGGBB value, after premultiplying. 0xFFFF00FF clears
    // opaque magenta, whereas 0x00FF00FF matches nothing, because a pixel with alpha 0 has its
    // colours at 0 too. A mask of 0 leaves the picture as it was.
    if (px == mask) {
      d[0] = d[1] = d[2] = d[3] = 0;
      bAlphaChannel = true;
    }
  }
  stbi_image_free(pImage);
  auto* data2 = new UiImageInfo;
  data2->hBitmap = hBitmap;
  data2->nX = x;
  data2->nY = y;
  data2->bAlpha = bAlphaChannel;
  return data2;
}

// A string name without a type is first looked up in UiResourceManager, and a mapped path replaces
// it when there is one. Integer ids skip that lookup, which expects a real string.
UiImageInfo* UiRenderEngine::LoadImage(const wchar_t* bitmap, const wchar_t* type, DWORD mask, HINSTANCE instance) {
  if (bitmap == nullptr) return nullptr;
  const wchar_t* name = bitmap;
  if (type == nullptr && !IS_INTRESOURCE(bitmap)) {
    const wchar_t* mapped = UiResourceManager::GetInstance().GetImagePath(bitmap);
    if (mapped != nullptr && mapped[0] != L'\0') name = mapped;
  }
  std::vector<BYTE> bytes;
  if (!GetImageBytes(name, type, instance, &bytes)) return nullptr;
  return DecodeImage(bytes.data(), static_cast<DWORD>(bytes.size()), mask);
}

UiImageInfo* UiRenderEngine::LoadImage(UINT nID, const wchar_t* type, DWORD mask, HINSTANCE instance) {
  return LoadImage(MAKEINTRESOURCEW(nID), type, mask, instance);
}

UiImageInfo* UiRenderEngine::GdiplusLoadImage(const wchar_t* bitmap, const wchar_t* type, DWORD mask, HINSTANCE instance) {
  if (bitmap == nullptr) return nullptr;
  std::vector<BYTE> bytes;
  if (!GetImageBytes(bitmap, type, instance, &bytes)) return nullptr;
  UiImageInfo* info = DecodeImage(bytes.data(), static_cast<DWORD>(bytes.size()), mask);
  Gdiplus::Image* image = GdiplusFromBytes(bytes);
  if (info == nullptr && image == nullptr) return nullptr;
  // DecodeImage reads PNG only, so a GIF fails there yet can open in GDI+. The new info then
  // carries just pImage.
  if (info == nullptr) info = new UiImageInfo;
  info->pImage = image;
  return info;
}

// Releases everything the info owns. Each pointer is cleared after its release, so with bDelete
// false the struct survives and a second call finds nothing left to free.
void UiRenderEngine::FreeImage(UiImageInfo* bitmap, bool bDelete) {
  if (bitmap == nullptr) return;
  delete static_cast<Gdiplus::Image*>(bitmap->pImage);
  bitmap->pImage = nullptr;
  if (bitmap->hBitmap) ::DeleteObject(bitmap->hBitmap);
  bitmap->hBitmap = nullptr;
  // pBits and pSrcBits must be arrays from new[]; pointing either at a bitmap's own DIB memory
  // would break here.
  delete[] bitmap->pBits;
  bitmap->pBits = nullptr;
  delete[] bitmap->pSrcBits;
  bitmap->pSrcBits = nullptr;
  if (bDelete) delete bitmap;
}

// Recolours from pSrcBits, the untouched copy, into pBits, so repeated adjustments do not pile up.
// Images without bUseHSL or without both buffers are left alone.
void UiRenderEngine::AdjustImage(bool bUseHSL, UiImageInfo* imageInfo, short H, short S, short L) {
  if (imageInfo == nullptr || !imageInfo->bUseHSL || imageInfo->hBitmap == nullptr || imageInfo->pBits == nullptr ||
      imageInfo->pSrcBits == nullptr) {
    return;
  }
  size_t count = static_cast<size_t>(imageInfo->nX) * imageInfo->nY;
  if (!bUseHSL || (H == 180 && S == 100 && L == 100)) {
    memcpy(imageInfo->pBits, imageInfo->pSrcBits, count * 4);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    DWORD px = *reinterpret_cast<DWORD*>(imageInfo->pSrcBits + i * 4);
    float fH, fS, fL;
    RgbToHsl(px, &fH, &fS, &fL);
    // H is an offset around 180 degrees, S and L are percentages. With H at 100, a hue of 40
    // becomes -40 and wraps to 320; S at 50 halves the saturation.
    fH += (H - 180);
    if (fH <= 0) fH += 360;
    fS = fS * S / 100.0f;
    fL = fL * L / 100.0f;
    *reinterpret_cast<DWORD*>(imageInfo->pBits + i * 4) = HslToRgb(px, fH, fS, fL);
  }
}

// Unlike CreateTopDownDib, the positive height makes this bitmap bottom-up, so the memory at pBits
// starts with the lowest row. The caller deletes the bitmap and may pass null for pBits.
HBITMAP UiRenderEngine::CreateARGB32Bitmap(HDC hDC, int cx, int cy, BYTE** pBits) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = cx;
  bmi.bmiHeader.biHeight = cy;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  bmi.bmiHeader.biSizeImage = static_cast<DWORD>(cx) * cy * 4;
  void* p = nullptr;
  HBITMAP h = ::CreateDIBSection(hDC, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
  if (pBits) *pBits = static_cast<BYTE*>(p);
  return h;
}

namespace {

// Paints through `paint` into an off-screen bitmap as large as the window
// area up to rc's far corner, then copies rc out into a 32-bit ARGB bitmap,
// tinted with the filter colour when it has any alpha.
template <class PaintFn>
HBITMAP PaintToArgbBitmap(CPaintManagerUI* pManager, RECT rc, DWORD dwFilterColor, PaintFn paint) {
  // Controls paint at their window coordinates, so the first bitmap must reach from 0,0 to rc's
  // far corner. For rc {100, 50, 300, 150} it is 300 x 150, and the result is the 200 x 100 area
  // copied from 100,50.
  int cx = rc.right - rc.left;
  int cy = rc.bottom - rc.top;
  HDC hPaintDC = ::CreateCompatibleDC(pManager->GetPaintDC());
  // Created from the manager's DC, because a new memory DC holds a 1 x 1 monochrome bitmap and
  // would yield a monochrome one.
  HBITMAP hPaintBitmap = ::CreateCompatibleBitmap(pManager->GetPaintDC(), rc.right, rc.bottom);
  HBITMAP hOldPaintBitmap = static_cast<HBITMAP>(::SelectObject(hPaintDC, hPaintBitmap));
  paint(hPaintDC);
  BYTE* pBits = nullptr;
  HBITMAP hBitmap = UiRenderEngine::CreateARGB32Bitmap(pManager->GetPaintDC(), cx, cy, &pBits);
  HDC hCloneDC = ::CreateCompatibleDC(pManager->GetPaintDC());
  HBITMAP hOldBitmap = static_cast<HBITMAP>(::SelectObject(hCloneDC, hBitmap));
  ::BitBlt(hCloneDC, 0, 0, cx, cy, hPaintDC, rc.left, rc.top, SRCCOPY);
  RECT rcClone{0, 0, cx, cy};
  if (dwFilterColor > 0x00FFFFFF) UiRenderEngine::DrawColor(hCloneDC, rcClone, dwFilterColor);
  ::SelectObject(hCloneDC, hOldBitmap);
  ::DeleteDC(hCloneDC);
  ::GdiFlush();
  ::SelectObject(hPaintDC, hOldPaintBitmap);
  ::DeleteObject(hPaintBitmap);
  ::DeleteDC(hPaintDC);
  return hBitmap;
}

}  // namespace

HBITMAP UiRenderEngine::GenerateBitmap(CPaintManagerUI* pManager, RECT rc, CControlUI* pStopControl, DWORD dwFilterColor) {
  if (pManager == nullptr || pManager->GetRoot() == nullptr) return nullptr;
  return PaintToArgbBitmap(pManager, rc, dwFilterColor,
                           [&](HDC hDC) { pManager->GetRoot()->Paint(hDC, rc, pStopControl); });
}

HBITMAP UiRenderEngine::GenerateBitmap(CPaintManagerUI* pManager, CControlUI* pControl, RECT rc, DWORD dwFilterColor) {
  if (pManager == nullptr || pControl == nullptr) return nullptr;
  return PaintToArgbBitmap(pManager, rc, dwFilterColor, [&](HDC hDC) { pControl->Paint(hDC, rc, nullptr); });
}

// UiAlphaBlend falls back to this when msimg32 offers no AlphaBlend, so it must not call
// UiAlphaBlend itself. It works on two copies, the source scaled to the target size and the
// current target, and writes the mixed result back in one blit.
bool UiRenderEngine::SoftAlphaBlend(HDC hDC, int nDestX, int nDestY, int dwWidth, int dwHeight, HDC hSrcDC, int nSrcX,
                                    int nSrcY, int wSrc, int hSrc, BLENDFUNCTION ftn) {
  HDC hTempDC = ::CreateCompatibleDC(hDC);
  if (hTempDC == nullptr) return false;
  BYTE* pSrcBits = nullptr;
  HBITMAP hbmSrc = CreateARGB32Bitmap(hDC, dwWidth, dwHeight, &pSrcBits);
  if (hbmSrc == nullptr || pSrcBits == nullptr) {
    ::DeleteDC(hTempDC);
    return false;
  }
  HBITMAP hOld = static_cast<HBITMAP>(::SelectObject(hTempDC, hbmSrc));
  if (!::StretchBlt(hTempDC, 0, 0, dwWidth, dwHeight, hSrcDC, nSrcX, nSrcY, wSrc, hSrc, SRCCOPY)) {
    ::SelectObject(hTempDC, hOld);
    ::DeleteObject(hbmSrc);
    ::DeleteDC(hTempDC);
    return false;
  }
  BYTE* pDstBits = nullptr;
  // pSrcBits stays readable after hbmSrc is deselected, because the memory lives until the bitmap
  // is deleted. One DC can therefore serve both bitmaps in turn.
  HBITMAP hbmDst = CreateARGB32Bitmap(hDC, dwWidth, dwHeight, &pDstBits);
  if (hbmDst == nullptr || pDstBits == nullptr) {
    ::SelectObject(hTempDC, hOld);
    ::DeleteObject(hbmSrc);
    ::DeleteDC(hTempDC);
    return false;
  }
  ::SelectObject(hTempDC, hbmDst);
  ::BitBlt(hTempDC, 0, 0, dwWidth, dwHeight, hDC, nDestX, nDestY, SRCCOPY);
  for (int i = 0; i < dwWidth * dwHeight; ++i) {
    BYTE* s = pSrcBits + i * 4;
    BYTE* d = pDstBits + i * 4;
    double k = static_cast<double>(ftn.SourceConstantAlpha) * s[3] / 255.0 / 255.0;
    if (k < 0) k = 0;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>(s[c] * k + d[c] * (1.0 - k));
    d[3] = 0;
  }
  ::BitBlt(hDC, nDestX, nDestY, dwWidth, dwHeight, hTempDC, 0, 0, SRCCOPY);
  ::SelectObject(hTempDC, hOld);
  ::DeleteObject(hbmDst);
  ::DeleteObject(hbmSrc);
  ::DeleteDC(hTempDC);
  return true;
}

namespace {

struct Blitter {
  HDC hDC;
  HDC hMem;
  bool alpha;
  BLENDFUNCTION bf;
  void Stretch(int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
    // Small targets can leave a middle or edge piece with zero or negative size. Nothing is drawn
    // then; StretchBlt would mirror the picture for a negative size.
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    if (alpha) UiAlphaBlend(hDC, x, y, w, h, hMem, sx, sy, sw, sh, bf);
    else ::StretchBlt(hDC, x, y, w, h, hMem, sx, sy, sw, sh, SRCCOPY);
  }
  void Same(int x, int y, int w, int h, int sx, int sy) const {
    if (w <= 0 || h <= 0) return;
    if (alpha) UiAlphaBlend(hDC, x, y, w, h, hMem, sx, sy, w, h, bf);
    else ::BitBlt(hDC, x, y, w, h, hMem, sx, sy, SRCCOPY);
  }
};

bool Meets(const RECT& a, const RECT& b) {
  RECT t;
  return ::IntersectRect(&t, &a, &b) != FALSE;
}

}  // namespace

void UiRenderEngine::DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                               const RECT& rcCorners, bool bAlpha, BYTE uFade, bool hole, bool xtiled, bool ytiled) {
  if (hBitmap == nullptr) return;
  HDC hCloneDC = ::CreateCompatibleDC(hDC);
  HBITMAP hOldBitmap = static_cast<HBITMAP>(::SelectObject(hCloneDC, hBitmap));
  ::SetStretchBltMode(hDC, HALFTONE);
  // uFade scales the alpha of every pixel on top of the pixel's own alpha, so a fade below 255
  // forces blending even for an opaque image.
  Blitter b{hDC, hCloneDC, bAlpha || uFade < 255, {AC_SRC_OVER, 0, uFade, AC_SRC_ALPHA}};
  const RECT& D = rc;
  const RECT& S = rcBmpPart;
  int L = rcCorners.left, T = rcCorners.top, R = rcCorners.right, B = rcCorners.bottom;
  RECT rcTemp{};
  // Opaque, unscaled and without corners: one copy of the part inside rcPaint suffices. The source
  // start moves by the same amount: with D.left 10, rcPaint.left 30 and S.left 5, copying begins
  // at source x 25.
  if (!b.alpha && D.right - D.left == S.right - S.left && D.bottom - D.top == S.bottom - S.top && L == 0 && T == 0 && R == 0 &&
      B == 0) {
    if (::IntersectRect(&rcTemp, &rcPaint, &D)) {
      ::BitBlt(hDC, rcTemp.left, rcTemp.top, rcTemp.right - rcTemp.left, rcTemp.bottom - rcTemp.top, hCloneDC,
               S.left + rcTemp.left - D.left, S.top + rcTemp.top - D.top, SRCCOPY);
    }
  } else {
    int sw = S.right - S.left - L - R;
    int sh = S.bottom - S.top - T - B;
    if (!hole) {
      RECT md{D.left + L, D.top + T, D.right - R, D.bottom - B};
      if (Meets(md, rcPaint)) {
        int dw = md.right - md.left, dh = md.bottom - md.top;
        int sx = S.left + L, sy = S.top + T;
        if (!xtiled && !ytiled) {
          b.Stretch(md.left, md.top, dw, dh, sx, sy, sw, sh);
        } else if (xtiled && ytiled) {
          // A step of zero would never end the loops. Tiles are cut off, not squeezed, at the far
          // edge: with dw 90 and sw 20 they are 20, 20, 20, 20 and 10 wide.
          if (sw > 0 && sh > 0) {
            for (int y = 0; y < dh; y += sh) {
              int h = std::min(sh, dh - y);
              for (int x = 0; x < dw; x += sw) {
                int w = std::min(sw, dw - x);
                b.Same(md.left + x, md.top + y, w, h, sx, sy);
              }
            }
          }
        } else if (xtiled) {
          if (sw > 0) {
            for (int x = 0; x < dw; x += sw) {
              int w = std::min(sw, dw - x);
              b.Stretch(md.left + x, md.top, w, dh, sx, sy, w, sh);
            }
          }
        } else {
          if (sh > 0) {
            for (int y = 0; y < dh; y += sh) {
              int h = std::min(sh, dh - y);
              b.Stretch(md.left, md.top + y, dw, h, sx, sy, sw, h);
            }
          }
        }
      }
    }
    struct Part {
      bool on;
      RECT dst;
      int sx, sy, sw, sh;
    };
    // Corners keep their source size, while edges stretch along one direction, also when the
    // middle is tiled. A 30-wide part with corners of 5 on a 100-wide target draws its top edge
    // from 20 source columns onto 90.
    const Part parts[8] = {
        {L > 0 && T > 0, {D.left, D.top, D.left + L, D.top + T}, S.left, S.top, L, T},
        {T > 0, {D.left + L, D.top, D.right - R, D.top + T}, S.left + L, S.top, sw, T},
        {R > 0 && T > 0, {D.right - R, D.top, D.right, D.top + T}, S.right - R, S.top, R, T},
        {L > 0, {D.left, D.top + T, D.left + L, D.bottom - B}, S.left, S.top + T, L, sh},
        {R > 0, {D.right - R, D.top + T, D.right, D.bottom - B}, S.right - R, S.top + T, R, sh},
        {L > 0 && B > 0, {D.left, D.bottom - B, D.left + L, D.bottom}, S.left, S.bottom - B, L, B},
        {B > 0, {D.left + L, D.bottom - B, D.right - R, D.bottom}, S.left + L, S.bottom - B, sw, B},
        {R > 0 && B > 0, {D.right - R, D.bottom - B, D.right, D.bottom}, S.right - R, S.bottom - B, R, B},
    };
    for (const Part& p : parts) {
      if (!p.on || !Meets(p.dst, rcPaint)) continue;
      b.Stretch(p.dst.left, p.dst.top, p.dst.right - p.dst.left, p.dst.bottom - p.dst.top, p.sx, p.sy, p.sw, p.sh);
    }
  }
  ::SelectObject(hCloneDC, hOldBitmap);
  ::DeleteDC(hCloneDC);
}

// Places an image of the given size inside rcItem by the keywords found in align. An axis without
// a keyword keeps the edges the caller put in rcDest, so rcDest must be filled in beforehand.
void UiRenderEngine::AlignImageRect(const RECT& rcItem, SIZE size, const wchar_t* align, const RECT& padding, RECT& rcDest) {
  UiString a(align ? align : L"");
  int iw = rcItem.right - rcItem.left, ih = rcItem.bottom - rcItem.top;
  if (a.Find(L"left") >= 0) {
    rcDest.left = rcItem.left;
    rcDest.right = rcDest.left + size.cx;
  } else if (a.Find(L"hcenter") >= 0) {
    // A width of 40 in an item from 0 to 100 lands on 30 to 70; a left padding of 10 then moves it
    // to 40 to 80.
    rcDest.left = rcItem.left + (iw - size.cx) / 2;
    rcDest.right = rcDest.left + size.cx;
  } else if (a.Find(L"right") >= 0) {
    rcDest.left = rcItem.right - size.cx;
    rcDest.right = rcDest.left + size.cx;
  }
  if (a.Find(L"top") >= 0) {
    rcDest.top = rcItem.top;
    rcDest.bottom = rcDest.top + size.cy;
  } else if (a.Find(L"vcenter") >= 0) {
    rcDest.top = rcItem.top + (ih - size.cy) / 2;
    rcDest.bottom = rcDest.top + size.cy;
  } else if (a.Find(L"bottom") >= 0) {
    rcDest.top = rcItem.bottom - size.cy;
    rcDest.bottom = rcDest.top + size.cy;
  }
  ::OffsetRect(&rcDest, padding.left, padding.top);
  ::OffsetRect(&rcDest, -padding.right, -padding.bottom);
  if (rcDest.right > rcItem.right) rcDest.right = rcItem.right;
  if (rcDest.bottom > rcItem.bottom) rcDest.bottom = rcItem.bottom;
}

void UiRenderEngine::DrawImageGdiplus(HDC hDC, void* image, const RECT& rcDest, const RECT&, const RECT& rcSource, bool,
                                      BYTE uFade, int rotate) {
  auto* img = static_cast<Gdiplus::Image*>(image);
  if (img == nullptr) return;
  Gdiplus::Graphics graphics(hDC);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  Gdiplus::ImageAttributes attrs;
  Gdiplus::ImageAttributes* pAttrs = nullptr;
  if (uFade != 255) {
    Gdiplus::ColorMatrix m = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, uFade / 255.0f, 0}, {0, 0, 0, 0, 1}}};
    attrs.SetColorMatrix(&m);
    pAttrs = &attrs;
  }
  int w = rcDest.right - rcDest.left, h = rcDest.bottom - rcDest.top;
  if (rotate != 0) {
    Gdiplus::REAL cx = static_cast<Gdiplus::REAL>(rcDest.left + w / 2);
    Gdiplus::REAL cy = static_cast<Gdiplus::REAL>(rcDest.top + h / 2);
    // GDI+ prepends each transform, so points go through them in reverse: shifted to the origin,
    // turned, shifted back. The image thus rotates about the centre of rcDest, by degrees
    // clockwise.
    graphics.TranslateTransform(cx, cy);
    graphics.RotateTransform(static_cast<Gdiplus::REAL>(rotate));
    graphics.TranslateTransform(-cx, -cy);
  }
  graphics.DrawImage(img, Gdiplus::Rect(rcDest.left, rcDest.top, w, h), rcSource.left, rcSource.top,
                     rcSource.right - rcSource.left, rcSource.bottom - rcSource.top, Gdiplus::UnitPixel, pAttrs);
  if (rotate != 0) graphics.ResetTransform();
}

// False means there was no image to draw; an image that merely lies outside the item or the paint
// area counts as success. The looked-up info is borrowed from the manager and not freed here.
bool UiRenderEngine::DrawImageParts(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                    const wchar_t* name, const wchar_t* type, RECT rcDest, RECT rcSource, RECT rcCorner,
                                    DWORD mask, BYTE fade, int rotate, bool gdiplus, bool hole, bool xtiled, bool ytiled,
                                    HINSTANCE instance) {
  if (name == nullptr || name[0] == L'\0' || pManager == nullptr) return false;
  const UiImageInfo* data =
      pManager->GetImageEx(name, (type && type[0]) ? type : nullptr, mask, false, gdiplus, instance);
  if (data == nullptr) return false;
  if (rcSource.left == 0 && rcSource.right == 0 && rcSource.top == 0 && rcSource.bottom == 0) {
    rcSource.right = data->nX;
    rcSource.bottom = data->nY;
  }
  // AlphaBlend fails when the source rectangle reaches past the bitmap, so a right edge of 200 on
  // a 64-wide image becomes 64.
  if (rcSource.right > data->nX) rcSource.right = data->nX;
  if (rcSource.bottom > data->nY) rcSource.bottom = data->nY;
  RECT rcTemp{};
  if (!::IntersectRect(&rcTemp, &rcDest, &rcItem)) return true;
  if (!::IntersectRect(&rcTemp, &rcDest, &rcPaint)) return true;
  bool alpha = pManager->IsLayered() ? true : data->bAlpha;
  if (gdiplus) DrawImageGdiplus(hDC, data->pImage, rcDest, rcPaint, rcSource, alpha, fade, rotate);
  else DrawImage(hDC, data->hBitmap, rcDest, rcPaint, rcSource, rcCorner, alpha, fade, hole, xtiled, ytiled);
  return true;
}

bool UiRenderEngine::DrawImageInfo(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                   const ImageDrawInfo* pDrawInfo, HINSTANCE instance) {
  if (pManager == nullptr || hDC == nullptr || pDrawInfo == nullptr) return false;
  RECT rcDest = rcItem;
  const RECT& d = pDrawInfo->rcDest;
  // rcDest in the description is relative to the item, and all zeros means the whole item. Far
  // edges stop at the item: {5, 5, 200, 30} in {10, 10, 110, 60} gives {15, 15, 110, 40}.
  if (d.left != 0 || d.top != 0 || d.right != 0 || d.bottom != 0) {
    rcDest.left = rcItem.left + d.left;
    rcDest.top = rcItem.top + d.top;
    rcDest.right = std::min<LONG>(rcItem.right, rcItem.left + d.right);
    rcDest.bottom = std::min<LONG>(rcItem.bottom, rcItem.top + d.bottom);
  }
  // An explicit size overrides the rectangle above on each axis that sAlign names. Size and
  // padding are scaled for DPI before AlignImageRect places them.
  if (pDrawInfo->szImage.cx > 0 && pDrawInfo->szImage.cy > 0) {
    UiDpi* dpi = pManager->GetDPIObj();
    AlignImageRect(rcItem, dpi->GetScaledSize(pDrawInfo->szImage), pDrawInfo->sAlign,
                   dpi->GetScaledRect(pDrawInfo->rcPadding), rcDest);
  }
  return DrawImageParts(hDC, pManager, rcItem, rcPaint, pDrawInfo->sImageName, pDrawInfo->sResType, rcDest,
                        pDrawInfo->rcSource, pDrawInfo->rcCorner, pDrawInfo->dwMask, pDrawInfo->uFade, pDrawInfo->uRotate,
                        pDrawInfo->bGdiplus, pDrawInfo->bHole, pDrawInfo->bTiledX, pDrawInfo->bTiledY, instance);
}

bool UiRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                     const wchar_t* pStrImage, const wchar_t* pStrModify, HINSTANCE instance) {
  if (pManager == nullptr || hDC == nullptr) return false;
  const ImageDrawInfo* info = pManager->GetDrawInfo(pStrImage, pStrModify);
  return DrawImageInfo(hDC, pManager, rcItem, rcPaint, info, instance);
}

// Zip and folder exclude each other: with a zip name set, the resource folder serves only to
// locate the archive. Either way a miss ends in the last line, which opens name as given.
bool UiRenderEngine::ReadResourceFile(const wchar_t* name, std::vector<BYTE>* out) {
  const UiString& zipName = CPaintManagerUI::GetResourceZip();
  if (zipName.IsEmpty()) {
    if (ReadFileBytes(CPaintManagerUI::GetResourcePath() + name, out)) return true;
  } else {
    UiZipHandle* zip = nullptr;
    bool opened = false;
    // The cached handle is shared and stays open; only a handle opened here is closed below, which
    // opened keeps track of.
    if (CPaintManagerUI::IsCachedResourceZip()) {
      zip = CPaintManagerUI::GetResourceZipHandle();
    } else {
      std::string pwd = WideToAnsi(CPaintManagerUI::GetResourceZipPassword().GetData());
      zip = UiZipReader::OpenFromFile(CPaintManagerUI::GetResourcePath() + zipName, pwd.c_str());
      opened = zip != nullptr;
    }
    if (zip != nullptr) {
      UiString entry(name);
      entry.Replace(L"\\", L"/");
      int index = -1;
      UiZipEntry ze{};
      bool ok = false;
      // The declared size must be positive and within kMaxImageBytes before memory is reserved for
      // it.
      if (UiZipReader::FindItem(zip, entry, true, &index, &ze) == 0 && ze.unc_size > 0 &&
          static_cast<DWORD>(ze.unc_size) <= kMaxImageBytes) {
        out->resize(static_cast<size_t>(ze.unc_size));
        DWORD rc = UiZipReader::UnzipToMemory(zip, index, out->data(), static_cast<unsigned>(out->size()));
        ok = rc == 0 || rc == 0x600;
      }
      if (opened) UiZipReader::Close(zip);
      if (ok) return true;
    }
  }
  return ReadFileBytes(name, out);
}

}  // namespace Tesva
