// The title picture's backdrop: night sky, setting sun, ringed planet, stars, the court
// floor in perspective and the framed panel the menu is printed on.
#pragma once

#include "gfxgen/common.h"

namespace gfxgen {

// Screen row of the horizon, and the floor's perspective: a floor point at depth Z (world
// units) lies kFloorScale / Z rows below the horizon, and world x maps to screen x with
// 160 + x * kFocal / Z.
constexpr int kHorizon = 132;
constexpr int kFocal = 160;
constexpr int kFloorScale = 3200;

// The menu panel, screen pixels inclusive: a 4-pixel frame around a black inside.
constexpr int kPanelX0 = 88;
constexpr int kPanelY0 = 2;
constexpr int kPanelX1 = 215;
constexpr int kPanelY1 = 70;

// Called by the title builder: paints the sky, sun, planet and moon over all samples above
// the horizon.
void DrawSky(Canvas& ss);

// Called by the title builder: paints the floor with its grid, the court lines and the
// sun's reflection over all samples below the horizon.
void DrawFloor(Canvas& ss);

// Called by the title builder: paints the menu panel, its frame and its glow.
void DrawPanel(Canvas& ss);

// Called by the title builder after shrinking to screen size: sprinkles stars over the dark
// parts of the sky.
void DrawStars(Canvas& screen);

}  // namespace gfxgen
