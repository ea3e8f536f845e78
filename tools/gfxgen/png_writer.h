// Writes RGB pictures as PNG files for the previews.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfxgen/common.h"

namespace gfxgen {

// An RGB picture, row by row.
struct RgbImage {
  int w = 0;
  int h = 0;
  std::vector<Rgb> px;

  RgbImage(int width, int height) : w(width), h(height), px(size_t(width) * height) {}
  Rgb& At(int x, int y) { return px[size_t(y) * w + x]; }
};

// Called by the previews: writes img to path; returns false (with a message on stderr) if
// the file cannot be written.
bool WritePng(const std::string& path, const RgbImage& img);

// Called for the icons: writes `rgba` (w x h pixels of 4 bytes, alpha last) to path with fixed
// settings, so the file is the same on every run; false (with a message) when it cannot.
bool WritePngRgba(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba);

}  // namespace gfxgen
