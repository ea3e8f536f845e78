#include "gfxgen/title.h"

#include <algorithm>
#include <array>

#include "gfxgen/arena.h"
#include "gfxgen/backdrop.h"
#include "gfxgen/lettering.h"
#include "gfxgen/quantize.h"

namespace gfxgen {

namespace {

constexpr int kW = 320;
constexpr int kH = 200;

// Averages each pixel's 4 x 4 samples; the pixel belongs to the part most of its samples
// belong to.
Canvas Shrink(const Canvas& ss) {
  Canvas out(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int sum[3] = {0, 0, 0};
      int votes[kTagCount] = {};
      for (int j = 0; j < kSub; ++j) {
        for (int i = 0; i < kSub; ++i) {
          const Rgb& c = ss.At(x * kSub + i, y * kSub + j);
          sum[0] += c.r;
          sum[1] += c.g;
          sum[2] += c.b;
          ++votes[ss.tag[size_t(y * kSub + j) * ss.w + x * kSub + i]];
        }
      }
      constexpr int n = kSub * kSub;
      out.At(x, y) = {(sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n};
      int best = 0;
      for (int t = 1; t < kTagCount; ++t) {
        if (votes[t] > votes[best]) best = t;
      }
      out.TagAt(x, y) = uint8_t(best);
    }
  }
  return out;
}

// Palette entries of the title, by part of the picture. Entry 0 stays black and entry 255
// is the text colour.
constexpr GroupRange kGroups[] = {
    {kTagPanel, 1, 20},     // menu panel frame, studs and gems
    {kTagSky, 21, 75},      // sky, sun, planet, moon, stars, glows
    {kTagCourt, 96, 64},    // floor, grid, court lines, reflections
    {kTagTitle, 160, 78},   // lettering: face, bevel, extrusion, outline
    {kTagObject, 238, 17},  // paddles, ball and its trail
};

}  // namespace

TitleArt BuildTitle() {
  Canvas ss(kW * kSub, kH * kSub);
  DrawSky(ss);
  DrawFloor(ss);
  DrawArena(ss);
  DrawLettering(ss);
  DrawPanel(ss);
  Canvas screen = Shrink(ss);
  DrawStars(screen);
  // The picture never reaches screen row 0 or column 0; keep them black here too.
  for (int x = 0; x < kW; ++x) screen.TagAt(x, 0) = kTagBlack;
  for (int y = 0; y < kH; ++y) screen.TagAt(0, y) = kTagBlack;

  TitleArt art;
  art.pal.fill(Rgb{0, 0, 0});
  art.screen = Quantize(screen, kGroups, art.pal);
  art.pal[0] = {0, 0, 0};
  art.pal[255] = SnapToScreen(kTitleText);
  return art;
}

std::vector<uint8_t> EncodeTitlePicture(const TitleArt& art) {
  // The game plots file pixel (c, r), counted from 1, at screen pixel (c, r): file byte
  // (r - 1) * 320 + (c - 1) holds screen pixel (c, r). The file's last column and row fall
  // off the screen; they repeat their neighbours.
  std::vector<uint8_t> file(size_t(kW) * kH, 0);
  for (int r = 1; r <= kH; ++r) {
    for (int c = 1; c <= kW; ++c) {
      const int x = std::min(c, kW - 1);
      const int y = std::min(r, kH - 1);
      file[size_t(r - 1) * kW + (c - 1)] = art.screen[size_t(y) * kW + x];
    }
  }
  return file;
}

}  // namespace gfxgen
