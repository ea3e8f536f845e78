#include "gfxgen/icon.h"

#include <algorithm>
#include <cstdlib>

#include "gfxgen/common.h"
#include "gfxgen/sprites.h"

namespace gfxgen {

namespace {

// Geometry is in units of 1/4096 of the icon's side, so every size draws the same picture.
constexpr int64_t kU = 4096;

struct Rgba {
  Rgb c;
  int a = 0;  // 0..255
};

// Paints `top` over `under`.
Rgba Over(Rgba under, Rgb top, int alpha) {
  alpha = Clamp(alpha, 0, 255);
  if (alpha == 0) return under;
  const int a = alpha + under.a * (255 - alpha) / 255;
  if (a == 0) return {};
  auto mix = [&](int t, int u) { return (t * alpha + u * under.a * (255 - alpha) / 255) / a; };
  return {{mix(top.r, under.c.r), mix(top.g, under.c.g), mix(top.b, under.c.b)}, a};
}

bool InRoundSquare(int64_t x, int64_t y, int64_t inset, int64_t radius) {
  const int64_t lo = inset + radius, hi = kU - inset - radius;
  const int64_t dx = x < lo ? lo - x : (x > hi ? x - hi : 0);
  const int64_t dy = y < lo ? lo - y : (y > hi ? y - hi : 0);
  if (x < inset || x > kU - inset || y < inset || y > kU - inset) return false;
  return dx * dx + dy * dy <= radius * radius;
}

// The court's blue, top to bottom.
constexpr Stop kCourtStops[] = {{0, {30, 38, 92}}, {1000, {8, 10, 32}}};

// The paddle: a capsule standing upright, lit from the upper left like the game's.
constexpr int64_t kPaddleX = kU * 27 / 100, kPaddleHalf = kU * 7 / 100;
constexpr int64_t kPaddleTop = kU * 20 / 100, kPaddleBottom = kU * 80 / 100;
// The ball, up and away from the paddle it has just left.
constexpr int64_t kBallX = kU * 67 / 100, kBallY = kU * 38 / 100, kBallR = kU * 12 / 100;

bool PaddleSample(int64_t x, int64_t y, Rgb* out) {
  const int64_t dx = x - kPaddleX;
  if (std::abs(dx) > kPaddleHalf || y < kPaddleTop || y > kPaddleBottom) return false;
  int64_t dy = 0;
  if (y < kPaddleTop + kPaddleHalf) dy = y - (kPaddleTop + kPaddleHalf);
  if (y > kPaddleBottom - kPaddleHalf) dy = y - (kPaddleBottom - kPaddleHalf);
  if (dx * dx + dy * dy > kPaddleHalf * kPaddleHalf) return false;
  const int nx = int(dx * 1024 / kPaddleHalf);
  const int ny = int(dy * 1024 / kPaddleHalf);
  const Light l = LightFromUpperLeft(nx, ny, NormalZ(nx, ny), 16);
  const int level = Clamp(120 + l.diffuse * 700 / 1024 + l.specular * 500 / 1024, 0, 1000);
  const int64_t capLength = (kPaddleBottom - kPaddleTop) * 12 / 100;
  if (y < kPaddleTop + capLength || y > kPaddleBottom - capLength) {
    *out = Ramp(kCapStops, level);
  } else if (dx > kPaddleHalf / 2) {
    *out = Ramp(kFaceStops, Clamp(level * 3 / 4 + 300, 0, 1000));  // the face, toward the ball
  } else {
    *out = Ramp(kBodyStops, level);
  }
  return true;
}

bool BallSample(int64_t x, int64_t y, int64_t cx, int64_t cy, int64_t r, Rgb* out) {
  const int64_t dx = x - cx, dy = y - cy;
  if (dx * dx + dy * dy > r * r) return false;
  const int nx = int(dx * 1024 / r);
  const int ny = int(dy * 1024 / r);
  const Light l = LightFromUpperLeft(nx, ny, NormalZ(nx, ny), 16);
  *out = Ramp(kBallStops, Clamp(170 + l.diffuse * 700 / 1024 + l.specular * 420 / 1024, 0, 1000));
  return true;
}

Rgba Sample(int64_t x, int64_t y, int size) {
  Rgba p;
  // The tile: a deep blue court, lighter at its rim.
  const int64_t inset = size >= 32 ? kU / 32 : 0;
  const int64_t radius = kU * 20 / 100;
  if (!InRoundSquare(x, y, inset, radius)) return p;
  const bool rim = !InRoundSquare(x, y, inset + kU / 48, radius - kU / 48);
  p = Over(p, rim ? Rgb{70, 96, 180} : Ramp(kCourtStops, int(y * 1000 / kU)), 255);
  // The centre line, dashed, where there is room for it.
  if (size >= 48 && std::abs(x - kU / 2) <= kU / 64 && (y * 100 / kU) % 14 < 8) {
    p = Over(p, {60, 76, 150}, 255);
  }
  // The ball's trail back to the paddle, and its warm glow.
  for (int k = 1; k <= 3; ++k) {
    const int64_t tx = kBallX - (kBallX - kPaddleX - kPaddleHalf) * k / 4;
    const int64_t ty = kBallY + (kU / 2 - kBallY) * k / 4;
    const int64_t tr = kBallR * (8 - 2 * k) / 8;
    const int64_t dx = x - tx, dy = y - ty;
    if (dx * dx + dy * dy <= tr * tr) p.c = AddLight(p.c, {255, 120, 20}, 150 - 40 * k);
  }
  const int64_t d = ISqrt((x - kBallX) * (x - kBallX) + (y - kBallY) * (y - kBallY)) - kBallR;
  if (d > 0) p.c = AddLight(p.c, {255, 130, 30}, Falloff(d, kBallR * 2 / 3) * 180 / 256);
  Rgb c;
  if (PaddleSample(x, y, &c)) p = Over(p, c, 255);
  if (BallSample(x, y, kBallX, kBallY, kBallR, &c)) p = Over(p, c, 255);
  return p;
}

}  // namespace

RgbaImage BuildIcon(int size) {
  RgbaImage img{size, size, std::vector<uint8_t>(size_t(size) * size * 4, 0)};
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      // 4 x 4 samples a pixel, averaged with their coverage.
      int64_t r = 0, g = 0, b = 0, a = 0;
      for (int j = 0; j < kSub; ++j) {
        for (int i = 0; i < kSub; ++i) {
          const int64_t x = (int64_t(px) * 8 + SampleQ(i)) * kU / (int64_t(size) * 8);
          const int64_t y = (int64_t(py) * 8 + SampleQ(j)) * kU / (int64_t(size) * 8);
          const Rgba s = Sample(x, y, size);
          r += int64_t(s.c.r) * s.a;
          g += int64_t(s.c.g) * s.a;
          b += int64_t(s.c.b) * s.a;
          a += s.a;
        }
      }
      uint8_t* out = &img.px[(size_t(py) * size + px) * 4];
      if (a > 0) {
        out[0] = uint8_t(r / a);
        out[1] = uint8_t(g / a);
        out[2] = uint8_t(b / a);
        out[3] = uint8_t(a / (kSub * kSub));
      }
    }
  }
  return img;
}

}  // namespace gfxgen
