// The match palette and the pictures drawn during a match: four paddle frames and the ball.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gfxgen/common.h"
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

// Colours of the paddle's parts and of the ball, dark to light; the icon uses them too.
inline constexpr Stop kBodyStops[] = {{0, {8, 10, 26}},
                                      {300, {34, 50, 104}},
                                      {650, {88, 122, 196}},
                                      {880, {170, 200, 246}},
                                      {1000, {240, 248, 255}}};
inline constexpr Stop kFaceStops[] = {{0, {0, 28, 44}},
                                      {350, {0, 128, 170}},
                                      {700, {40, 220, 250}},
                                      {900, {170, 250, 255}},
                                      {1000, {246, 255, 255}}};
inline constexpr Stop kCapStops[] = {{0, {30, 2, 20}},
                                     {350, {130, 14, 80}},
                                     {700, {236, 60, 150}},
                                     {900, {255, 160, 210}},
                                     {1000, {255, 230, 244}}};
inline constexpr Stop kBallStops[] = {{0, {44, 8, 0}},        {250, {128, 32, 0}},
                                      {550, {232, 104, 12}},  {780, {255, 184, 52}},
                                      {920, {255, 238, 168}}, {1000, {255, 255, 238}}};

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
