#include "gfxgen/sprites.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "gfxgen/shapes.h"

namespace gfxgen {

namespace {

constexpr auto& kBody = kBodyStops;
constexpr auto& kFace = kFaceStops;
constexpr auto& kCap = kCapStops;
constexpr auto& kBall = kBallStops;
constexpr Stop kCool[] = {{0, {0, 4, 8}}, {1000, {0, 64, 92}}};
constexpr Stop kWarm[] = {{0, {6, 2, 0}}, {1000, {112, 48, 0}}};
constexpr Stop kGrey[] = {{0, {12, 12, 12}}, {1000, {250, 250, 250}}};

void FillRamp(Palette& pal, int first, int count, std::span<const Stop> stops) {
  for (int k = 0; k < count; ++k) {
    pal[first + k] = SnapToScreen(Ramp(stops, count > 1 ? k * 1000 / (count - 1) : 0));
  }
}

Palette MatchPalette() {
  Palette pal;
  pal.fill(Rgb{0, 0, 0});
  FillRamp(pal, kRampBody, 16, kBody);
  FillRamp(pal, kRampFace, 16, kFace);
  FillRamp(pal, kRampCap, 16, kCap);
  FillRamp(pal, kRampBall, 16, kBall);
  FillRamp(pal, kRampCool, 16, kCool);
  FillRamp(pal, kRampWarm, 16, kWarm);
  FillRamp(pal, kRampGrey, 255 - kRampGrey, kGrey);
  // Entries 4 and 255 are set by the match itself (black and white); the file agrees.
  pal[4] = {0, 0, 0};
  pal[255] = {255, 255, 255};
  return pal;
}

// Picks an entry of a 16-step ramp for a brightness of 0..1024.
uint8_t RampIndex(int first, int level) {
  return uint8_t(first + Clamp((Clamp(level, 0, 1024) * 15 + 512) / 1024, 0, 15));
}

// Pixel x (counted from 1) spans q units (x - 1) * 8 .. x * 8; its 4 x 4 samples sit at
// odd q offsets inside it.
int64_t PixelSampleQ(int pixel, int sample) {
  return int64_t(pixel - 1) * kQ + 2 * sample + 1;
}

// The ball as a shaded sphere: for a sample at (qx, qy) returns its brightness 0..1024,
// or -1 outside. Centre and radius in q units; the vertical radius is 5/6 of rx.
int BallLevel(int64_t qx, int64_t qy, int64_t cx, int64_t cy, int64_t rx) {
  const int64_t dx = qx - cx;
  const int64_t dy = LooksY(qy - cy);
  if (dx * dx + dy * dy > rx * rx) return -1;
  const int nx = int(dx * 1024 / rx);
  const int ny = int(dy * 1024 / rx);
  const Light l = LightFromUpperLeft(nx, ny, NormalZ(nx, ny), 16);
  return 170 + l.diffuse * 700 / 1024 + l.specular * 420 / 1024;
}

// Variations between the four paddle frames.
struct PaddleLook {
  int highlightShift;  // moves the highlight across the bar, in 1/1024ths of its half width
  int faceBoost;       // extra brightness of the face
  bool heldBall;       // frame 4: the ball sits against the face
};

// The bat fills picture columns 14..21 and faces the court with columns 20..21. It stays clear
// of columns 22..32: when the ball comes to a paddle's hit line (x 32, or 288 on the right) the
// ball's clearing band covers those columns from the top of the court to the bottom, and it is
// drawn after the paddles, so anything lit there would vanish from the frame at every hit.
constexpr int kBatLeft = 14;
constexpr int kBatRight = kBatLeft + 7;
constexpr int64_t kBatCx = int64_t(kBatLeft - 1) * kQ + 4 * kQ;
constexpr int64_t kBatHalf = 4 * kQ;
constexpr int64_t kBatTop = 0;
constexpr int64_t kBatBottom = int64_t(kPaddleH) * kQ;
constexpr int64_t kHeldX = int64_t(kBatRight) * kQ + 5 * kQ;  // ball rests against the face
constexpr int64_t kHeldY = int64_t(24 - 1) * kQ + kQ / 2;     // centred on row 24
constexpr int64_t kBallR = 5 * kQ;

// Brightness and ramp of one bat sample, or -1 outside the bat.
int BatLevel(int64_t qx, int64_t qy, const PaddleLook& look) {
  const int64_t dx = qx - kBatCx;
  if (std::abs(dx) > kBatHalf || qy < kBatTop || qy >= kBatBottom) return -1;
  const int64_t capY = kBatHalf * 5 / 6;
  int64_t dyEnd = 0;
  if (qy < kBatTop + capY) dyEnd = qy - (kBatTop + capY);
  if (qy > kBatBottom - capY) dyEnd = qy - (kBatBottom - capY);
  const int64_t dy = LooksY(dyEnd);
  if (dx * dx + dy * dy > kBatHalf * kBatHalf) return -1;
  const int nx = int(dx * 1024 / kBatHalf);
  const int ny = int(dy * 1024 / kBatHalf);
  const Light l =
      LightFromUpperLeft(Clamp(nx - look.highlightShift, -1024, 1024), ny, NormalZ(nx, ny), 16);
  return 110 + l.diffuse * 760 / 1024 + l.specular * 520 / 1024;
}

enum class Part { kBody, kFace, kCap, kGroove, kGrip };

Part PartAt(int x, int y) {
  if (y <= 6 || y >= kPaddleH - 5) return Part::kCap;
  if (y == 7 || y == kPaddleH - 6) return Part::kGroove;
  if (x >= kBatRight - 1) return Part::kFace;
  if (y >= 18 && y <= 31 && y % 2 == 0) return Part::kGrip;
  return Part::kBody;
}

std::vector<uint8_t> DrawPaddle(const PaddleLook& look) {
  std::vector<uint8_t> pic(size_t(kPaddleW) * kPaddleH, 0);
  for (int y = 1; y <= kPaddleH; ++y) {
    for (int x = 1; x <= kPaddleW; ++x) {
      int batSum = 0;
      int batHits = 0;
      int ballSum = 0;
      int ballHits = 0;
      for (int j = 0; j < kSub; ++j) {
        for (int i = 0; i < kSub; ++i) {
          const int64_t qx = PixelSampleQ(x, i);
          const int64_t qy = PixelSampleQ(y, j);
          if (look.heldBall) {
            const int b = BallLevel(qx, qy, kHeldX, kHeldY, kBallR);
            if (b >= 0) {
              ballSum += b;
              ++ballHits;
              continue;
            }
          }
          const int level = BatLevel(qx, qy, look);
          if (level >= 0) {
            batSum += level;
            ++batHits;
          }
        }
      }
      uint8_t& out = pic[size_t(y - 1) * kPaddleW + (x - 1)];
      constexpr int n = kSub * kSub;
      if (ballHits * 2 >= n || (ballHits > 0 && batHits == 0)) {
        out = RampIndex(kRampBall, ballSum / n + batSum / n / 3);
        continue;
      }
      if (batHits > 0) {
        const int level = (batSum + ballSum) / n;
        switch (PartAt(x, y)) {
          case Part::kCap:
            out = RampIndex(kRampCap, level);
            break;
          case Part::kGroove:
            out = RampIndex(kRampBody, level * 2 / 5);
            break;
          case Part::kFace:
            out = RampIndex(kRampFace, level * 3 / 4 + 300 + look.faceBoost);
            break;
          case Part::kGrip:
            out = RampIndex(kRampBody, level * 3 / 5);
            break;
          case Part::kBody:
            out = RampIndex(kRampBody, level);
            break;
        }
        continue;
      }
      // Outside the bat: a faint cool glow behind it, and a warm one around a held ball.
      int glow = 0;
      const int gap = kBatLeft - x;  // 1 for the column next to the bat
      if (gap >= 1 && gap <= 3 && y > 4 && y < kPaddleH - 3) glow = (4 - gap) * 2;
      if (look.heldBall) {
        const int64_t dx = PixelSampleQ(x, 2) - kHeldX;
        const int64_t dy = LooksY(PixelSampleQ(y, 2) - kHeldY);
        const int64_t d = ISqrt(dx * dx + dy * dy) - kBallR;
        const int warm = Falloff(d, 6 * kQ) * 15 / 256;
        if (warm > 0) {
          out = uint8_t(kRampWarm + std::max(warm, 1));
          continue;
        }
      }
      if (glow > 0) out = uint8_t(kRampCool + glow);
    }
  }
  return pic;
}

std::vector<uint8_t> DrawBall() {
  std::vector<uint8_t> pic(size_t(kBallSize) * kBallSize, 0);
  // The game puts the ball's centre on pixel (6, 6); the sphere is centred on the corner
  // between pixels 6 and 7, so it stays clear of column 1 and row 1, which the game never
  // erases behind a moving ball.
  const int64_t c = 6 * kQ;
  for (int y = 2; y <= kBallSize; ++y) {
    for (int x = 2; x <= kBallSize; ++x) {
      int sum = 0;
      int hits = 0;
      for (int j = 0; j < kSub; ++j) {
        for (int i = 0; i < kSub; ++i) {
          const int b = BallLevel(PixelSampleQ(x, i), PixelSampleQ(y, j), c, c, kBallR);
          if (b >= 0) {
            sum += b;
            ++hits;
          }
        }
      }
      // Pixels the sphere barely touches stay black, or the outline gets bumps.
      if (hits >= 6) pic[size_t(y - 1) * kBallSize + (x - 1)] = RampIndex(kRampBall, sum / 16);
    }
  }
  return pic;
}

}  // namespace

SpriteArt BuildSprites() {
  SpriteArt art;
  art.pal = MatchPalette();
  art.paddles[0] = DrawPaddle({0, 0, false});
  art.paddles[1] = DrawPaddle({-180, 60, false});
  art.paddles[2] = DrawPaddle({160, 140, false});
  art.paddles[3] = DrawPaddle({0, 200, true});
  art.ball = DrawBall();
  return art;
}

}  // namespace gfxgen
