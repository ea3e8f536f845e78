// The game's 256-entry palettes and their RIFF palette files.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gfxgen/common.h"

namespace gfxgen {

using Palette = std::array<Rgb, 256>;

// Called by palette building and previews: returns the 6-bit component the game makes of
// file byte b, round(b * 63 / 255).
int ToSixBit(int b);

// Called by palette building and previews: returns the file byte that stands for 6-bit
// component c, round(c * 255 / 63).
int FromSixBit(int c);

// Called by palette building: returns c as the game will show it, each channel rounded to
// the 6 bits the screen holds and widened back to 8.
Rgb SnapToScreen(Rgb c);

// Called by main: returns the 1048 bytes of a RIFF palette file holding all 256 entries.
std::vector<uint8_t> EncodePalette(const Palette& pal);

}  // namespace gfxgen
