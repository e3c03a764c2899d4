// What the paint manager makes of a dropped picture: a packed DIB becomes
// the window's image only when its header fits the block it came in, and a
// dropped bitmap file is loaded by its name.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tesva/tesva_test_helpers.h"

using namespace Tesva;

namespace {

// Keeps the images the drop hands the window.
class DropWindow : public tesvatest::ManagedWindow {
 public:
  // The manager hands each bitmap over with the message, so the window owns it. Handles that Drop
  // returns are borrowed and end with the window.
  ~DropWindow() {
    for (HBITMAP b : images) ::DeleteObject(b);
  }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    // The lParam is a bitmap handle only when wParam says IMAGE_BITMAP, so other image types go on
    // to the base class. The 0 returned tells the sender that no earlier image was replaced.
    if (uMsg == STM_SETIMAGE && wParam == IMAGE_BITMAP) {
      images.push_back(reinterpret_cast<HBITMAP>(lParam));
      return 0;
    }
    return tesvatest::ManagedWindow::HandleMessage(uMsg, wParam, lParam);
  }
  std::vector<HBITMAP> images;
};

// A packed DIB: header, colour table (or masks) and pixels.
std::vector<BYTE> Dib(int width, int height, WORD bits, DWORD compression = BI_RGB, DWORD colours = 0) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(h);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = compression;
  h.biClrUsed = colours;
  // Up to 8 bits, a colour count of 0 stands for the full table: 8 bits give 256 entries of 4
  // bytes, 1024 in all, while a count of 3 gives 12. Above 8 bits a count of 0 means no table.
  size_t table = bits <= 8 ? (colours ? colours : (1u << bits)) * sizeof(RGBQUAD) : colours * sizeof(RGBQUAD);
  if (compression == BI_BITFIELDS) table += 3 * sizeof(DWORD);
  // Rows are padded to whole DWORDs: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 DWORDs,
  // so 16 bytes.
  size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // A negative height marks a top-down picture, so the size is taken from its absolute value.
  std::vector<BYTE> dib(sizeof(h) + table + stride * (height < 0 ? -height : height), 0x80);
  std::memcpy(dib.data(), &h, sizeof(h));
  if (compression == BI_BITFIELDS) {
    DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(dib.data() + sizeof(h), masks, sizeof(masks));
  }
  return dib;
}

// A moveable block is a handle, not an address, and must be locked before bytes are copied in. The
// caller owns the result; here Drop frees it.
HGLOBAL Global(const std::vector<BYTE>& bytes) {
  HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  void* p = ::GlobalLock(h);
  std::memcpy(p, bytes.data(), bytes.size());
  ::GlobalUnlock(h);
  return h;
}

SIZE BitmapSize(HBITMAP b) {
  BITMAP bm{};
  ::GetObjectW(b, sizeof(bm), &bm);
  return SIZE{bm.bmWidth, bm.bmHeight};
}

// Drops one medium on the window; the image it got, if any.
HBITMAP Drop(DropWindow& w, CLIPFORMAT format, HGLOBAL block) {
  FORMATETC fmt{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block;
  // The window is reused for many drops, so only a grown list proves that this drop made an image;
  // otherwise a refused drop would return the previous one.
  const size_t before = w.images.size();
  DWORD effect = DROPEFFECT_COPY;
  // The block is freed right after this call, so the image must not depend on its memory once
  // OnDrop has returned.
  w.pm.OnDrop(&fmt, medium, &effect);
  ::GlobalFree(block);
  return w.images.size() > before ? w.images.back() : nullptr;
}

}  // namespace

