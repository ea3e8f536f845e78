/*
 * Integer arithmetic for blending colours and lighting round surfaces, with blend weights in
 * 256ths and normals and light in 1024ths. Callers pass NormalZ's result to LightFromUpperLeft,
 * then rescale the light into a weight for Mix, AddLight or Ramp. No function keeps state, so
 * equal arguments give equal results.
 */
#include "gfxgen/common.h"

#include <algorithm>

namespace gfxgen {

int Clamp(int v, int lo, int hi) {
  return std::min(std::max(v, lo), hi);
}

Rgb Mix(Rgb a, Rgb b, int t) {
  t = Clamp(t, 0, 256);
  return {a.r + (b.r - a.r) * t / 256, a.g + (b.g - a.g) * t / 256, a.b + (b.b - a.b) * t / 256};
}

Rgb AddLight(Rgb a, Rgb b, int t) {
  t = std::max(t, 0);
  return {std::min(255, a.r + b.r * t / 256), std::min(255, a.g + b.g * t / 256),
          std::min(255, a.b + b.b * t / 256)};
}

Rgb Scale(Rgb a, int t) {
  t = std::max(t, 0);
  return {std::min(255, a.r * t / 256), std::min(255, a.g * t / 256), std::min(255, a.b * t / 256)};
}

// Needs at least one stop, in ascending pos; t outside the stops takes the nearest end colour.
Rgb Ramp(std::span<const Stop> stops, int t) {
  if (t <= stops.front().pos) return stops.front().c;
  for (size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].pos) {
      const int span = stops[i].pos - stops[i - 1].pos;
      const int f = span > 0 ? (t - stops[i - 1].pos) * 256 / span : 256;
      return Mix(stops[i - 1].c, stops[i].c, f);
    }
  }
  return stops.back().c;
}

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// Finds the root one binary digit at a time, without floating point: v = 10 starts at bit 4, r
// goes 4, then 3.
int64_t ISqrt(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = 0;
  int64_t bit = int64_t(1) << 62;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

int Falloff(int64_t d, int64_t range) {
  if (d >= range || range <= 0) return 0;
  if (d <= 0) return 256;
  // Halfway out, f is 128 and the result 64.
  const int64_t f = (range - d) * 256 / range;
  return int(f * f / 256);
}

Light LightFromUpperLeft(int nx, int ny, int nz, int power) {
  // Light direction (-0.45, -0.5, 0.74) and the half vector toward a viewer in front.
  const int64_t diffuse = (int64_t(nx) * -461 + int64_t(ny) * -512 + int64_t(nz) * 758) / 1024;
  int64_t s = (int64_t(nx) * -247 + int64_t(ny) * -274 + int64_t(nz) * 955) / 1024;
  s = std::max<int64_t>(s, 0);
  // Each pass squares s and rescales it to 1024ths, so power 16 takes four passes.
  for (int p = 1; p < power; p *= 2) s = s * s / 1024;
  return {int(std::max<int64_t>(diffuse, 0)), int(s)};
}

int NormalZ(int nx, int ny) {
  const int64_t rest = int64_t(1024) * 1024 - int64_t(nx) * nx - int64_t(ny) * ny;
  return int(ISqrt(std::max<int64_t>(rest, 0)));
}

}  // namespace gfxgen
