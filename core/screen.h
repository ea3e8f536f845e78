#pragma once
// The display memory: a 320 x 200 screen of palette indices with a 40 x 25 text grid over it,
// and an 80 x 25 text screen for the farewell. All drawing happens here, in shared code, so
// every backend shows exactly the same pixels.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kTextRows = 25;
constexpr int kGridColumns = 40;  // text columns over the graphics screen
constexpr int kTextColumns = 80;  // columns of the text screen
constexpr int kPaletteSize = 256;

enum class ScreenMode { kText, kGraphics };

struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;  // 0 to 63 each
  bool operator==(const Rgb6&) const = default;
};

struct Display {
  ScreenMode mode = ScreenMode::kText;
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  std::array<Rgb6, kPaletteSize> palette{};
  std::array<std::string, kTextRows> textLines{};  // the text screen, 80 columns each
  int cursorRow = 1, cursorColumn = 1;
  int fore = 7, back = 0;
  // Bumped on every write to the pixels or the palette, so a backend can tell that the
  // picture may have changed since it last showed it.
  std::uint64_t changes = 0;
};

// The display the game draws on; backends read it to show it.
extern Display display;

// Puts the display back to its power-on state (text mode, all black); called by
// ResetMachine.
void ResetDisplay();

// Switches to the 320 x 200 graphics screen, all pixels 0. Called once at start-up.
void SetGraphicsMode();
// Switches to the 80-column text screen; the window goes away. Called by the farewell.
void SetTextMode();
// Restores the default palette: every entry black. Called at start-up.
void ResetPalette();
// Sets one palette entry to 6-bit components; the screen shows the new colour at once.
void SetPaletteEntry(float index, float red, float green, float blue);
// Sets the colour of text printed from now on; the background is always 0 on graphics.
void SetTextColour(float fore, float back = 0);
// Graphics: every pixel 0; text: every cell blank. The cursor goes to row 1, column 1.
void ClearScreen();
// Puts the cursor on a cell; rows and columns count from 1.
void MoveCursor(float row, float column);
// Prints one cell per byte at the cursor and moves it right, painting each cell whole.
void PrintText(std::string_view text);
// As PrintText, then the cursor goes to column 1 of the next row.
void PrintLine(std::string_view text);
// Colours one pixel; points off the screen are ignored.
void PlotPixel(float x, float y, float colour);
// Draws a line with both ends, clipped to the screen.
void DrawLine(float x1, float y1, float x2, float y2, float colour);
// Fills a box given by two corners in either order, edges included, clipped to the screen.
void FillBox(float x1, float y1, float x2, float y2, float colour);

// The pixel at (x, y) of the graphics screen; for backends and tests.
inline std::uint8_t PixelAt(int x, int y) {
  return display.pixels[y * kScreenWidth + x];
}

// The 40 x 25 grid read back from the pixels: a cell that is exactly one glyph in one colour on
// colour 0 reads as its character (code 16 as U+25BA, an all-0 cell as a blank), any other cell
// as U+FFFD. Each row is a UTF-8 string of 40 characters. Used by dumps and tests.
std::array<std::string, kTextRows> ReadTextGrid();

// The same for one cell: the character code, or -1 when the cell is no single clean glyph.
int ReadCell(int row, int column);

}  // namespace velmora