TEST(PaintManagerDrop, DibBecomesTheImageOnlyWhenItsHeaderFitsItsBlock) {
  DropWindow w;
  ASSERT_TRUE(w.Open(100, 100));
  auto cut = [](std::vector<BYTE> dib, size_t size) {
    dib.resize(size);
    return dib;
  };
  // The header is changed after the block was sized, so it claims something its bytes do not
  // match.
  auto withHeader = [](std::vector<BYTE> dib, auto edit) {
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    edit(*h);
    return dib;
  };
  // The short table makes a block of 40 + 12 + 8 = 60 bytes, which fits only if biClrUsed is
  // honoured instead of 256 entries. The cut block keeps 40 + 12 bytes, one of the two 12-byte
  // rows its header promises.
  struct Case {
    const char* what;
    std::vector<BYTE> dib;
    LONG width, height;  // 0: no image
  } cases[] = {
      {"32 bits", Dib(3, 2, 32), 3, 2},
      {"top-down 24 bits", Dib(5, -4, 24), 5, 4},
      {"8 bits with a full table", Dib(4, 2, 8), 4, 2},
      {"8 bits with a short table", Dib(4, 2, 8, BI_RGB, 3), 4, 2},
      {"16 bits with masks", Dib(2, 2, 16, BI_BITFIELDS), 2, 2},
      {"pixels beyond the block", withHeader(Dib(2, 2, 32), [](BITMAPINFOHEADER& h) { h.biWidth = 2000; h.biHeight = 2000; }), 0, 0},
      {"last row cut off", cut(Dib(3, 2, 32), sizeof(BITMAPINFOHEADER) + 12), 0, 0},
      {"header beyond the block", withHeader(Dib(2, 2, 32), [](BITMAPINFOHEADER& h) { h.biSize = 0x7FFFFFF0; }), 0, 0},
      {"header too small", withHeader(Dib(2, 2, 32), [](BITMAPINFOHEADER& h) { h.biSize = 8; }), 0, 0},
      {"colour table beyond the block", withHeader(Dib(2, 2, 8), [](BITMAPINFOHEADER& h) { h.biClrUsed = 0x10000000; }), 0, 0},
      {"block shorter than a header", cut(Dib(2, 2, 32), 20), 0, 0},
      {"no width", withHeader(Dib(2, 2, 32), [](BITMAPINFOHEADER& h) { h.biWidth = 0; }), 0, 0},
      {"odd bit count", withHeader(Dib(2, 2, 32), [](BITMAPINFOHEADER& h) { h.biBitCount = 7; }), 0, 0},
  };
  for (const Case& c : cases) {
    HBITMAP image = Drop(w, CF_DIB, Global(c.dib));
    if (c.width == 0) {
      EXPECT_EQ(image, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(image, nullptr) << c.what;
    SIZE size = BitmapSize(image);
    EXPECT_EQ(size.cx, c.width) << c.what;
    EXPECT_EQ(size.cy, c.height) << c.what;
  }
}

TEST(PaintManagerDrop, FirstDroppedFileIsLoadedAsABitmap) {
  DropWindow w;
  ASSERT_TRUE(w.Open(100, 100));
  // A bitmap file of 3 by 2 pixels, written for the test.
  std::vector<BYTE> dib = Dib(3, 2, 24);
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfSize = static_cast<DWORD>(sizeof(fh) + dib.size());
  // 24-bit pixels have no colour table, so they start right after the two headers, at 14 + 40 =
  // 54.
  fh.bfOffBits = sizeof(fh) + sizeof(BITMAPINFOHEADER);
  std::filesystem::path file = std::filesystem::temp_directory_path() / L"tesva_drop_test.bmp";
  {
    // The enclosing block closes the stream, so the file is complete on disk before the drop reads
    // it. Binary mode keeps bytes equal to a newline from being expanded.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&fh), sizeof(fh));
    out.write(reinterpret_cast<const char*>(dib.data()), static_cast<std::streamsize>(dib.size()));
  }
  // DROPFILES, then the names (wide), each ended, and an empty one.
  std::wstring names = file.wstring() + L'\0' + L"C:\\second.bmp" + L'\0' + L'\0';
  std::vector<BYTE> drop(sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
  DROPFILES df{};
  // pFiles is the offset of the names from the start of the structure, not a pointer.
  df.pFiles = sizeof(DROPFILES);
  df.fWide = TRUE;
  std::memcpy(drop.data(), &df, sizeof(df));
  std::memcpy(drop.data() + sizeof(df), names.data(), names.size() * sizeof(wchar_t));
  HBITMAP image = Drop(w, CF_HDROP, Global(drop));
  // Removed before the assertions, so that a failing one does not leave the file behind.
  std::filesystem::remove(file);
  ASSERT_NE(image, nullptr);
  SIZE size = BitmapSize(image);
  EXPECT_EQ(size.cx, 3);
  EXPECT_EQ(size.cy, 2);
}
