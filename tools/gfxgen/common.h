// Colour values, integer maths and the layered canvas shared by all of gfxgen's drawing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gfxgen {

// An 8-bit-per-channel colour; components stay 0..255 after every helper below.
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// One colour stop of a gradient: pos runs 0..1000 along the gradient.
struct Stop {
  int pos;
  Rgb c;
};

// Which part of the title picture a pixel belongs to; the quantizer gives each part its own
// range of palette entries.
enum Tag : uint8_t { kTagBlack, kTagPanel, kTagSky, kTagCourt, kTagTitle, kTagObject, kTagCount };

// Called everywhere: returns v limited to lo..hi.
int Clamp(int v, int lo, int hi);

// Called by all drawing code: returns a moved toward b by t/256 (t 0..256).
Rgb Mix(Rgb a, Rgb b, int t);

// Called by glow effects: returns a plus b scaled by t/256, each channel capped at 255.
Rgb AddLight(Rgb a, Rgb b, int t);

// Called by shading code: returns a scaled by t/256, capped at 255.
Rgb Scale(Rgb a, int t);

// Called by gradients of sky, floor, lettering and frame: returns the colour at t (0..1000).
Rgb Ramp(std::span<const Stop> stops, int t);

// Called by star fields and textures: returns a well-mixed 32-bit hash of three numbers.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c);

// Called by shading and distance code: returns floor(sqrt(v)) for v >= 0.
int64_t ISqrt(int64_t v);

// Called by falloffs: returns 256 * (1 - d/range)^2 for d in 0..range, 0 beyond.
int Falloff(int64_t d, int64_t range);

// An image of colours with a part tag per pixel, used both at 4x4 supersampling and at
// screen size.
struct Canvas {
  int w = 0;
  int h = 0;
  std::vector<Rgb> px;
  std::vector<uint8_t> tag;

  Canvas(int width, int height)
      : w(width), h(height), px(size_t(width) * height), tag(size_t(width) * height, kTagSky) {}
  Rgb& At(int x, int y) { return px[size_t(y) * w + x]; }
  const Rgb& At(int x, int y) const { return px[size_t(y) * w + x]; }
  uint8_t& TagAt(int x, int y) { return tag[size_t(y) * w + x]; }
};

// Supersampling: each screen pixel is 4 x 4 samples. Geometry is given in eighths of a pixel
// ("q" units), so sample i has its centre at q = 2i + 1.
constexpr int kSub = 4;
constexpr int kQ = 8;

// Called by every supersampled layer: returns the q coordinate of sample index i's centre.
constexpr int64_t SampleQ(int i) {
  return 2 * int64_t(i) + 1;
}

// The screen shows pixels 1.2 times taller than wide (320 x 200 on a 4:3 monitor); round
// things are drawn with their vertical radius times 5/6 so they look round.
// Called by round shapes: returns a vertical screen distance measured as it looks (x 6/5).
constexpr int64_t LooksY(int64_t dy) {
  return dy * 6 / 5;
}

// Diffuse and specular light on a surface, each 0..1024.
struct Light {
  int diffuse;
  int specular;
};

// Called by paddle and ball shading: returns the light from the upper left and in front on
// a surface whose unit normal (x right, y down, z toward the viewer) is given in 1/1024ths;
// `power` sharpens the highlight (a power of two: 8, 16, 32).
Light LightFromUpperLeft(int nx, int ny, int nz, int power);

// Called by paddle and ball shading: returns the z of the unit normal with the given x and
// y (all in 1/1024ths), 0 where x and y already reach the rim.
int NormalZ(int nx, int ny);

}  // namespace gfxgen
