#pragma once
// What changed between two pictures of the game screen, as a few rectangles, so that the page
// redraws only those parts of its canvas: in a match only the ball, the paddles and the score
// move, and the browser then has a small part of the page to put on screen, not all of it.
// Plain code with no browser calls, so that it is tested natively.

#include <array>
#include <cstdint>
#include <vector>

#include "core/screen.h"

namespace velmora {

// A rectangle of the 320 x 200 screen, in pixels.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The pixels of the screen, one palette index each, row by row.
using ScreenPixels = std::array<std::uint8_t, kScreenWidth * kScreenHeight>;

// Rectangles that together cover every pixel that differs between `before` and `after`, do not
// overlap, and lie inside the screen: blocks of kTileWidth x kTileHeight, joined along a row and
// then down the screen where they line up. Empty when the pictures are the same.
std::vector<ScreenRect> ChangedRects(const ScreenPixels& before, const ScreenPixels& after);

// The size of the blocks ChangedRects works in.
inline constexpr int kTileWidth = 16;
inline constexpr int kTileHeight = 8;

}  // namespace velmora
