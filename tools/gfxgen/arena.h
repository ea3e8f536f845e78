// The court scene's players: two paddles standing on the court and the ball flying between
// them with its trail, their glow, shadows and reflections on the floor.
#pragma once

#include "gfxgen/common.h"

namespace gfxgen {

// Called by the title builder after the floor is drawn: paints the paddles, the ball and
// everything they cast on the floor.
void DrawArena(Canvas& ss);

}  // namespace gfxgen
