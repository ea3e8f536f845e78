#include "platform/sdl/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/common/png_file.h"
#include "platform/sdl/scaler.h"

namespace velmora {

namespace {

// The shape of the shown picture, as width : height.
void AspectRatio(const WindowOptions& options, int* across, int* down) {
  *across = options.aspect ? 4 : 8;
  *down = options.aspect ? 3 : 5;
}

// The size the picture has at scale 1: 320 x 240 (each pixel 1.2 times as tall as wide) or
// 320 x 200 with square pixels.
int BaseHeight(const WindowOptions& options) {
  return options.aspect ? 240 : kScreenHeight;
}

}  // namespace

void WholePixelScale(int width, int height, bool aspect, int* across, int* down) {
  // Each game pixel is 1.2 times as tall as wide on a 4:3 monitor, square with aspect off.
  const double wanted = aspect ? 1.2 : 1.0;
  *across = *down = 0;
  double best = 0;
  for (int a = 1; a <= width / kScreenWidth; ++a) {
    for (int b = 1; b <= height / kScreenHeight; ++b) {
      const double off = std::abs(std::log(static_cast<double>(b) / a / wanted));
      const bool nearer = *across == 0 || off < best - 1e-9;
      const bool asNearAndLarger = std::abs(off - best) <= 1e-9 && a * b > *across * *down;
      if (nearer || asNearAndLarger) {
        *across = a;
        *down = b;
        best = off;
      }
    }
  }
}

PictureLayout ComputeLayout(int width, int height, const WindowOptions& options) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  int across = 0, down = 0;
  AspectRatio(options, &across, &down);
  PictureLayout layout;
  PictureRect& dest = layout.dest;
  int pixelAcross = 0, pixelDown = 0;
  if (options.integerScale)
    WholePixelScale(width, height, options.aspect, &pixelAcross, &pixelDown);
  if (pixelAcross > 0) {
    dest.w = kScreenWidth * pixelAcross;
    dest.h = kScreenHeight * pixelDown;
    layout.wholePixels = true;
  } else if (static_cast<long long>(width) * down <= static_cast<long long>(height) * across) {
    dest.w = width;  // as wide as the window, bars above and below
    dest.h = std::max(1, static_cast<int>(std::lround(static_cast<double>(width) * down / across)));
  } else {
    dest.h = height;  // as tall as the window, bars left and right
    dest.w =
        std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * across / down)));
  }
  dest.x = (width - dest.w) / 2;
  dest.y = (height - dest.h) / 2;
  layout.prescale = std::max(1, std::min(dest.w / kScreenWidth, dest.h / kScreenHeight));
  return layout;
}

void DefaultWindowSize(const WindowOptions& options, int* width, int* height) {
  int across = 0, down = 0;
  AspectRatio(options, &across, &down);
  *width = kScreenWidth * std::max(1, options.scale);
  *height = *width * down / across;
}

std::vector<std::uint8_t> ScaleFrameRgb(const Frame& frame, int prescale, int width, int height,
                                        bool smooth) {
  PixelLookup lookup;
  for (int i = 0; i < kPaletteSize; ++i) {
    const Rgb6& c = frame.palette[i];
    lookup[i] = static_cast<std::uint32_t>(Expand6(c.r)) << 16 |
                static_cast<std::uint32_t>(Expand6(c.g)) << 8 | Expand6(c.b);
  }
  FrameScaler scaler;
  scaler.Configure(width, height, prescale, smooth);
  std::vector<std::uint32_t> shown(static_cast<std::size_t>(scaler.Width()) * scaler.Height());
  scaler.Scale(frame.pixels.data(), lookup, shown.data(),
               scaler.Width() * static_cast<int>(sizeof(std::uint32_t)));
  std::vector<std::uint8_t> rgb;
  rgb.reserve(shown.size() * 3);
  for (std::uint32_t pixel : shown) {
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
    rgb.push_back(static_cast<std::uint8_t>(pixel));
  }
  return rgb;
}

void ScreenshotSize(const WindowOptions& options, int* width, int* height) {
  if (options.integerScale) {
    // Whole pixels in the screenshot too: 5 x 6 screen pixels a game pixel at 4:3, 4 x 4 square.
    *width = kScreenWidth * (options.aspect ? 5 : 4);
    *height = kScreenHeight * (options.aspect ? 6 : 4);
    return;
  }
  *width = kScreenWidth * 4;
  *height = BaseHeight(options) * 4;
}

std::string ScreenshotName(std::time_t when, int attempt) {
  std::tm local{};
  localtime_r(&when, &local);
  char name[64];
  std::strftime(name, sizeof name, "velmora-%Y%m%d-%H%M%S", &local);
  std::string text = name;
  if (attempt > 1) text += "-" + std::to_string(attempt);
  return text + ".png";
}

}  // namespace velmora
