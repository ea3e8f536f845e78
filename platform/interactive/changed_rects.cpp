/*
 * Compares two pictures of the screen block by block and joins the differing blocks into
 * rectangles. FindChangedTiles marks the blocks, then ChangedRects sweeps the marks from top to
 * bottom, extending the rectangles of the row above where it can. The last two functions compare a
 * frame with the global display or copy it from there.
 */
#include "platform/interactive/changed_rects.h"

#include <cstring>

namespace velmora {

namespace {

constexpr int kTilesAcross = kScreenWidth / kTileWidth;
constexpr int kTilesDown = kScreenHeight / kTileHeight;
static_assert(kTilesAcross * kTileWidth == kScreenWidth, "blocks fill the width");
static_assert(kTilesDown * kTileHeight == kScreenHeight, "blocks fill the height");

// Which blocks differ, row of blocks by row of blocks, compared eight bytes at a time.
using ChangedTiles = std::array<std::array<bool, kTilesAcross>, kTilesDown>;

ChangedTiles FindChangedTiles(const ScreenPixels& before, const ScreenPixels& after) {
  static_assert(kTileWidth % sizeof(std::uint64_t) == 0, "blocks are whole words wide");
  ChangedTiles changed{};
  for (int y = 0; y < kScreenHeight; ++y) {
    auto& tiles = changed[static_cast<std::size_t>(y / kTileHeight)];
    for (int tileX = 0; tileX < kTilesAcross; ++tileX) {
      const std::size_t at = static_cast<std::size_t>(y * kScreenWidth + tileX * kTileWidth);
      for (std::size_t word = 0; word < kTileWidth; word += sizeof(std::uint64_t)) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        // Copied rather than read through a cast pointer, since the pixels are bytes with no
        // promise of 64-bit alignment.
        std::memcpy(&a, &before[at + word], sizeof a);
        std::memcpy(&b, &after[at + word], sizeof b);
        if (a != b) tiles[static_cast<std::size_t>(tileX)] = true;
      }
    }
  }
  return changed;
}

}  // namespace

std::vector<ScreenRect> ChangedRects(const ScreenPixels& before, const ScreenPixels& after) {
  const ChangedTiles changed = FindChangedTiles(before, after);
  std::vector<ScreenRect> done;
  // Runs of changed blocks in the rows above that can still grow downwards, in block units.
  std::vector<ScreenRect> open;
  for (int tileY = 0; tileY < kTilesDown; ++tileY) {
    std::vector<ScreenRect> runs;
    const auto& row = changed[static_cast<std::size_t>(tileY)];
    for (int tileX = 0; tileX < kTilesAcross;) {
      if (!row[static_cast<std::size_t>(tileX)]) {
        ++tileX;
        continue;
      }
      const int start = tileX;
      while (tileX < kTilesAcross && row[static_cast<std::size_t>(tileX)]) ++tileX;
      runs.push_back({start, tileY, tileX - start, 1});
    }
    std::vector<ScreenRect> stillOpen;
    for (ScreenRect& run : runs) {
      for (auto it = open.begin(); it != open.end(); ++it) {
        // Only an exact match in place and width joins, so the result stays a rectangle. With
        // blocks 3 and 4 changed in rows 5 and 6, {3, 6, 2, 1} becomes {3, 5, 2, 2}, in pixels
        // {48, 40, 32, 16}.
        if (it->x == run.x && it->width == run.width) {
          run.y = it->y;
          run.height = it->height + 1;
          // Erasing invalidates `it`, so the loop must end here.
          open.erase(it);
          break;
        }
      }
      stillOpen.push_back(run);
    }
    // What is left in `open` found no run to continue it and can grow no further.
    done.insert(done.end(), open.begin(), open.end());
    open = std::move(stillOpen);
  }
  // Rectangles that reach the bottom row are still open.
  done.insert(done.end(), open.begin(), open.end());
  for (ScreenRect& rect : done) {
    rect = {rect.x * kTileWidth, rect.y * kTileHeight, rect.width * kTileWidth,
            rect.height * kTileHeight};
  }
  return done;
}

bool SameAsDisplay(const Frame& frame) {
  // A new palette alters the picture even where the indices are equal.
  return std::memcmp(frame.pixels.data(), display.pixels.data(), frame.pixels.size()) == 0 &&
         frame.palette == display.palette;
}

void CaptureDisplay(Frame* frame) {
  frame->pixels = display.pixels;
  frame->palette = display.palette;
}

}  // namespace velmora
