#include "gfxgen/arena.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "gfxgen/backdrop.h"

namespace gfxgen {

namespace {

// A paddle standing on the floor: a capsule from its top down to the floor row, with its
// bright face on the side toward the ball.
struct Stand {
  int64_t cx;     // centre, q units
  int64_t top;    // q units
  int64_t floor;  // q units
  int64_t half;   // half width, q units
  int faceSide;   // +1: face on the right, -1: on the left
};

// World placement: both paddles 36 units from the court's middle, 70 units deep.
constexpr int kDepth = 70;
constexpr int kSideX = 36;

int64_t ScreenXQ(int worldX) {
  return int64_t(160) * kQ + int64_t(worldX) * kFocal * kQ / kDepth;
}
int64_t FloorQ() {
  return int64_t(kHorizon) * kQ + int64_t(kFloorScale) * kQ / kDepth;
}
int64_t WorldToQ(int units) {
  return int64_t(units) * kFocal * kQ / kDepth;
}

Stand MakeStand(int side) {
  const int64_t floor = FloorQ();
  return {ScreenXQ(side * kSideX), floor - WorldToQ(15), floor, WorldToQ(16) / 10, -side};
}

// The paddle's colour at a point, or nothing outside it.
std::optional<Rgb> PaddleAt(const Stand& s, int64_t qx, int64_t qy) {
  const int64_t dx = qx - s.cx;
  if (std::abs(dx) > s.half || qy < s.top || qy >= s.floor) return std::nullopt;
  const int64_t capY = s.half * 5 / 6;
  int64_t dyEnd = 0;
  if (qy < s.top + capY) dyEnd = qy - (s.top + capY);
  if (qy > s.floor - capY) dyEnd = qy - (s.floor - capY);
  const int64_t dyLook = LooksY(dyEnd);
  if (dx * dx + dyLook * dyLook > s.half * s.half) return std::nullopt;
  const int nx = int(dx * 1024 / s.half);
  const int ny = int(dyLook * 1024 / s.half);
  const Light l = LightFromUpperLeft(nx, ny, NormalZ(nx, ny), 16);
  const bool cap = qy < s.top + 5 * kQ || qy >= s.floor - 5 * kQ;
  const bool face = dx * s.faceSide > s.half / 3;
  Rgb c;
  if (cap) {
    c = Mix({40, 4, 30}, {230, 50, 150}, 40 + l.diffuse * 216 / 1024);
  } else if (face) {
    c = Mix({0, 120, 160}, {150, 250, 255}, 80 + l.diffuse * 176 / 1024);
  } else {
    c = Mix({10, 16, 44}, {130, 160, 230}, 30 + l.diffuse * 226 / 1024);
  }
  return AddLight(c, {255, 255, 255}, l.specular * 230 / 1024);
}

// Distance from a point to the capsule's outline, q units, 0 inside.
int64_t PaddleDistance(const Stand& s, int64_t qx, int64_t qy) {
  const int64_t dx = std::max<int64_t>(std::abs(qx - s.cx) - s.half, 0);
  int64_t dy = 0;
  if (qy < s.top) dy = s.top - qy;
  if (qy > s.floor) dy = qy - s.floor;
  dy = LooksY(dy);
  return ISqrt(dx * dx + dy * dy);
}

// The ball and where it came from: a rising arc from player 1's face.
struct Flight {
  int64_t x0, y0, x1, y1, lift;
};

int64_t ArcX(const Flight& f, int t) {
  return f.x0 + (f.x1 - f.x0) * t / 1024;
}
int64_t ArcY(const Flight& f, int t) {
  return f.y0 + (f.y1 - f.y0) * t / 1024 - f.lift * 4 * t * (1024 - t) / (1024 * 1024);
}

Rgb BallColour(int64_t dx, int64_t dyLook, int64_t r) {
  const int nx = int(dx * 1024 / r);
  const int ny = int(dyLook * 1024 / r);
  const Light l = LightFromUpperLeft(nx, ny, NormalZ(nx, ny), 16);
  constexpr Stop kBall[] = {
      {0, {110, 24, 0}}, {450, {236, 110, 10}}, {800, {255, 196, 60}}, {1000, {255, 244, 190}}};
  const Rgb c = Ramp(kBall, 120 + l.diffuse * 880 / 1024);
  return AddLight(c, {255, 255, 255}, l.specular);
}

}  // namespace

void DrawArena(Canvas& ss) {
  const Stand left = MakeStand(-1);
  const Stand right = MakeStand(1);
  const int64_t floor = FloorQ();
  const int64_t ballR = WorldToQ(18) / 10;
  const Flight flight{left.cx + left.half + 2 * kQ, floor - WorldToQ(7), ScreenXQ(17),
                      floor - WorldToQ(9), WorldToQ(6)};
  const int64_t ballX = flight.x1;
  const int64_t ballY = flight.y1;
  constexpr int kSteps = 48;

  for (int j = 0; j < ss.h; ++j) {
    const int64_t qy = SampleQ(j);
    if (qy <= int64_t(kHorizon + 4) * kQ) continue;
    for (int i = 0; i < ss.w; ++i) {
      const int64_t qx = SampleQ(i);
      Rgb c = ss.At(i, j);
      uint8_t tag = ss.TagAt(i, j);

      if (qy >= floor) {
        // Floor: pools of light under the paddles, the ball's shadow, and reflections.
        const int64_t below = qy - floor;
        for (const Stand* s : {&left, &right}) {
          const int64_t dx = qx - s->cx;
          const int64_t pool = ISqrt(dx * dx / 4 + LooksY(below) * LooksY(below) * 4);
          c = AddLight(c, {40, 170, 255}, Falloff(pool, 9 * kQ) / 3);
          const std::optional<Rgb> r = PaddleAt(*s, qx, floor - below);
          if (r) c = Mix(c, *r, Falloff(below, 18 * kQ) * 2 / 5);
        }
        const int64_t sdx = qx - ballX;
        const int64_t sdy = (qy - floor) * 4;
        c = Mix(c, {0, 0, 0}, Falloff(ISqrt(sdx * sdx + sdy * sdy), ballR * 3 / 2) / 2);
        const int64_t by = 2 * floor - qy;
        const int64_t rdx = qx - ballX;
        const int64_t rdy = LooksY(by - ballY);
        if (rdx * rdx + rdy * rdy <= ballR * ballR) {
          c = Mix(c, BallColour(rdx, rdy, ballR), Falloff(below, 24 * kQ) / 3);
        }
      }

      // Soft cyan light around the paddles.
      for (const Stand* s : {&left, &right}) {
        c = AddLight(c, {30, 150, 255}, Falloff(PaddleDistance(*s, qx, qy), 7 * kQ) / 3);
      }

      // The trail: a widening, brightening streak along the arc behind the ball.
      int trail = 0;
      for (int step = 0; step <= kSteps; ++step) {
        const int t = step * 1024 / kSteps;
        const int64_t tx = ArcX(flight, t);
        const int64_t ty = ArcY(flight, t);
        const int64_t dx = qx - tx;
        const int64_t dy = LooksY(qy - ty);
        if (std::abs(dx) > 12 * kQ || std::abs(dy) > 12 * kQ) continue;
        const int64_t radius = kQ / 2 + ballR * t / 1024;
        const int a = Falloff(ISqrt(dx * dx + dy * dy), radius) * t / 1024 * t / 1024;
        trail = std::max(trail, a);
      }
      if (trail > 0) c = AddLight(c, {255, 150, 50}, trail * 3 / 2);

      // The ball's glow.
      const int64_t bdx = qx - ballX;
      const int64_t bdy = LooksY(qy - ballY);
      const int64_t bd = ISqrt(bdx * bdx + bdy * bdy);
      c = AddLight(c, {255, 150, 60}, Falloff(bd, ballR * 3) / 2);
      if (trail > 96 || bd < ballR * 2) tag = kTagObject;

      for (const Stand* s : {&left, &right}) {
        const std::optional<Rgb> p = PaddleAt(*s, qx, qy);
        if (p) {
          c = *p;
          tag = kTagObject;
        }
      }
      if (bd <= ballR) {
        c = BallColour(bdx, bdy, ballR);
        tag = kTagObject;
      }
      ss.At(i, j) = c;
      ss.TagAt(i, j) = tag;
    }
  }
}

}  // namespace gfxgen
