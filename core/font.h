#pragma once
// The game's own 8 x 8 text font: printable ASCII plus the menu marker, drawn bold so it reads
// well at 320 pixels across.

#include <array>
#include <cstdint>

namespace velmora {

using GlyphRows = std::array<std::uint8_t, 8>;

// The 8 x 8 picture of character code `code`, top row first, bit 7 = leftmost pixel.
// Codes without a drawing come back blank.
// Called by the screen code to paint text cells and to read them back; never fails.
const GlyphRows& Glyph(unsigned char code);

}  // namespace velmora
