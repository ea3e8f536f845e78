// The window's and the menu entry's icon: a paddle sending the ball back, on a dark court tile.
#pragma once

#include <cstdint>
#include <vector>

namespace gfxgen {

// The icon sizes written, in pixels a side; the desktop's hicolor theme takes each of them.
inline constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// An RGBA picture, row by row, 4 bytes a pixel, alpha last (not premultiplied).
struct RgbaImage {
  int w = 0;
  int h = 0;
  std::vector<uint8_t> px;
};

// Called by main for each of kIconSizes: the icon drawn at `size` x `size`, antialiased, with
// a transparent surround.
RgbaImage BuildIcon(int size);

}  // namespace gfxgen
