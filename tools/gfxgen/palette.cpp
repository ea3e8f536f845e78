/*
 * Converts colour channels between bytes and the screen's 6-bit scale, and lays a palette out as
 * RIFF bytes, numbers lowest byte first. EncodePalette only clamps channels to 0..255 and doesn't
 * snap them, so colours are stored as the caller chose them.
 */
#include "gfxgen/palette.h"

namespace gfxgen {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

}  // namespace

// Neither quotient below can land on a half, so the integer rounding is exact.
int ToSixBit(int b) {
  return (Clamp(b, 0, 255) * 126 + 255) / 510;
}

int FromSixBit(int c) {
  return (Clamp(c, 0, 63) * 510 + 63) / 126;
}

// For example, 128 becomes 32 in six bits and comes back as 130; snapping 130 again leaves it at
// 130.
Rgb SnapToScreen(Rgb c) {
  return {FromSixBit(ToSixBit(c.r)), FromSixBit(ToSixBit(c.g)), FromSixBit(ToSixBit(c.b))};
}

std::vector<uint8_t> EncodePalette(const Palette& pal) {
  std::vector<uint8_t> out;
  // 24 bytes of header, then 256 entries of 4 bytes.
  out.reserve(1048);
  PutTag(out, "RIFF");
  PutU32(out, 1044);
  PutTag(out, "PAL ");
  PutTag(out, "data");
  PutU32(out, 1032);
  PutU16(out, 0x0300);
  PutU16(out, 256);
  for (const Rgb& c : pal) {
    out.push_back(uint8_t(Clamp(c.r, 0, 255)));
    out.push_back(uint8_t(Clamp(c.g, 0, 255)));
    out.push_back(uint8_t(Clamp(c.b, 0, 255)));
    out.push_back(0);
  }
  return out;
}

}  // namespace gfxgen
