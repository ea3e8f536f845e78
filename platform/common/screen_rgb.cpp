/*
 * Looks up each pixel's palette entry and widens its 6-bit components to bytes, so that 63 becomes
 * 255 and 32 becomes 130.
 */
#include "core/screen.h"
#include "platform/common/png_file.h"

namespace velmora {

std::vector<std::uint8_t> ScreenRgb() {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
  for (std::size_t i = 0; i < display.pixels.size(); ++i) {
    const Rgb6& c = display.palette[display.pixels[i]];
    rgb[i * 3] = Expand6(c.r);
    rgb[i * 3 + 1] = Expand6(c.g);
    rgb[i * 3 + 2] = Expand6(c.b);
  }
  return rgb;
}

}  // namespace velmora
