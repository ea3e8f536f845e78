// Turns a full-colour picture into palette indices, giving each part of the picture its own
// run of palette entries, sorted dark to light.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gfxgen/common.h"
#include "gfxgen/palette.h"

namespace gfxgen {

// Palette entries first..first+count-1 serve the pixels tagged `tag`.
struct GroupRange {
  uint8_t tag;
  int first;
  int count;
};

// Called by the title builder: fills the groups' palette entries (as the screen shows them)
// and returns one palette index per pixel of img; pixels tagged kTagBlack become index 0.
std::vector<uint8_t> Quantize(const Canvas& img, std::span<const GroupRange> groups, Palette& pal);

}  // namespace gfxgen
