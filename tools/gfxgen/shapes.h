// Filled shapes in q units (eighths of a pixel) and distance maps over sample masks.
#pragma once

#include <cstdint>
#include <vector>

namespace gfxgen {

// A point in q units.
struct Pt {
  int64_t x;
  int64_t y;
};

// A closed polygon, filled by the even-odd rule.
struct Poly {
  std::vector<Pt> pts;
};

// A box from (x0, y0) to (x1, y1) whose corners are rounded by ellipses; corner order is
// top left, top right, bottom right, bottom left.
struct RoundBox {
  int64_t x0, y0, x1, y1;
  int64_t rx[4] = {0, 0, 0, 0};
  int64_t ry[4] = {0, 0, 0, 0};
};

// A union of polygons and boxes with holes cut out of it.
struct Shape {
  std::vector<Poly> polys;
  std::vector<RoundBox> boxes;
  std::vector<RoundBox> holes;
};

// Called by Shape tests: returns whether (x, y) lies inside the polygon.
bool Contains(const Poly& poly, int64_t x, int64_t y);

// Called by Shape tests and the panel frame: returns whether (x, y) lies inside the box.
bool Contains(const RoundBox& box, int64_t x, int64_t y);

// Called by the lettering: returns whether (x, y) lies in a part of the shape and in no hole.
bool Contains(const Shape& shape, int64_t x, int64_t y);

// Called by round objects: returns whether (x, y) lies inside the axis-aligned ellipse.
bool InEllipse(int64_t x, int64_t y, int64_t cx, int64_t cy, int64_t rx, int64_t ry);

// Called by the lettering: returns, for every cell of a w x h mask, the chamfer distance
// (3 per straight step, 4 per diagonal step) to the nearest cell whose value is `target`;
// those cells get 0, and cells with no such cell in reach get a large number.
std::vector<int> ChamferDistance(const std::vector<uint8_t>& mask, int w, int h, uint8_t target);

}  // namespace gfxgen
