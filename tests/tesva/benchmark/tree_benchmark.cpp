// Prints how long building a 500-control tree from XML and painting it once
// off-screen take.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tesva/core/control.h"
#include "tesva/core/dialog_builder.h"
#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

int main() {
  std::wstring xml = L"<Window><VerticalLayout bkcolor=\"#FFFFFFFF\">";
  // Starts at 1 for the vertical layout. The 50 rows add 1 + 9 controls each, so 501 is printed;
  // the Window element is not counted.
  int controls = 1;
  for (int row = 0; row < 50; ++row) {
    xml += L"<HorizontalLayout height=\"12\" childpadding=\"2\">";
    ++controls;
    for (int col = 0; col < 9; ++col) {
      // The number has six digits that are read as a hex colour and differ for each control: row
      // 3, column 4 gives #FF100034.
      xml += L"<Control width=\"20\" bkcolor=\"#FF" + std::to_wstring(100000 + row * 10 + col) + L"\" bordersize=\"1\" bordercolor=\"#FF000000\"/>";
      ++controls;
    }
    xml += L"</HorizontalLayout>";
  }
  xml += L"</VerticalLayout></Window>";

  LARGE_INTEGER freq, t0, t1, t2;
  ::QueryPerformanceFrequency(&freq);
  Tesva::CPaintManagerUI pm;
  ::QueryPerformanceCounter(&t0);
  Tesva::UiDialogBuilder builder;
  Tesva::CControlUI* root = builder.Create(xml.c_str(), nullptr, nullptr, &pm);
  pm.AttachDialog(root);
  // Layout happens in SetPos, so it counts towards the build time.
  root->SetPos(RECT{0, 0, 400, 800}, false);
  ::QueryPerformanceCounter(&t1);
  // Creating the DC and the bitmap falls after t1 and so counts towards the paint time.
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  BYTE* bits = nullptr;
  HBITMAP bmp = Tesva::UiRenderEngine::CreateARGB32Bitmap(screen, 400, 800, &bits);
  HGDIOBJ old = ::SelectObject(dc, bmp);
  // GDI may batch drawing calls, so the flush after Paint makes t2 include them.
  root->Paint(dc, RECT{0, 0, 400, 800}, nullptr);
  ::GdiFlush();
  ::QueryPerformanceCounter(&t2);
  // Ticks times 1000 over ticks per second gives milliseconds: 25,000 ticks at 10 MHz are 2.5 ms.
  double build = 1000.0 * (t1.QuadPart - t0.QuadPart) / freq.QuadPart;
  double paint = 1000.0 * (t2.QuadPart - t1.QuadPart) / freq.QuadPart;
  std::printf("controls: %d\nbuild_and_layout_ms: %.2f\npaint_offscreen_ms: %.2f\n", controls, build, paint);
  ::SelectObject(dc, old);
  ::DeleteObject(bmp);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  return 0;
}
