#include "gfxgen/backdrop.h"

#include <algorithm>
#include <cstdlib>

#include "gfxgen/shapes.h"

namespace gfxgen {

namespace {

constexpr Stop kSky[] = {
    {0, {3, 3, 16}},       {300, {10, 8, 40}},    {560, {34, 14, 80}},     {760, {92, 24, 112}},
    {880, {166, 44, 120}}, {960, {232, 92, 112}}, {1000, {255, 150, 104}},
};

constexpr Stop kSun[] = {
    {0, {255, 240, 150}}, {450, {255, 176, 96}}, {800, {255, 96, 128}}, {1000, {255, 60, 150}}};

constexpr Stop kFloorBase[] = {
    {0, {6, 3, 22}},       {550, {18, 7, 44}},      {820, {50, 14, 76}},
    {940, {124, 36, 104}}, {1000, {236, 104, 120}},
};

// The sun sits on the horizon; its radii make it look round on the screen.
constexpr int kSunX = 160;
constexpr int kSunRX = 62;
constexpr int kSunRY = 52;

constexpr int kPlanetX = 44;
constexpr int kPlanetY = 38;
constexpr int kPlanetR = 17;

Rgb PlanetColour(int64_t dx, int64_t dyLook, int64_t r) {
  const int nx = int(dx * 1024 / r);
  const int ny = int(dyLook * 1024 / r);
  const int nz = NormalZ(nx, ny);
  // Lit from the sun low on the right, with a cool rim on the dark side.
  const int64_t lit =
      std::max<int64_t>(0, (int64_t(nx) * 700 + int64_t(ny) * 380 + nz * 600) / 1024);
  Rgb c = Mix({14, 10, 44}, {120, 96, 210}, int(lit * 256 / 1024));
  c = Mix(c, {255, 150, 170}, int(std::max<int64_t>(0, lit - 700) * 256 / 400));
  // Soft bands across the planet.
  const int band = int((dyLook + r) * 6 / r) % 2;
  if (band) c = Scale(c, 226);
  const int rim = std::max(0, 1024 - nz) * std::max(0, -nx) / 1024;
  return AddLight(c, {40, 120, 220}, rim / 5);
}

}  // namespace

void DrawSky(Canvas& ss) {
  const int64_t horizonQ = int64_t(kHorizon) * kQ;
  const int64_t sunX = int64_t(kSunX) * kQ;
  const int64_t sunRX = int64_t(kSunRX) * kQ;
  const int64_t sunRY = int64_t(kSunRY) * kQ;
  const int64_t pX = int64_t(kPlanetX) * kQ;
  const int64_t pY = int64_t(kPlanetY) * kQ;
  const int64_t pR = int64_t(kPlanetR) * kQ;
  // The planet's ring, tilted by about 15 degrees.
  constexpr int64_t kCos = 989;
  constexpr int64_t kSin = 265;
  const int64_t ringOut = pR * 19 / 10;
  const int64_t ringIn = pR * 13 / 10;
  const int64_t moonX = 274 * kQ;
  const int64_t moonY = 20 * kQ;
  const int64_t moonR = 5 * kQ;
  for (int j = 0; j < ss.h; ++j) {
    const int64_t qy = SampleQ(j);
    if (qy >= horizonQ) break;
    const int t = int(qy * 1000 / horizonQ);
    for (int i = 0; i < ss.w; ++i) {
      const int64_t qx = SampleQ(i);
      Rgb c = Ramp(kSky, t);

      // The sun, with a wide soft glow around it.
      const int64_t sdx = qx - sunX;
      const int64_t sdy = LooksY(qy - horizonQ);
      const int64_t sd = ISqrt(sdx * sdx + sdy * sdy);
      if (InEllipse(qx, qy, sunX, horizonQ, sunRX, sunRY)) {
        const int st = int((qy - (horizonQ - sunRY)) * 1000 / sunRY);
        c = Ramp(kSun, st);
        // Thin cuts across the lower half of the disc.
        const int64_t below = qy - (horizonQ - sunRY * 45 / 100);
        if (below > 0) {
          const int64_t period = 5 * kQ;
          const int64_t gap = below * 3 * kQ / (sunRY * 45 / 100);
          if (below % period < gap / 2 + kQ / 2) c = Mix(c, Ramp(kSky, t), 200);
        }
      } else {
        c = AddLight(c, {255, 70, 120}, Falloff(sd - sunRX, 44 * kQ) * 2 / 3);
      }

      // The ringed planet.
      const int64_t dx = qx - pX;
      const int64_t dy = LooksY(qy - pY);
      const bool inPlanet = dx * dx + dy * dy <= pR * pR;
      const int64_t rx = (dx * kCos + dy * kSin) / 1024;
      const int64_t ry = (-dx * kSin + dy * kCos) / 1024 * 4;  // flattened into an ellipse
      const int64_t rr = ISqrt(rx * rx + ry * ry);
      const bool inRing = rr >= ringIn && rr <= ringOut;
      const bool ringFront = ry > 0;
      if (inPlanet) c = PlanetColour(dx, dy, pR);
      if (inRing && (ringFront || !inPlanet)) {
        const int band = int((rr - ringIn) * 5 / (ringOut - ringIn + 1));
        Rgb ring = band == 2 ? Rgb{90, 70, 150} : Rgb{214, 176, 236};
        if (!ringFront) ring = Scale(ring, 190);
        c = Mix(c, ring, band == 2 ? 120 : 200);
      }
      // A small pale moon.
      const int64_t mdx = qx - moonX;
      const int64_t mdy = LooksY(qy - moonY);
      if (mdx * mdx + mdy * mdy <= moonR * moonR) {
        const int nx = int(mdx * 1024 / moonR);
        const int ny = int(mdy * 1024 / moonR);
        const Light l = LightFromUpperLeft(-nx, ny, NormalZ(nx, ny), 8);
        c = Mix({40, 34, 70}, {236, 226, 250}, l.diffuse * 256 / 1024);
      }
      ss.At(i, j) = c;
      ss.TagAt(i, j) = kTagSky;
    }
  }
}

void DrawFloor(Canvas& ss) {
  const int64_t horizonQ = int64_t(kHorizon) * kQ;
  const int64_t bottomQ = int64_t(200) * kQ;
  const int64_t centreQ = int64_t(160) * kQ;
  constexpr int kGrid = 8;  // world units between grid lines
  for (int j = 0; j < ss.h; ++j) {
    const int64_t qy = SampleQ(j);
    if (qy <= horizonQ) continue;
    const int64_t dyq = qy - horizonQ;
    // Depth of this row in world units times 256.
    const int64_t z256 = int64_t(kFloorScale) * kQ * 256 / dyq;
    const int t = int(1000 - dyq * 1000 / (bottomQ - horizonQ));
    const Rgb base = Ramp(kFloorBase, t);
    // Lines get thinner with distance, and fade out well before the horizon.
    const int64_t halfWidth = std::max<int64_t>(dyq / 110, 1);
    const int fade = Falloff(z256 / 256 - 40, 420);
    // The nearest horizontal grid line's row and the one beyond it.
    const int64_t zLine = std::max<int64_t>((z256 + kGrid * 128) / (kGrid * 256), 1) * kGrid;
    int64_t zDist = std::abs(qy - (horizonQ + int64_t(kFloorScale) * kQ / zLine));
    if (zLine > kGrid) {
      zDist =
          std::min(zDist, std::abs(qy - (horizonQ + int64_t(kFloorScale) * kQ / (zLine - kGrid))));
    }
    zDist =
        std::min(zDist, std::abs(qy - (horizonQ + int64_t(kFloorScale) * kQ / (zLine + kGrid))));
    const int64_t zw = z256 / 256;
    for (int i = 0; i < ss.w; ++i) {
      const int64_t qx = SampleQ(i);
      // World x of this sample, times 256.
      const int64_t x256 = (qx - centreQ) * kFloorScale * 256 / (int64_t(kFocal) * dyq);
      const int64_t xLine =
          (x256 >= 0 ? (x256 + kGrid * 128) : (x256 - kGrid * 128)) / (kGrid * 256) * kGrid;
      const int64_t lineQx = centreQ + xLine * kFocal * dyq / kFloorScale;
      const int64_t xDist = std::abs(qx - lineQx);

      Rgb c = base;
      const int64_t d = std::min(xDist, zDist);
      const int core = d <= halfWidth ? 256 : Falloff(d - halfWidth, halfWidth * 2 + 2);
      const int halo = Falloff(d, halfWidth * 7 + 6) / 3;
      const int grid = std::max(core, halo) * fade / 256;
      c = AddLight(c, {200, 50, 255}, grid * 3 / 4);

      // The court: sidelines at x = +-40, baselines at depths 52 and 148, a dashed centre line.
      const bool inDepth = zw >= 52 && zw <= 148;
      const bool inWidth = x256 >= -40 * 256 - 64 && x256 <= 40 * 256 + 64;
      int court = 0;
      if (inDepth) {
        for (int side : {-40, 40}) {
          const int64_t sq = centreQ + int64_t(side) * kFocal * dyq / kFloorScale;
          court = std::max(court, Falloff(std::abs(qx - sq), halfWidth * 3 + 3));
        }
        if ((zw / 6) % 2 == 0) {
          court = std::max(court, Falloff(std::abs(qx - centreQ), halfWidth * 3 + 3) * 3 / 4);
        }
      }
      if (inWidth) {
        for (int depth : {52, 148}) {
          const int64_t lq = horizonQ + int64_t(kFloorScale) * kQ / depth;
          court = std::max(court, Falloff(std::abs(qy - lq), halfWidth * 3 + 3));
        }
      }
      if (court > 0) c = AddLight(c, {110, 240, 255}, court * Clamp(fade + 96, 0, 256) / 256);

      // The sun's reflection: a broken pink streak straight down from it.
      const int64_t adx = std::abs(qx - centreQ);
      const int shimmer = Hash(uint32_t(j / kSub), 11, 3) % 100 < 62 ? 256 : 90;
      const int refl = Falloff(adx, 40 * kQ) * Falloff(dyq, 44 * kQ) / 256 * shimmer / 256;
      c = AddLight(c, {255, 90, 150}, refl / 2);
      // Haze right at the horizon.
      c = AddLight(c, {255, 120, 120}, Falloff(dyq, 5 * kQ) / 2);
      ss.At(i, j) = c;
      ss.TagAt(i, j) = kTagCourt;
    }
  }
}

namespace {

// A small shaded diamond sitting on the frame, centred on the panel's middle column.
bool GemAt(int x, int y, int cy, Rgb* c) {
  // Measured in half pixels from the panel's centre line, which runs between two columns.
  const int sdx = 2 * x - (kPanelX0 + kPanelX1);
  const int dx = std::abs(sdx);
  const int dy = std::abs(y - cy);
  if (dx * 5 + dy * 16 > 40) return false;
  const bool upperLeft = sdx < 0 || y < cy;
  *c = dx * 5 + dy * 16 > 28 ? Rgb{90, 10, 70} : upperLeft ? Rgb{255, 150, 220} : Rgb{220, 40, 150};
  if (dx <= 2 && y == cy - 1) *c = {255, 236, 250};
  return true;
}

}  // namespace

void DrawPanel(Canvas& ss) {
  constexpr int kTopGem = kPanelY0 + 1;
  constexpr int kBottomGem = kPanelY1;
  for (int j = 0; j < ss.h; ++j) {
    const int y = j / kSub;
    for (int i = 0; i < ss.w; ++i) {
      const int x = i / kSub;
      const int dl = x - kPanelX0;
      const int dr = kPanelX1 - x;
      const int dt = y - kPanelY0;
      const int db = kPanelY1 - y;
      const int edge = std::min({dl, dr, dt, db});
      Rgb gem;
      if ((GemAt(x, y, kTopGem, &gem) || GemAt(x, y, kBottomGem, &gem)) && y >= 1) {
        ss.At(i, j) = gem;
        ss.TagAt(i, j) = kTagPanel;
        continue;
      }
      if (edge < 0) {
        // A faint cyan glow around the outside of the frame.
        const int ox = std::max({-dl, -dr, 0});
        const int oy = std::max({-dt, -db, 0});
        const int64_t oyq = LooksY(int64_t(oy) * kQ);
        const int64_t d = ISqrt(int64_t(ox) * ox * kQ * kQ + oyq * oyq);
        const int a = Falloff(d, 7 * kQ) / 3;
        if (a > 0) ss.At(i, j) = AddLight(ss.At(i, j), {60, 200, 255}, a);
        continue;
      }
      // Cut the outer corners so the frame looks rounded.
      const int cornerX = std::min(dl, dr);
      const int cornerY = std::min(dt, db);
      if (cornerX + cornerY < 2) continue;
      Rgb c{0, 0, 0};
      uint8_t tag = kTagBlack;
      // From the outside in: a dark rim, a bevelled metal band, a dark groove and a thin
      // neon line; inside it the panel is black like the menu's text cells.
      if (edge < 5) {
        tag = kTagPanel;
        const int vt = dt * 1000 / (kPanelY1 - kPanelY0);
        const bool litSide = dt == edge || dl == edge;
        switch (edge) {
          case 0:
            c = cornerX + cornerY < 3 ? Rgb{10, 12, 30} : Rgb{22, 28, 64};
            break;
          case 1:
            c = litSide ? Rgb{236, 246, 255} : Rgb{84, 110, 184};
            break;
          case 2: {
            constexpr Stop kMetal[] = {{0, {180, 210, 248}}, {1000, {64, 84, 156}}};
            c = Ramp(kMetal, vt);
            if (!litSide) c = Scale(c, 196);
            break;
          }
          case 3:
            c = {8, 10, 28};
            break;
          default:
            c = {84, 226, 255};
            break;
        }
      }
      // Gold studs in the corners of the metal band.
      const int sx = cornerX - 1;
      const int sy = cornerY - 1;
      if (sx >= 0 && sy >= 0 && sx <= 2 && sy <= 2 && sx + sy <= 3) {
        c = sx + sy <= 1 ? Rgb{255, 236, 150} : Rgb{214, 150, 40};
        tag = kTagPanel;
      }
      ss.At(i, j) = c;
      ss.TagAt(i, j) = tag;
    }
  }
}

void DrawStars(Canvas& screen) {
  for (int y = 0; y < kHorizon - 8; ++y) {
    const int density = 26 - y * 24 / (kHorizon - 8);
    for (int x = 0; x < screen.w; ++x) {
      if (screen.TagAt(x, y) != kTagSky) continue;
      const uint32_t h = Hash(uint32_t(x), uint32_t(y), 7);
      if (int(h % 1000) >= density) continue;
      const Rgb bg = screen.At(x, y);
      if (bg.r + bg.g + bg.b > 200) continue;
      const int bright = 70 + int((h >> 10) % 186);
      const int tint = int((h >> 20) % 3);
      const Rgb colour = tint == 0   ? Rgb{190, 214, 255}
                         : tint == 1 ? Rgb{255, 255, 255}
                                     : Rgb{255, 226, 196};
      screen.At(x, y) = AddLight(bg, colour, bright);
      // The brightest few get a small cross.
      if (bright > 230 && (h >> 24) % 4 == 0 && x > 0 && y > 0 && x + 1 < screen.w) {
        const int nb[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& n : nb) {
          const int ax = x + n[0];
          const int ay = y + n[1];
          if (screen.TagAt(ax, ay) != kTagSky) continue;
          screen.At(ax, ay) = AddLight(screen.At(ax, ay), colour, 110);
        }
      }
    }
  }
}

}  // namespace gfxgen
