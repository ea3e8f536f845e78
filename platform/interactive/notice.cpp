/*
 * Draws a message box over a copy of a picture, so the caller's frame stays untouched. The ink
 * colour is settled first, because the border and the letters share it. The box is then sized from
 * the longest line and the number of lines, and painted from the outside in: border, dark inside,
 * letters.
 */
#include "platform/interactive/notice.h"

#include <algorithm>

#include "core/font.h"

namespace velmora {

namespace {

constexpr int kLineHeight = 10;
constexpr int kMargin = 8;

// Both corners are included, and the part outside the screen is cut off.
void Fill(Frame& frame, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  for (int y = std::max(0, y1); y <= std::min(kScreenHeight - 1, y2); ++y) {
    for (int x = std::max(0, x1); x <= std::min(kScreenWidth - 1, x2); ++x) {
      frame.pixels[y * kScreenWidth + x] = colour;
    }
  }
}

}  // namespace

Frame NoticeFrame(const Frame& under, const std::vector<std::string>& lines) {
  Frame frame = under;
  // The brightest entry, for the text and the frame around it.
  int ink = 0, inkLight = -1;
  // Starts at 1 because the box is filled with entry 0, which the ink must differ from.
  for (int i = 1; i < kPaletteSize; ++i) {
    const Rgb6& c = frame.palette[i];
    const int light = c.r + c.g + c.b;
    if (light > inkLight) {
      ink = i;
      inkLight = light;
    }
  }
  // The sum reaches 189 at most (3 times 63). Below 120 entry 255 becomes white, so pixels of the
  // picture that already use it turn white too.
  if (inkLight < 120) {
    ink = 255;
    frame.palette[ink] = Rgb6{63, 63, 63};
  }
  std::size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  const int columns = static_cast<int>(std::min<std::size_t>(widest, kScreenWidth / 8 - 2));
  const int width = columns * 8 + 2 * kMargin;
  // The last line needs no 2-pixel gap below its 8 rows: two lines give 2 * 10 - 2 + 16 = 34.
  const int height = static_cast<int>(lines.size()) * kLineHeight - 2 + 2 * kMargin;
  const int left = (kScreenWidth - width) / 2, top = (kScreenHeight - height) / 2;
  Fill(frame, left - 1, top - 1, left + width, top + height, static_cast<std::uint8_t>(ink));
  Fill(frame, left, top, left + width - 1, top + height - 1, 0);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string text = lines[n].substr(0, static_cast<std::size_t>(columns));
    const int x0 = (kScreenWidth - static_cast<int>(text.size()) * 8) / 2;
    const int y0 = top + kMargin + static_cast<int>(n) * kLineHeight;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const GlyphRows& glyph = Glyph(static_cast<unsigned char>(text[i]));
      for (int row = 0; row < 8; ++row) {
        for (int bit = 0; bit < 8; ++bit) {
          if (glyph[row] & (0x80 >> bit)) {
            frame.pixels[(y0 + row) * kScreenWidth + x0 + static_cast<int>(i) * 8 + bit] =
                static_cast<std::uint8_t>(ink);
          }
        }
      }
    }
  }
  return frame;
}

}  // namespace velmora
