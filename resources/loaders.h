#pragma once
// Reading the palettes and pictures in gfx/.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A palette file byte as a 6-bit component: b / 4.047619 rounded half to even.
int PaletteComponent(std::uint8_t byte);

// Sets palette entries 1 to 255 from a RIFF palette file, entry by entry while it reads;
// entry 0 is never changed. Called by the title loop and the match start.
void LoadPalette(std::string_view name);

// Draws a 320 x 200 picture file onto the screen one pixel right of and below the corner.
// Called by the title loop.
void LoadPicture(std::string_view name);

// The game names of every data file the game reads: the two palettes, the title picture, the
// four paddles and the ball. Called by main, which refuses outputs that would overwrite them.
std::vector<std::string> DataFileNames();

// Fills paddlePix from gfx\butt01.rec to gfx\butt04.rec and ballPix from gfx\ball00.rec.
// Called once at start-up.
void LoadSprites();

}  // namespace velmora
