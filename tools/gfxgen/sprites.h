// The match palette and the pictures drawn during a match: four paddle frames and the ball.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gfxgen/palette.h"

namespace gfxgen {

constexpr int kPaddleW = 32;
constexpr int kPaddleH = 48;
constexpr int kBallSize = 12;

// Ramps of the match palette: first entry of each run of 16, dark to light.
constexpr int kRampBody = 16;   // the paddle's steel-blue body
constexpr int kRampFace = 32;   // the paddle's glowing cyan face
constexpr int kRampCap = 48;    // the paddle's magenta end caps
constexpr int kRampBall = 64;   // the ball, deep orange to white
constexpr int kRampCool = 80;   // faint cyan glow behind a paddle
constexpr int kRampWarm = 96;   // faint orange glow around a held ball
constexpr int kRampGrey = 112;  // spare greys up to entry 254

// The match pictures: paddles[f][(y - 1) * 32 + (x - 1)] is pixel (x, y) of frame f + 1,
// ball[(y - 1) * 12 + (x - 1)] pixel (x, y) of the ball.
struct SpriteArt {
  Palette pal;
  std::array<std::vector<uint8_t>, 4> paddles;
  std::vector<uint8_t> ball;
};

// Called by main: returns the match palette and the paddle and ball pictures.
SpriteArt BuildSprites();

}  // namespace gfxgen
