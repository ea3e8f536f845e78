#pragma once
// One still of the game screen, and what changed between two of them as a few rectangles, so
// that a backend redraws only those parts: in a match only the ball, the paddles and the score
// move, and the web page then has a small part of its canvas to put on screen, not all of it.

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

// The whole screen as one rectangle.
inline constexpr ScreenRect kWholeScreen{0, 0, kScreenWidth, kScreenHeight};

// One still of the graphics screen: its palette indices and its palette.
struct Frame {
  ScreenPixels pixels{};
  std::array<Rgb6, kPaletteSize> palette{};
};

// Whether the display shows the same picture as `frame`.
bool SameAsDisplay(const Frame& frame);
// Copies the display's pixels and palette into `frame`.
void CaptureDisplay(Frame* frame);

// The size of the blocks ChangedRects works in.
inline constexpr int kTileWidth = 16;
inline constexpr int kTileHeight = 8;

}  // namespace velmora
