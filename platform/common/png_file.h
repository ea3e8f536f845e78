#pragma once
// Writing pictures as PNG files, for screenshots of both backends.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Writes an 8-bit RGB picture, rows top to bottom, 3 bytes a pixel. Returns false and fills
// `error` when the file cannot be written. Called by the headless `shot` and the F12 key.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
              std::string* error);

// The graphics screen as it shows now, through the palette: 320 x 200 RGB bytes, each 6-bit
// component c shown as c x 255 / 63.
std::vector<std::uint8_t> ScreenRgb();

// One 6-bit palette component as an 8-bit one, c x 255 / 63 rounded.
inline std::uint8_t Expand6(std::uint8_t c) {
  return static_cast<std::uint8_t>((c * 255 + 31) / 63);
}

}  // namespace velmora
