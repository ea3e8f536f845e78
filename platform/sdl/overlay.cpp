/*
 * Paints a framed, lettered box straight into a frame's palette-index pixels. It first picks two
 * colours from the frame's own palette, then fills the box, and sets the letters last because the
 * fill would cover them.
 */
#include "platform/sdl/overlay.h"

#include <string_view>

#include "core/font.h"

namespace velmora {

namespace {

int Brightness(const Rgb6& c) {
  return 3 * c.r + 6 * c.g + c.b;  // roughly as the eye weighs them
}

}  // namespace

void DrawPausedNotice(Frame* frame) {
  // Both searches start from entry 0, so the loop begins at 1; on a tie the lower index stays.
  int dark = 0, light = 0;
  for (int i = 1; i < kPaletteSize; ++i) {
    if (Brightness(frame->palette[i]) < Brightness(frame->palette[dark])) dark = i;
    if (Brightness(frame->palette[i]) > Brightness(frame->palette[light])) light = i;
  }
  const PictureRect& box = kPausedBox;
  auto plot = [&](int x, int y, int colour) {
    frame->pixels[static_cast<std::size_t>(y) * kScreenWidth + x] =
        static_cast<std::uint8_t>(colour);
  };
  for (int y = box.y; y < box.y + box.h; ++y) {
    for (int x = box.x; x < box.x + box.w; ++x) {
      const bool edge =
          y == box.y || y == box.y + box.h - 1 || x == box.x || x == box.x + box.w - 1;
      plot(x, y, edge ? light : dark);
    }
  }
  constexpr std::string_view kText = "Paused";
  // Six letters of 8 pixels take 48 of the box's 72, so the text starts at 124 + 12 = 136, and its
  // top is 90 + 6 = 96.
  const int left = box.x + (box.w - 8 * static_cast<int>(kText.size())) / 2;
  const int top = box.y + (box.h - 8) / 2;
  for (std::size_t i = 0; i < kText.size(); ++i) {
    const GlyphRows& glyph = Glyph(static_cast<unsigned char>(kText[i]));
    for (int row = 0; row < 8; ++row) {
      for (int bit = 0; bit < 8; ++bit) {
        // The high bit is the leftmost pixel; clear bits leave the fill showing.
        if (glyph[row] & (0x80 >> bit))
          plot(left + 8 * static_cast<int>(i) + bit, top + row, light);
      }
    }
  }
}

}  // namespace velmora
