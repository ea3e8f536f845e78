/*
 * Draws into one global display that holds pixels, palette, text lines and cursor. Printing goes
 * through PutChar, which paints glyphs into the pixels in graphics mode or stores characters in
 * text mode; lines, boxes and dots write pixels in either mode. Picture changes bump a counter,
 * while mode switches and text output are passed straight to the backend. ReadCell goes the other
 * way and turns pixels back into characters.
 */
#include "core/screen.h"

#include <algorithm>
#include <unordered_map>

#include "core/font.h"
#include "core/game_state.h"
#include "core/platform.h"

namespace velmora {

Display display;

namespace {

void Touch() {
  ++display.changes;
}

// Clips here, so callers may pass any coordinates. Only the low 8 bits of the colour are kept.
void SetPixel(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  display.pixels[y * kScreenWidth + x] = static_cast<std::uint8_t>(colour);
}

std::string BlankTextLine() {
  return std::string(kTextColumns, ' ');
}

// Paints one text cell of the graphics grid: glyph in the text colour, the rest colour 0.
void PaintCell(int row, int column, unsigned char code) {
  if (row < 1 || row > kTextRows || column < 1 || column > kGridColumns) return;
  const GlyphRows& glyph = Glyph(code);
  int x0 = 8 * (column - 1), y0 = 8 * (row - 1);
  for (int dy = 0; dy < 8; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      // Bit 7 is the leftmost pixel, so dx 0 shifts by 7 and dx 7 by 0.
      bool ink = (glyph[dy] >> (7 - dx)) & 1;
      SetPixel(x0 + dx, y0 + dy, ink ? display.fore : 0);
    }
  }
}

// The cursor moves on even when its cell is off the grid. Nothing scrolls: text running past row
// 25 is dropped.
void PutChar(unsigned char code) {
  if (display.mode == ScreenMode::kGraphics) {
    PaintCell(display.cursorRow, display.cursorColumn, code);
    if (++display.cursorColumn > kGridColumns) {
      display.cursorColumn = 1;
      ++display.cursorRow;
    }
    return;
  }
  if (display.cursorRow >= 1 && display.cursorRow <= kTextRows && display.cursorColumn >= 1 &&
      display.cursorColumn <= kTextColumns) {
    display.textLines[display.cursorRow - 1][display.cursorColumn - 1] = static_cast<char>(code);
  }
  if (++display.cursorColumn > kTextColumns) {
    display.cursorColumn = 1;
    ++display.cursorRow;
  }
}

}  // namespace

void ResetDisplay() {
  display = Display{};
  // A fresh Display has empty strings here; PutChar writes by column index and needs all 80
  // characters present.
  display.textLines.fill(BlankTextLine());
}

void SetGraphicsMode() {
  display.mode = ScreenMode::kGraphics;
  display.pixels.fill(0);
  display.cursorRow = display.cursorColumn = 1;
  Touch();
  CurrentBackend().ModeChanged();
}

void SetTextMode() {
  display.mode = ScreenMode::kText;
  display.textLines.fill(BlankTextLine());
  display.cursorRow = display.cursorColumn = 1;
  Touch();
  CurrentBackend().ModeChanged();
}

void ResetPalette() {
  display.palette.fill(Rgb6{});
  Touch();
}

void SetPaletteEntry(float index, float red, float green, float blue) {
  int i = Whole(index);
  if (i < 0 || i >= kPaletteSize) return;
  // Out-of-range components are held to the ends: 70 becomes 63 and -5 becomes 0.
  auto component = [](float c) { return static_cast<std::uint8_t>(std::clamp(Whole(c), 0, 63)); };
  display.palette[i] = Rgb6{component(red), component(green), component(blue)};
  Touch();
}

void SetTextColour(float fore, float back) {
  display.fore = Whole(fore) & 0xFF;
  display.back = Whole(back) & 0xFF;
}

void ClearScreen() {
  display.cursorRow = display.cursorColumn = 1;
  if (display.mode == ScreenMode::kGraphics) {
    display.pixels.fill(0);
    Touch();
    return;
  }
  display.textLines.fill(BlankTextLine());
  // No Touch here, since the text screen is not part of the picture that the change count covers.
  CurrentBackend().TextScreenCleared();
}

void MoveCursor(float row, float column) {
  display.cursorRow = Whole(row);
  display.cursorColumn = Whole(column);
}

void PrintText(std::string_view text) {
  for (char c : text) PutChar(static_cast<unsigned char>(c));
  if (display.mode == ScreenMode::kGraphics) {
    Touch();
  } else {
    CurrentBackend().WriteText(text);
  }
}

