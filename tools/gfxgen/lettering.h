// The big "VELMORA" lettering of the title picture.
#pragma once

#include "gfxgen/common.h"

namespace gfxgen {

// Top and height, in screen rows, of the letters' front faces.
constexpr int kLetterTop = 84;
constexpr int kLetterHeight = 40;

// Called by the title builder: draws the lettering with its glow, outline, extrusion, bevel
// and glints over the supersampled canvas ss (1280 x 800 samples).
void DrawLettering(Canvas& ss);

}  // namespace gfxgen
