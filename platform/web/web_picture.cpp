/*
 * Finds the changed blocks of the screen and merges them into rectangles. Each row of blocks is
 * cut into runs of neighbouring changed blocks, and a run extends a rectangle from the row above
 * only if both have the same left edge and width. Positions stay in block units until the last
 * loop scales them to pixels.
 */
#include "platform/web/web_picture.h"

#include <cstring>

namespace velmora {

namespace {

constexpr int kTilesAcross = kScreenWidth / kTileWidth;
constexpr int kTilesDown = kScreenHeight / kTileHeight;
static_assert(kTilesAcross * kTileWidth == kScreenWidth, "blocks fill the width");
static_assert(kTilesDown * kTileHeight == kScreenHeight, "blocks fill the height");

bool TileDiffers(const ScreenPixels& before, const ScreenPixels& after, int tileX, int tileY) {
  for (int row = 0; row < kTileHeight; ++row) {
    // Block (2, 1) at row 3 starts at (8 + 3) * 320 + 32 = 3552.
    const std::size_t at =
        static_cast<std::size_t>((tileY * kTileHeight + row) * kScreenWidth + tileX * kTileWidth);
    if (std::memcmp(&before[at], &after[at], kTileWidth) != 0) return true;
  }
  return false;
}

}  // namespace

std::vector<ScreenRect> ChangedRects(const ScreenPixels& before, const ScreenPixels& after) {
  std::vector<ScreenRect> done;
  // Runs of changed blocks in the rows above that can still grow downwards, in block units.
  std::vector<ScreenRect> open;
  for (int tileY = 0; tileY < kTilesDown; ++tileY) {
    std::vector<ScreenRect> runs;
    for (int tileX = 0; tileX < kTilesAcross;) {
      if (!TileDiffers(before, after, tileX, tileY)) {
        ++tileX;
        continue;
      }
      const int start = tileX;
      while (tileX < kTilesAcross && TileDiffers(before, after, tileX, tileY)) ++tileX;
      runs.push_back({start, tileY, tileX - start, 1});
    }
    std::vector<ScreenRect> stillOpen;
    for (ScreenRect& run : runs) {
      for (auto it = open.begin(); it != open.end(); ++it) {
        if (it->x == run.x && it->width == run.width) {
          // The run takes over the rectangle's top: a run in row 4 that meets one with y 2 and
          // height 2 becomes y 2, height 3.
          run.y = it->y;
          run.height = it->height + 1;
          open.erase(it);
          break;
        }
      }
      stillOpen.push_back(run);
    }
    // What is left in open met no matching run in this row, so it is finished.
    done.insert(done.end(), open.begin(), open.end());
    open = std::move(stillOpen);
  }
  done.insert(done.end(), open.begin(), open.end());
  for (ScreenRect& rect : done) {
    rect = {rect.x * kTileWidth, rect.y * kTileHeight, rect.width * kTileWidth,
            rect.height * kTileHeight};
  }
  return done;
}

}  // namespace velmora
