#pragma once
// Writing pictures as PNG files, for screenshots of both backends.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Encodes an 8-bit RGB picture, rows top to bottom, 3 bytes a pixel, as the bytes of a PNG
// file. Returns false and fills `error` when it cannot. Called by WritePng and the F12 key.
bool EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb, std::string* png,
               std::string* error);

// Writes the picture as a PNG file, whole or not at all: an old file of that name stays as it
// was when the new one cannot be written. Returns false and fills `error` ("PATH: reason")
// when it cannot. Called by the headless `shot`.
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
