#pragma once
// The installing card's image carousel: images from the configuration's
// URLs, downloaded on a thread of their own into the install-resources
// folder, or the four built into the skin. The downloaded ones are used only
// when every one of them arrived.
#include <string>

inline constexpr int kCarouselSize = 4;

// "<install-resources>\<channel id>_<app id or "Quorvex">"; empty when the
// app id is no plain file name.
std::wstring CarouselFolder();

// Body of the download thread: every configured image in list order, with
// libcurl and, when that fails, once more with WinHttp.
void DownloadCarouselImages();

// The image for position `index` (0 to 3) as the carousel shows it.
std::wstring CarouselImageAt(int index);
// The first image the installing card shows.
std::wstring FirstCarouselImage();