void PrintLine(std::string_view text) {
  PrintText(text);
  // A text that fills the row has already wrapped in PutChar, so this skips a row: 40 characters
  // from column 1 of row 5 in graphics mode leave the cursor on row 7.
  display.cursorColumn = 1;
  ++display.cursorRow;
  if (display.mode == ScreenMode::kText) CurrentBackend().WriteText("\n");
}

void PlotPixel(float x, float y, float colour) {
  SetPixel(Whole(x), Whole(y), Whole(colour));
  Touch();
}

void DrawLine(float x1, float y1, float x2, float y2, float colour) {
  int ax = Whole(x1), ay = Whole(y1), bx = Whole(x2), by = Whole(y2), c = Whole(colour);
  // Bresenham, so any line works; the game itself only draws level and upright ones.
  int dx = std::abs(bx - ax), sx = ax < bx ? 1 : -1;
  int dy = -std::abs(by - ay), sy = ay < by ? 1 : -1;
  // From (0,0) to (3,1), dx is 3, dy is -1 and err starts at 2; the points drawn are (0,0), (1,0),
  // (2,1) and (3,1). Both steps test the same e2, so one pass can move diagonally.
  int err = dx + dy;
  for (;;) {
    SetPixel(ax, ay, c);
    if (ax == bx && ay == by) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      ax += sx;
    }
    if (e2 <= dx) {
      err += dx;
      ay += sy;
    }
  }
  Touch();
}

void FillBox(float x1, float y1, float x2, float y2, float colour) {
  int left = std::max(std::min(Whole(x1), Whole(x2)), 0);
  int right = std::min(std::max(Whole(x1), Whole(x2)), kScreenWidth - 1);
  int top = std::max(std::min(Whole(y1), Whole(y2)), 0);
  int bottom = std::min(std::max(Whole(y1), Whole(y2)), kScreenHeight - 1);
  auto c = static_cast<std::uint8_t>(Whole(colour));
  for (int y = top; y <= bottom; ++y) {
    // A box wholly off to one side clips to an empty span: x 330 to 340 gives left 330 and right
    // 319. Filling that would run the pointers backwards.
    if (left > right) break;
    std::fill(&display.pixels[y * kScreenWidth + left],
              &display.pixels[y * kScreenWidth + right] + 1, c);
  }
  Touch();
}

namespace {

std::uint64_t GlyphKey(const GlyphRows& rows) {
  std::uint64_t key = 0;
  // The eight rows pack into 64 bits with the top row in the highest byte, so equal keys mean
  // equal pictures.
  for (std::uint8_t r : rows) key = (key << 8) | r;
  return key;
}

// Which character each glyph picture belongs to; the font has no two pictures alike.
const std::unordered_map<std::uint64_t, int>& GlyphLookup() {
  static const std::unordered_map<std::uint64_t, int> lookup = [] {
    std::unordered_map<std::uint64_t, int> table;
    // Later entries overwrite earlier ones, so counting down would let the lowest code win if two
    // pictures matched.
    for (int code = 255; code >= 0; --code) {
      const GlyphRows& rows = Glyph(static_cast<unsigned char>(code));
      std::uint64_t key = GlyphKey(rows);
      // Other codes with an empty picture are skipped, so a blank cell reads as a space.
      if (key == 0 && code != ' ') continue;
      table[key] = code;
    }
    return table;
  }();
  return lookup;
}

}  // namespace

int ReadCell(int row, int column) {
  if (row < 1 || row > kTextRows || column < 1 || column > kGridColumns) return -1;
  int x0 = 8 * (column - 1), y0 = 8 * (row - 1);
  int ink = 0;
  GlyphRows rows{};
  for (int dy = 0; dy < 8; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      int p = PixelAt(x0 + dx, y0 + dy);
      if (p == 0) continue;
      // A second colour other than 0 means the cell is not one printed glyph.
      if (ink != 0 && p != ink) return -1;
      ink = p;
      // Same bit order as PaintCell, so a painted cell gives back its glyph's rows.
      rows[dy] |= static_cast<std::uint8_t>(0x80 >> dx);
    }
  }
  auto found = GlyphLookup().find(GlyphKey(rows));
  return found == GlyphLookup().end() ? -1 : found->second;
}

std::array<std::string, kTextRows> ReadTextGrid() {
  std::array<std::string, kTextRows> grid;
  for (int row = 1; row <= kTextRows; ++row) {
    std::string& line = grid[row - 1];
    for (int column = 1; column <= kGridColumns; ++column) {
      int code = ReadCell(row, column);
      if (code == 16) {
        line += "\u25BA";
      } else if (code >= 32 && code < 127) {
        line += static_cast<char>(code);
      } else {
        // Covers -1 and also recognised glyphs outside 32 to 126, apart from 16.
        line += "\uFFFD";
      }
    }
  }
  return grid;
}

}  // namespace velmora
