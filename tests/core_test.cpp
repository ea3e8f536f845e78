// The number conventions, centring, and the screen services the game draws with.

#include <algorithm>
#include <set>

#include "core/font.h"
#include "test_support.h"

namespace velmora {
namespace {

using testing::GameTest;
using testing::GridRow;

TEST(Numbers, WholeRoundsHalvesToEvenFloorAndTruncDiffer) {
  struct Case {
    float x;
    int whole;
    float floor, trunc;
  } cases[] = {
      {2.5f, 2, 2, 2},     {3.5f, 4, 3, 3},     {13.5f, 14, 13, 13},    {14.5f, 14, 14, 14},
      {-0.5f, 0, -1, 0},   {-1.5f, -2, -2, -1}, {0.49999997f, 0, 0, 0}, {159.99f, 160, 159, 159},
      {-0.96f, -1, -1, 0}, {7, 7, 7, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Whole(c.x), c.whole) << c.x;
    EXPECT_EQ(Floor(c.x), c.floor) << c.x;
    EXPECT_EQ(Trunc(c.x), c.trunc) << c.x;
  }
}

// The columns follow 20 - length / 2 with halves to even: length 11 gives 14.5 and starts at 14,
// length 13 gives 13.5 and also starts at 14.
TEST_F(GameTest, PrintCenteredStartsWhereTheRoundingRulePutsIt) {
  // Length -> first column, odd lengths rounding half to the even column.
  const std::pair<int, int> cases[] = {{10, 15}, {11, 14}, {12, 14}, {13, 14}, {14, 13}, {15, 12},
                                       {16, 12}, {17, 12}, {18, 11}, {19, 10}, {20, 10}, {22, 9},
                                       {24, 8},  {25, 8},  {26, 7},  {28, 6},  {29, 6},  {34, 3}};
  SetTextColour(255);
  for (auto [length, column] : cases) {
    ClearScreen();
    std::string text(length, 'x');
    // A different last letter lets the row show both ends of the text. For length 10 at column 15,
    // x is at index 14, E at index 23, and the cursor ends on column 25.
    text.back() = 'E';
    PrintCentered(5, text);
    std::string row = GridRow(5);
    EXPECT_EQ(row.find('x'), static_cast<std::size_t>(column - 1)) << "length " << length;
    EXPECT_EQ(row.find('E'), static_cast<std::size_t>(column + length - 2)) << "length " << length;
    EXPECT_EQ(display.cursorColumn, column + length);
  }
}

TEST_F(GameTest, ResetPositionsLeavesStepsHolderAndScoresAlone) {
  // These values differ from the ones a reset gives, so a field wrongly reset or wrongly kept
  // shows up below.
  gs.ballDX = -1;
  gs.ballDY = 0.36f;
  gs.ballHolder = 2;
  gs.p1Goals = 3;
  gs.roundNo = 4;
  gs.p1Y = 5;
  gs.p2Move = 2;
  gs.p1Frame = 4;
  ResetPositions();
  EXPECT_EQ(gs.p1Y, 68);
  EXPECT_EQ(gs.p2Y, 68);
  EXPECT_EQ(gs.ballX, 160);
  EXPECT_EQ(gs.ballY, 92);
  EXPECT_EQ(gs.p1Move, 0);
  EXPECT_EQ(gs.p2Move, 0);
  EXPECT_EQ(gs.p1Frame, 1);
  EXPECT_EQ(gs.p2Frame, 1);
  EXPECT_EQ(gs.ballDX, -1);
  EXPECT_EQ(gs.ballDY, 0.36f);
  EXPECT_EQ(gs.ballHolder, 2);
  EXPECT_EQ(gs.p1Goals, 3);
  EXPECT_EQ(gs.roundNo, 4);
}

TEST(Numbers, NumberTextIsABlankAndTheDigits) {
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(7), " 7");
  EXPECT_EQ(NumberText(10), " 10");
}

// Counts over the whole screen, so a stray pixel is caught wherever it lands.
int CountColour(int colour) {
  int n = 0;
  for (std::uint8_t p : display.pixels) n += p == colour;
  return n;
}

TEST_F(GameTest, DrawingIsClippedToTheScreen) {
  // Each point is one step off an edge. Without a check on x, (320, 5) would land on (0, 6) in a
  // buffer stored row by row.
  PlotPixel(320, 5, 9);
  PlotPixel(5, 200, 9);
  PlotPixel(-1, 0, 9);
  EXPECT_EQ(CountColour(9), 0);

  DrawLine(0, 190, 320, 190, 9);
  EXPECT_EQ(CountColour(9), 320);
  for (int x = 0; x < 320; ++x) EXPECT_EQ(PixelAt(x, 190), 9);

  ClearScreen();
  // The corners come in reverse order and both belong to the box: columns 288 to 319 and rows 0 to
  // 10, 32 by 11 pixels.
  FillBox(319, 10, 288, 0, 9);
  EXPECT_EQ(CountColour(9), 32 * 11);
  EXPECT_EQ(PixelAt(288, 0), 9);
  EXPECT_EQ(PixelAt(319, 10), 9);
  EXPECT_EQ(PixelAt(287, 0), 0);
  EXPECT_EQ(PixelAt(319, 11), 0);

  ClearScreen();
  DrawLine(160, 0, 160, 200, 9);  // row 200 lies off the screen
  EXPECT_EQ(CountColour(9), 200);
  FillBox(-5, -5, 400, 400, 3);
  EXPECT_EQ(CountColour(3), 320 * 200);
}

TEST_F(GameTest, CoordinatesRoundHalfToEven) {
  // Rounding halves up would give column 3, and truncating would give row 3.
  PlotPixel(2.5f, 3.5f, 9);
  EXPECT_EQ(PixelAt(2, 4), 9);
  FillBox(10.5f, 0, 11.5f, 0, 8);  // 10.5 -> 10, 11.5 -> 12
  EXPECT_EQ(PixelAt(10, 0), 8);
  EXPECT_EQ(PixelAt(12, 0), 8);
}

TEST_F(GameTest, PrintTextPaintsWholeCellsAndABlankErases) {
  FillBox(0, 0, 319, 199, 7);
  SetTextColour(255);
  // Text cells are 8 by 8 pixels and counted from 1, so row 3, column 5 covers y 16 to 23 and x 32
  // to 39.
  MoveCursor(3, 5);
  PrintText("\x10");
  // The cell is glyph in 255 and background 0, nothing of the 7 underneath.
  for (int y = 16; y < 24; ++y) {
    for (int x = 32; x < 40; ++x) {
      // Bit 7 of a glyph row is its leftmost pixel.
      bool ink = (Glyph(16)[y - 16] >> (7 - (x - 32))) & 1;
      EXPECT_EQ(PixelAt(x, y), ink ? 255 : 0);
    }
  }
  EXPECT_EQ(PixelAt(40, 16), 7);
  EXPECT_EQ(display.cursorColumn, 6);
  // U+FFFD takes three bytes in UTF-8, so 12 bytes are the four cells before the glyph, still
  // solid 7.
  EXPECT_EQ(GridRow(3).substr(0, 12), "\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(ReadCell(3, 5), 16);
  MoveCursor(3, 5);
  PrintText(" ");
  for (int y = 16; y < 24; ++y) {
    for (int x = 32; x < 40; ++x) EXPECT_EQ(PixelAt(x, y), 0);
  }
}

TEST_F(GameTest, TextGridReadsGlyphsBlanksAndAnythingElse) {
  SetTextColour(12);
  MoveCursor(1, 1);
  PrintText("Hi \\\x10");
  PlotPixel(8 * 39 + 3, 3, 5);  // a stray pixel in column 40
  std::string row = GridRow(1);
  EXPECT_EQ(row.substr(0, 4), "Hi \\");
  EXPECT_EQ(row.substr(4, 3), "\u25BA");
  EXPECT_EQ(row.substr(row.size() - 3), "\uFFFD");
  // A glyph in two colours is no clean glyph.
  PlotPixel(0, 0, 13);
  MoveCursor(2, 1);
  PrintText("A");
  // Finds the first inked pixel in the top row of the A, so that recolouring it leaves the shape
  // unchanged.
  int x = 0, y = 8;
  while (PixelAt(x, y) == 0) ++x;
  PlotPixel(x, y, 14);
  EXPECT_EQ(ReadCell(2, 1), -1);
}

TEST(Font, EveryPrintableGlyphIsDrawnAndUnique) {
  std::set<std::array<std::uint8_t, 8>> seen;
  for (int code = 32; code < 127; ++code) {
    const GlyphRows& g = Glyph(static_cast<unsigned char>(code));
    bool blank = std::all_of(g.begin(), g.end(), [](std::uint8_t r) { return r == 0; });
    EXPECT_EQ(blank, code == ' ') << code;
    // Cells are read back from their pixels, so two codes with the same picture could not be told
    // apart.
    EXPECT_TRUE(seen.insert(g).second) << "glyph " << code << " looks like another";
  }
  EXPECT_TRUE(seen.insert(Glyph(16)).second);
}

TEST_F(GameTest, PaletteEntriesAreSixBitAndClearScreenResetsTheCursor) {
  SetPaletteEntry(1, 63, 0, 32);
  EXPECT_EQ(display.palette[1], (Rgb6{63, 0, 32}));
  MoveCursor(7, 9);
  ClearScreen();
  EXPECT_EQ(display.cursorRow, 1);
  EXPECT_EQ(display.cursorColumn, 1);
}

TEST_F(GameTest, TextModePrintsToTheTextScreen) {
  SetTextMode();
  SetTextColour(7, 0);
  ClearScreen();
  PrintLine("Velmora v1.0");
  PrintLine("");
  PrintText("x");
  // PrintLine ends its line even when the text is empty, while PrintText does not, so the x lands
  // on the third line.
  EXPECT_EQ(null_.written, "Velmora v1.0\n\nx");
  EXPECT_EQ(display.textLines[0].substr(0, 12), "Velmora v1.0");
  EXPECT_EQ(display.textLines[0].size(), 80u);
  EXPECT_EQ(display.textLines[2][0], 'x');
}

}  // namespace
}  // namespace velmora
