// The title screen: its palette and its 320 x 200 picture.
#pragma once

#include <cstdint>
#include <vector>

#include "gfxgen/palette.h"

namespace gfxgen {

// The title palette's text colour, entry 255: menus and the set-up screens print in it.
constexpr Rgb kTitleText{255, 238, 196};

// The finished title: screen[y * 320 + x] is the palette index of screen pixel (x, y) as the
// game shows it; row 0 and column 0 are left at 0, since the picture never covers them.
struct TitleArt {
  Palette pal;
  std::vector<uint8_t> screen;
};

// Called by main: returns the title palette and picture.
TitleArt BuildTitle();

// Called by main: returns the 64000 bytes of title01.rec for the picture, placed so that
// the game's one-pixel shift puts each screen pixel where it belongs.
std::vector<uint8_t> EncodeTitlePicture(const TitleArt& art);

}  // namespace gfxgen
