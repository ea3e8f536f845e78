#pragma once
// The window's upscale done on the CPU, for the software render path and for screenshots:
// 320 x 200 palette indices to 32-bit pixels of any size, as a blocky whole-number nearest
// upscale followed by a linear last step. Each shown pixel blends at most two neighbouring
// game pixels across and two down, so the work is mostly copying.

#include <array>
#include <cstdint>
#include <vector>

#include "core/screen.h"

namespace velmora {

// 32-bit pixel values for the 256 palette entries, in whatever format the pixels are written.
using PixelLookup = std::array<std::uint32_t, kPaletteSize>;

class FrameScaler {
 public:
  // Prepares for pictures of width x height: whole-number nearest by `prescale` first, then
  // linear to the final size when `smooth`, else nearest all the way. Called when the window
  // size changes; cheap to call again with the same figures.
  void Configure(int width, int height, int prescale, bool smooth);
  // Writes the scaled picture of `pixels` (320 x 200 indices) to `out`, rows `pitch` bytes
  // apart. Called for every present and screenshot.
  void Scale(const std::uint8_t* pixels, const PixelLookup& lookup, void* out, int pitch);

  int Width() const { return width_; }
  // Shown columns per game column when the width is a whole multiple, else 0; for tests.
  int RepeatsAcross() const { return wholeAcross_; }
  int Height() const { return height_; }

 private:
  // One shown column (or row): the game column (row) it starts from, the next one, and how
  // much of the next one shows, 0 to 256.
  struct Tap {
    int from = 0, to = 0;
    std::uint32_t weight = 0;
  };
  // A run of shown columns that all show the same mix of game columns.
  struct Run {
    Tap tap;
    int count = 0;
  };
  static std::vector<Tap> Taps(int shown, int game, int prescale, bool smooth);
  void Expand(const std::uint32_t* gameRow, std::uint32_t* out) const;

  int width_ = 0, height_ = 0, prescale_ = 0;
  bool smooth_ = false;
  std::vector<Run> columns_;
  int wholeAcross_ = 0;  // shown columns per game column when that is all there is, else 0
  std::vector<Tap> rows_;
  std::array<std::uint32_t, kScreenWidth * kScreenHeight> colours_{};
  std::vector<std::uint32_t> across_;  // every game row scaled across: 200 rows of width_
  std::array<std::uint32_t, kScreenWidth> blended_{};  // two game rows blended, before expanding
};

// Blends two 32-bit pixels byte by byte: `weight` / 256 of `b`. For FrameScaler and tests.
inline std::uint32_t BlendPixels(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = 256 - weight;
  std::uint32_t low = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8;
  std::uint32_t high = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) >> 8;
  return (low & 0x00FF00FFu) | ((high & 0x00FF00FFu) << 8);
}

}  // namespace velmora
