/*
 * Tests whether points lie inside filled shapes and builds distance maps over sample masks, all in
 * integer arithmetic. The Shape test combines the polygon and rounded-box tests, and the box test
 * hands its corners to InEllipse. The functions keep no state between calls.
 */
#include "gfxgen/shapes.h"

#include <algorithm>

namespace gfxgen {

bool Contains(const Poly& poly, int64_t x, int64_t y) {
  bool inside = false;
  const size_t n = poly.pts.size();
  // j trails i and starts at the last point, which closes the outline; an empty polygon never
  // enters the loop.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const Pt& a = poly.pts[i];
    const Pt& b = poly.pts[j];
    // Counting an endpoint on the ray as below it makes a shared vertex count once and skips
    // horizontal edges.
    if ((a.y > y) == (b.y > y)) continue;
    // Does the edge cross the horizontal ray to the right of x? Compare without dividing.
    const int64_t lhs = (x - a.x) * (b.y - a.y);
    const int64_t rhs = (b.x - a.x) * (y - a.y);
    // Multiplying by a negative height flips the comparison. For a = (0, 0), b = (8, 8) and point
    // (2, 4), 16 < 32, so the edge counts.
    if (b.y > a.y ? lhs < rhs : lhs > rhs) inside = !inside;
  }
  return inside;
}

bool InEllipse(int64_t x, int64_t y, int64_t cx, int64_t cy, int64_t rx, int64_t ry) {
  if (rx <= 0 || ry <= 0) return false;
  const int64_t dx = (x - cx) * ry;
  const int64_t dy = (y - cy) * rx;
  const int64_t r = rx * ry;
  return dx * dx + dy * dy <= r * r;
}

bool Contains(const RoundBox& box, int64_t x, int64_t y) {
  // The right and bottom edges are excluded, so boxes that share an edge do not overlap.
  if (x < box.x0 || x >= box.x1 || y < box.y0 || y >= box.y1) return false;
  const bool left = x < (box.x0 + box.x1) / 2;
  const bool top = y < (box.y0 + box.y1) / 2;
  const int corner = top ? (left ? 0 : 1) : (left ? 3 : 2);
  const int64_t rx = box.rx[corner];
  const int64_t ry = box.ry[corner];
  if (rx <= 0 || ry <= 0) return true;
  const int64_t cx = left ? box.x0 + rx : box.x1 - rx;
  const int64_t cy = top ? box.y0 + ry : box.y1 - ry;
  const bool outsideX = left ? x < cx : x > cx;
  const bool outsideY = top ? y < cy : y > cy;
  // Only points beyond the ellipse centre in both directions can be cut off by the rounding.
  if (!outsideX || !outsideY) return true;
  return InEllipse(x, y, cx, cy, rx, ry);
}

bool Contains(const Shape& shape, int64_t x, int64_t y) {
  // Holes go first, so they win over every box and polygon.
  for (const RoundBox& hole : shape.holes) {
    if (Contains(hole, x, y)) return false;
  }
  for (const RoundBox& box : shape.boxes) {
    if (Contains(box, x, y)) return true;
  }
  for (const Poly& poly : shape.polys) {
    if (Contains(poly, x, y)) return true;
  }
  return false;
}

std::vector<int> ChamferDistance(const std::vector<uint8_t>& mask, int w, int h, uint8_t target) {
  // Large enough to mean unreached, yet adding a step cost cannot overflow an int.
  constexpr int kFar = 1 << 28;
  std::vector<int> d(size_t(w) * h);
  for (size_t i = 0; i < d.size(); ++i) d[i] = mask[i] == target ? 0 : kFar;
  auto at = [&](int x, int y) -> int& { return d[size_t(y) * w + x]; };
  auto relax = [&](int x, int y, int nx, int ny, int cost) {
    if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
    at(x, y) = std::min(at(x, y), at(nx, ny) + cost);
  };
  // This pass carries distances right and down from cells already settled; the next carries them
  // back. From a target at (0, 0), cell (2, 1) gets 3 + 4 = 7.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      relax(x, y, x - 1, y, 3);
      relax(x, y, x, y - 1, 3);
      relax(x, y, x - 1, y - 1, 4);
      relax(x, y, x + 1, y - 1, 4);
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    for (int x = w - 1; x >= 0; --x) {
      relax(x, y, x + 1, y, 3);
      relax(x, y, x, y + 1, 3);
      relax(x, y, x + 1, y + 1, 4);
      relax(x, y, x - 1, y + 1, 4);
    }
  }
  return d;
}

}  // namespace gfxgen
