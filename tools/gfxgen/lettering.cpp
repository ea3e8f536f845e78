#include "gfxgen/lettering.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "gfxgen/shapes.h"

namespace gfxgen {

namespace {

// Letters are designed in whole pixels on a 40-row body: 9-pixel stems and 8-row bars,
// which look the same weight on the screen's tall pixels.
struct GlyphDesign {
  int width;
  Shape shape;  // in pixels, scaled to q units when placed
};

Poly P(std::initializer_list<Pt> pts) {
  return Poly{std::vector<Pt>(pts)};
}

RoundBox Box(int x0, int y0, int x1, int y1) {
  return RoundBox{x0, y0, x1, y1};
}

RoundBox Rounded(int x0, int y0, int x1, int y1, int rx, int ry, bool left, bool right) {
  RoundBox b{x0, y0, x1, y1};
  for (int c = 0; c < 4; ++c) {
    const bool isLeft = c == 0 || c == 3;
    if (isLeft ? left : right) {
      b.rx[c] = rx;
      b.ry[c] = ry;
    }
  }
  return b;
}

std::vector<GlyphDesign> Glyphs() {
  std::vector<GlyphDesign> g;
  // V: two strokes meeting on a flat foot.
  g.push_back(
      {38,
       {{P({{0, 0}, {10, 0}, {22, 40}, {13, 40}}), P({{28, 0}, {38, 0}, {25, 40}, {16, 40}})},
        {},
        {}}});
  // E
  g.push_back(
      {30, {{}, {Box(0, 0, 30, 8), Box(0, 0, 9, 40), Box(0, 16, 25, 24), Box(0, 32, 30, 40)}, {}}});
  // L
  g.push_back({28, {{}, {Box(0, 0, 9, 40), Box(0, 32, 28, 40)}, {}}});
  // M: straight stems with a deep middle vee.
  g.push_back({44,
               {{P({{0, 0},
                    {11, 0},
                    {22, 21},
                    {33, 0},
                    {44, 0},
                    {44, 40},
                    {35, 40},
                    {35, 17},
                    {24, 36},
                    {20, 36},
                    {9, 17},
                    {9, 40},
                    {0, 40}})},
                {},
                {}}});
  // O: a rounded square ring.
  g.push_back({38,
               {{},
                {Rounded(0, 0, 38, 40, 13, 11, true, true)},
                {Rounded(9, 8, 29, 32, 5, 4, true, true)}}});
  // R: stem, rounded bowl and a kicked-out leg.
  g.push_back({37,
               {{P({{16, 22}, {26, 22}, {37, 40}, {27, 40}})},
                {Box(0, 0, 9, 40), Rounded(0, 0, 36, 24, 12, 10, false, true)},
                {Rounded(9, 8, 27, 16, 4, 3, false, true)}}});
  // A: the V turned over, with a bar.
  g.push_back(
      {38,
       {{P({{0, 40}, {10, 40}, {22, 0}, {13, 0}}), P({{28, 40}, {38, 40}, {25, 0}, {16, 0}})},
        {Box(6, 25, 32, 32)},
        {}}});
  return g;
}

Shape Place(const Shape& s, int64_t ox, int64_t oy) {
  Shape out;
  for (const Poly& p : s.polys) {
    Poly q;
    for (const Pt& pt : p.pts) q.pts.push_back({ox + pt.x * kQ, oy + pt.y * kQ});
    out.polys.push_back(q);
  }
  auto placeBox = [&](const RoundBox& b) {
    RoundBox q{ox + b.x0 * kQ, oy + b.y0 * kQ, ox + b.x1 * kQ, oy + b.y1 * kQ};
    for (int c = 0; c < 4; ++c) {
      q.rx[c] = b.rx[c] * kQ;
      q.ry[c] = b.ry[c] * kQ;
    }
    return q;
  };
  for (const RoundBox& b : s.boxes) out.boxes.push_back(placeBox(b));
  for (const RoundBox& b : s.holes) out.holes.push_back(placeBox(b));
  return out;
}

constexpr int kGap = 5;
constexpr int kShearDiv = 5;  // the letters lean right by one pixel every 5 rows
constexpr int kDepth = 20;    // extrusion depth in samples (5 pixels)
constexpr int kMargin = 16;   // rows of glow around the letters, in pixels

// The face: icy chrome above a dark "horizon" line, sunset pink and gold below it.
constexpr Stop kFace[] = {
    {0, {255, 255, 255}}, {160, {214, 244, 255}}, {430, {96, 178, 255}}, {500, {52, 74, 170}},
    {530, {36, 24, 86}},  {560, {255, 112, 196}}, {760, {255, 92, 146}}, {1000, {255, 206, 120}},
};

constexpr Stop kExtrude[] = {{0, {176, 44, 132}}, {400, {104, 22, 96}}, {1000, {34, 8, 48}}};

constexpr Rgb kOutline{14, 4, 26};
constexpr Rgb kGlow{255, 54, 168};
constexpr Rgb kLit{255, 255, 255};
constexpr Rgb kShade{30, 10, 60};

void DrawGlint(Canvas& ss, int px, int py, int arm) {
  const int64_t cx = px * int64_t(kQ);
  const int64_t cy = py * int64_t(kQ);
  const int64_t lenX = arm * int64_t(kQ);
  const int64_t lenY = lenX;
  for (int j = 0; j < ss.h; ++j) {
    const int64_t dy = std::abs(SampleQ(j) - cy);
    if (dy > lenY + kQ) continue;
    for (int i = 0; i < ss.w; ++i) {
      const int64_t dx = std::abs(SampleQ(i) - cx);
      if (dx > lenX + kQ) continue;
      const int64_t dyLook = LooksY(dy);
      // The arms fade linearly so they reach well out from the core.
      const int armH =
          int(std::max<int64_t>(lenX - dx, 0) * 256 / lenX) * Falloff(dyLook, kQ) / 256;
      const int armV = int(std::max<int64_t>(lenY - dy, 0) * 256 / lenY) * Falloff(dx, kQ) / 256;
      const int core = Falloff(ISqrt(dx * dx + dyLook * dyLook), 3 * kQ);
      const int a = std::max({armH, armV, core});
      if (a > 0) ss.At(i, j) = AddLight(ss.At(i, j), {255, 250, 235}, a);
      // The bright core keeps to the lettering's own palette entries, which hold its whites.
      if (a > 80) ss.TagAt(i, j) = kTagTitle;
    }
  }
}

}  // namespace

void DrawLettering(Canvas& ss) {
  const std::vector<GlyphDesign> glyphs = Glyphs();
  int total = kLetterHeight / kShearDiv + kDepth / kSub;
  for (const GlyphDesign& g : glyphs) total += g.width;
  total += kGap * int(glyphs.size() - 1);
  const int left = (320 - total) / 2;

  std::vector<Shape> placed;
  std::vector<int64_t> x0s, x1s;
  int x = left;
  for (const GlyphDesign& g : glyphs) {
    placed.push_back(Place(g.shape, int64_t(x) * kQ, int64_t(kLetterTop) * kQ));
    x0s.push_back(int64_t(x) * kQ);
    x1s.push_back(int64_t(x + g.width) * kQ);
    x += g.width + kGap;
  }

  // Work on a band of samples around the letters.
  const int j0 = (kLetterTop - kMargin) * kSub;
  const int j1 = (kLetterTop + kLetterHeight + kMargin) * kSub;
  const int w = ss.w;
  const int h = j1 - j0;
  const int64_t baseQ = int64_t(kLetterTop + kLetterHeight) * kQ;
  std::vector<uint8_t> face(size_t(w) * h, 0);
  for (int j = 0; j < h; ++j) {
    const int64_t qy = SampleQ(j0 + j);
    const int64_t shear = (baseQ - qy) / kShearDiv;
    for (int i = 0; i < w; ++i) {
      const int64_t qx = SampleQ(i) - shear;
      for (size_t g = 0; g < placed.size(); ++g) {
        if (qx < x0s[g] || qx >= x1s[g]) continue;
        if (Contains(placed[g], qx, qy)) face[size_t(j) * w + i] = 1;
      }
    }
  }

  // The extrusion runs down and to the right; depth[] holds how far behind the face a
  // sample lies (1..kDepth), 0 where there is none.
  std::vector<uint8_t> depth(size_t(w) * h, 0);
  std::vector<uint8_t> solid(size_t(w) * h, 0);
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const size_t k = size_t(j) * w + i;
      if (face[k]) {
        solid[k] = 1;
        continue;
      }
      if (i == 0 || j == 0) continue;
      const size_t up = size_t(j - 1) * w + (i - 1);
      const int d = face[up] ? 1 : (depth[up] ? depth[up] + 1 : 0);
      if (d > 0 && d <= kDepth) {
        depth[k] = uint8_t(d);
        solid[k] = 1;
      }
    }
  }
  const std::vector<int> inside = ChamferDistance(face, w, h, 0);
  const std::vector<int> outside = ChamferDistance(solid, w, h, 1);
  auto insideAt = [&](int i, int j) {
    i = Clamp(i, 0, w - 1);
    j = Clamp(j, 0, h - 1);
    return std::min(inside[size_t(j) * w + i], 30);
  };

  constexpr int kOutlineD = 15;    // 1.25 pixels, in chamfer units (12 per pixel)
  constexpr int kGlowRange = 110;  // about 9 pixels beyond the outline
  for (int j = 0; j < h; ++j) {
    const int row = (j0 + j) / kSub;
    const int t =
        Clamp((SampleQ(j0 + j) - int64_t(kLetterTop) * kQ) * 1000 / (int64_t(kLetterHeight) * kQ),
              0, 1000);
    for (int i = 0; i < w; ++i) {
      const size_t k = size_t(j) * w + i;
      Rgb& dst = ss.At(i, j0 + j);
      if (face[k]) {
        Rgb c = Ramp(kFace, t);
        const int gx = insideAt(i + 2, j) - insideAt(i - 2, j);
        const int gy = insideAt(i, j + 2) - insideAt(i, j - 2);
        const int lit = gx + gy;
        if (lit > 0) {
          c = Mix(c, kLit, lit * 200 / 24);
        } else if (lit < 0) {
          c = Mix(c, kShade, -lit * 170 / 24);
        }
        dst = c;
        ss.TagAt(i, j0 + j) = kTagTitle;
      } else if (depth[k]) {
        const int dt = (depth[k] - 1) * 1000 / kDepth;
        Rgb c = Ramp(kExtrude, dt);
        // The lower faces of the block catch the warm light of the horizon.
        c = Mix(c, {210, 70, 90}, Clamp(row - (kLetterTop + kLetterHeight - 6), 0, 10) * 8);
        dst = c;
        ss.TagAt(i, j0 + j) = kTagTitle;
      } else {
        const int d = outside[k];
        if (d <= kOutlineD) {
          dst = kOutline;
          ss.TagAt(i, j0 + j) = kTagTitle;
        } else {
          const int a = Falloff(d - kOutlineD, kGlowRange) * 3 / 4;
          if (a > 0) dst = AddLight(dst, kGlow, a);
        }
      }
    }
  }

  // Glints on the top corners of the first and last letters.
  DrawGlint(ss, left + kLetterHeight / kShearDiv + 1, kLetterTop + 1, 9);
  DrawGlint(ss, x - kGap - 14, kLetterTop + 2, 7);
}

}  // namespace gfxgen
