#include "gfxgen/preview.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "gfxgen/png_writer.h"

namespace gfxgen {

namespace {

constexpr int kW = 320;
constexpr int kH = 200;

// A blocky 5 x 7 stand-in for the game's text font, only for the characters the previews
// print. Code 16 is the menu's marker triangle.
struct StandInGlyph {
  char ch;
  const char* rows[7];
};

constexpr StandInGlyph kFont[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    {'b', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####."}},
    {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'g', {".....", ".####", "#...#", "#...#", ".####", "....#", ".###."}},
    {'h', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#"}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
    {'n', {".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'t', {".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {'y', {".....", ".....", "#...#", "#...#", ".####", "....#", ".###."}},
    {':', {".....", "..#..", "..#..", ".....", "..#..", "..#..", "....."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'\x10', {"#....", "##...", "###..", "####.", "###..", "##...", "#...."}},
};

// A 320 x 200 screen of palette indices, as the game's drawing leaves it.
using Screen = std::array<uint8_t, kW * kH>;

// Prints text from text cell (row, column), both counted from 1, like the game: each cell
// painted whole, the glyph in colour 255 and the rest in colour 0.
void PrintAt(Screen& s, int row, int column, std::string_view text) {
  for (size_t n = 0; n < text.size(); ++n) {
    const int x0 = (column - 1 + int(n)) * 8;
    const int y0 = (row - 1) * 8;
    if (x0 + 8 > kW) break;
    const StandInGlyph* glyph = nullptr;
    for (const StandInGlyph& g : kFont) {
      if (g.ch == text[n]) glyph = &g;
    }
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool on = glyph && y < 7 && x >= 1 && x < 6 && glyph->rows[y][x - 1] == '#';
        s[size_t(y0 + y) * kW + x0 + x] = on ? 255 : 0;
      }
    }
  }
}

// The game's centring: column 20 - length / 2, a half rounded to the even neighbour.
void PrintCentered(Screen& s, int row, std::string_view text) {
  const int twice = 40 - int(text.size());
  int column = twice / 2;
  if (twice % 2 != 0 && column % 2 != 0) ++column;
  PrintAt(s, row, column, text);
}

// Shows a screen at 960 x 720, the way a 4:3 monitor stretches this mode (3 x across,
// 3.6 x down), into img at (ox, oy).
void Blit4x3(RgbImage& img, int ox, int oy, const Screen& s, const Palette& pal, int outW,
             int outH) {
  for (int y = 0; y < outH; ++y) {
    const int sy = y * kH / outH;
    for (int x = 0; x < outW; ++x) {
      const int sx = x * kW / outW;
      img.At(ox + x, oy + y) = SnapToScreen(pal[s[size_t(sy) * kW + sx]]);
    }
  }
}

bool WriteTitlePreview(const std::string& dir, const TitleArt& title) {
  Screen s{};
  // What LoadPicture leaves: rows and columns from 1 on, over a black screen.
  for (int y = 1; y < kH; ++y) {
    for (int x = 1; x < kW; ++x) s[size_t(y) * kW + x] = title.screen[size_t(y) * kW + x];
  }
  // The menu as the title loop prints it, with the first entry highlighted.
  PrintCentered(s, 2, "\x10   1 Player  ");
  PrintCentered(s, 4, "    2 Player  ");
  PrintCentered(s, 6, "    Controls  ");
  PrintCentered(s, 8, "  Exit Velmora");
  RgbImage img(960, 720);
  Blit4x3(img, 0, 0, s, title.pal, 960, 720);
  return WritePng(dir + "/title.png", img);
}

void DrawPaddleAt(Screen& s, const SpriteArt& art, int frame, int top, bool player2) {
  for (int y = 1; y <= kPaddleH; ++y) {
    for (int x = 1; x <= kPaddleW; ++x) {
      const int sx = player2 ? 320 - x : x;
      const int sy = top + y;
      if (sy < 0 || sy >= kH || sx >= kW) continue;
      s[size_t(sy) * kW + sx] = art.paddles[frame - 1][size_t(y - 1) * kPaddleW + (x - 1)];
    }
  }
}

void Box(Screen& s, int x1, int y1, int x2, int y2) {
  for (int y = std::max(0, std::min(y1, y2)); y <= std::min(kH - 1, std::max(y1, y2)); ++y) {
    for (int x = std::max(0, std::min(x1, x2)); x <= std::min(kW - 1, std::max(x1, x2)); ++x) {
      s[size_t(y) * kW + x] = 0;
    }
  }
}

// The ball as the match draws it, with the boxes that wipe around it.
void DrawBallAt(Screen& s, const SpriteArt& art, int bx, int by) {
  for (int y = 1; y <= kBallSize; ++y) {
    for (int x = 1; x <= kBallSize; ++x) {
      const int sx = bx - 6 + x;
      const int sy = by - 6 + y;
      if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) continue;
      s[size_t(sy) * kW + sx] = art.ball[size_t(y - 1) * kBallSize + (x - 1)];
    }
  }
  Box(s, bx - 10, by - 13, bx - 7, by + 15);
  Box(s, bx + 7, by - 7, bx + 10, by + 7);
  Box(s, bx - 10, 0, bx + 10, by - 7);
  Box(s, bx - 10, by + 7, bx + 10, 189);
}

void ScoreLine(Screen& s) {
  PrintAt(s, 25, 1, " 1P: 0 goals    Round: 1    2P: 0 Goals");
  for (int x = 0; x < kW; ++x) s[size_t(190) * kW + x] = 255;
}

bool WriteSpritePreview(const std::string& dir, const SpriteArt& art) {
  Palette pal = art.pal;
  pal[4] = {0, 0, 0};
  pal[255] = {255, 255, 255};
  // Enlarged 5 x across and 6 x down, which keeps the screen's 4:3 look.
  constexpr int kSx = 5;
  constexpr int kSy = 6;
  constexpr int kMockW = 640;
  constexpr int kMockH = 480;
  constexpr int kSheetH = kPaddleH * kSy + 20;
  RgbImage img(2 * kMockW + 60, 20 + 2 * kSheetH + kMockH + 20);
  // The four frames as player 1 shows them (top) and as player 2 shows them (below).
  for (int row = 0; row < 2; ++row) {
    for (int f = 0; f < 4; ++f) {
      const int ox = 20 + f * (kPaddleW * kSx + 40);
      const int oy = 20 + row * kSheetH;
      for (int y = 0; y < kPaddleH * kSy; ++y) {
        for (int x = 0; x < kPaddleW * kSx; ++x) {
          int px = x / kSx + 1;
          if (row == 1) px = kPaddleW + 1 - px;
          const uint8_t v = art.paddles[f][size_t(y / kSy) * kPaddleW + (px - 1)];
          img.At(ox + x, oy + y) = SnapToScreen(pal[v]);
        }
      }
    }
  }
  // The ball, twice as large again.
  for (int y = 0; y < kBallSize * kSy * 2; ++y) {
    for (int x = 0; x < kBallSize * kSx * 2; ++x) {
      const uint8_t v = art.ball[size_t(y / (kSy * 2)) * kBallSize + x / (kSx * 2)];
      img.At(20 + 4 * (kPaddleW * kSx + 40) + x, 60 + y) = SnapToScreen(pal[v]);
    }
  }
  // Two moments of a match at 2 x across and 2.4 x down: player 1 holding the ball, and the
  // ball just turned back from player 1's paddle.
  const int mockY = 20 + 2 * kSheetH;
  Screen held{};
  DrawPaddleAt(held, art, 4, 68, false);
  DrawPaddleAt(held, art, 1, 30, true);
  PrintCentered(held, 2, "Player 1 has the ball!");
  PrintCentered(held, 3, "Press S to serve.");
  ScoreLine(held);
  Blit4x3(img, 20, mockY, held, pal, kMockW, kMockH);
  Screen rally{};
  DrawPaddleAt(rally, art, 1, 60, false);
  DrawPaddleAt(rally, art, 1, 120, true);
  DrawBallAt(rally, art, 33, 88);
  ScoreLine(rally);
  Blit4x3(img, 40 + kMockW, mockY, rally, pal, kMockW, kMockH);
  return WritePng(dir + "/sprites.png", img);
}

}  // namespace

bool WritePreviews(const std::string& dir, const TitleArt& title, const SpriteArt& sprites) {
  const bool a = WriteTitlePreview(dir, title);
  const bool b = WriteSpritePreview(dir, sprites);
  return a && b;
}

}  // namespace gfxgen
