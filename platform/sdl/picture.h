#pragma once
// Where the 320 x 200 picture goes in the window and how it is scaled there, and the picture
// itself as the window last showed it. Nothing here needs a window, so tests call it directly.

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/screen.h"
#include "platform/interactive/changed_rects.h"
#include "platform/interactive/window_options.h"

namespace velmora {

// A rectangle in window pixels.
struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PictureRect&) const = default;
};

// How the picture fills a window: its rectangle (the rest are bars in palette entry 0's
// colour) and the whole-number factor of the blocky nearest step that comes before the last,
// fractional step.
struct PictureLayout {
  PictureRect dest;
  int prescale = 1;
  bool wholePixels = false;  // every game pixel is the same whole block: nearest scaling only
  bool operator==(const PictureLayout&) const = default;
};

// The picture's rectangle in a window of `width` x `height` pixels: as large as fits, 4:3 (or
// 8:5 with aspect off), centred. With integerScale every game pixel is `across` x `down` screen
// pixels, the pair of WholePixelScale, letterboxed; when not even 1 x 1 fits, as without it.
// Called by the presenter on every present and by tests.
PictureLayout ComputeLayout(int width, int height, const WindowOptions& options);

// The whole numbers of screen pixels across and down that each game pixel takes with --integer:
// of the pairs that fit a `width` x `height` window, the one whose shape is nearest the
// aspect's (1.2 times as tall as wide at 4:3, so 5 x 6 where it fits; square with aspect off),
// the largest of equally near ones. Both 0 when not even 1 x 1 fits. Called by ComputeLayout
// and tests.
void WholePixelScale(int width, int height, bool aspect, int* across, int* down);

// The window's size on opening: scale x 320 wide, 3/4 (or 5/8) of that tall. Called by the
// presenter.
void DefaultWindowSize(const WindowOptions& options, int* width, int* height);

// The frame scaled the way the window scales it: whole-number nearest by `prescale`, then to
// width x height, linear when `smooth`, else nearest all the way. Returns RGB bytes, rows top
// to bottom. Called for F12 screenshots and by tests.
std::vector<std::uint8_t> ScaleFrameRgb(const Frame& frame, int prescale, int width, int height,
                                        bool smooth);

// The width and height of an F12 screenshot: 1280 x 960 at 4:3, 1280 x 800 with aspect off;
// with integerScale 1600 x 1200 (5 x 6 a game pixel) or 1280 x 800.
// Called by the backend and tests.
void ScreenshotSize(const WindowOptions& options, int* width, int* height);

// "velmora-YYYYMMDD-HHMMSS.png" for the local time `when`, and for later attempts at a free
// name "velmora-YYYYMMDD-HHMMSS-2.png", "-3" and so on, so that screenshots taken within one
// second keep apart. Called by the F12 key.
std::string ScreenshotName(std::time_t when, int attempt = 1);

}  // namespace velmora
