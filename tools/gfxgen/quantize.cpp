/*
 * Reduces a tagged picture to palette indices, one group at a time. For each group it counts the
 * 6-bit colours of the pixels with that tag, settles on representative colours, orders them by
 * brightness, writes them to the group's palette run and maps the pixels to the nearest one. A
 * group with few enough colours keeps them exactly; otherwise MedianCut supplies starting colours
 * and Refine adjusts them. Ties follow fixed rules, so the same picture gives the same result.
 */
#include "gfxgen/quantize.h"

#include <algorithm>
#include <map>

namespace gfxgen {

namespace {

// A colour in the screen's 6-bit components with the number of pixels that have it.
struct Colour6 {
  int c[3];
  int64_t n;
};

// Red, green and blue weights of a squared difference: a step in green costs twice a step in blue.
constexpr int kWeight[3] = {3, 4, 2};

// Packs components of 0..63 into 18 bits, so (1, 2, 3) gives 4096 + 128 + 3 = 4227; a larger
// component would spill into its neighbour.
uint32_t Key(const int c[3]) {
  return uint32_t(c[0] << 12 | c[1] << 6 | c[2]);
}

int64_t Distance(const int a[3], const int b[3]) {
  int64_t d = 0;
  for (int k = 0; k < 3; ++k) d += int64_t(kWeight[k]) * (a[k] - b[k]) * (a[k] - b[k]);
  return d;
}

struct Centre {
  int c[3];
};

// Weights each colour by its pixel count and rounds to the nearest integer; no members gives black
// instead of a division by zero.
Centre MeanOf(const std::vector<Colour6>& colours, const std::vector<int>& members) {
  int64_t sum[3] = {0, 0, 0};
  int64_t n = 0;
  for (int i : members) {
    for (int k = 0; k < 3; ++k) sum[k] += colours[i].c[k] * colours[i].n;
    n += colours[i].n;
  }
  Centre m{};
  for (int k = 0; k < 3; ++k) m.c[k] = n > 0 ? int((sum[k] + n / 2) / n) : 0;
  return m;
}

// Squared error of a box around its mean, and the channel along which it spreads most.
int64_t BoxError(const std::vector<Colour6>& colours, const std::vector<int>& members,
                 int* widestChannel) {
  const Centre m = MeanOf(colours, members);
  int64_t perChannel[3] = {0, 0, 0};
  for (int i : members) {
    for (int k = 0; k < 3; ++k) {
      const int64_t d = colours[i].c[k] - m.c[k];
      perChannel[k] += kWeight[k] * d * d * colours[i].n;
    }
  }
  int best = 0;
  for (int k = 1; k < 3; ++k) {
    if (perChannel[k] > perChannel[best]) best = k;
  }
  *widestChannel = best;
  return perChannel[0] + perChannel[1] + perChannel[2];
}

// Median cut: split the box with the largest error at its population median until there
// are `count` boxes, then return their means.
std::vector<Centre> MedianCut(const std::vector<Colour6>& colours, int count) {
  std::vector<std::vector<int>> boxes(1);
  for (int i = 0; i < int(colours.size()); ++i) boxes[0].push_back(i);
  while (int(boxes.size()) < count) {
    int pick = -1;
    int pickChannel = 0;
    int64_t pickError = -1;
    for (int b = 0; b < int(boxes.size()); ++b) {
      // A box with a single colour cannot be split, so it is never picked.
      if (boxes[b].size() < 2) continue;
      int channel = 0;
      const int64_t e = BoxError(colours, boxes[b], &channel);
      if (e > pickError) {
        pick = b;
        pickError = e;
        pickChannel = channel;
      }
    }
    if (pick < 0 || pickError == 0) break;
    std::vector<int>& box = boxes[pick];
    std::sort(box.begin(), box.end(), [&](int a, int b) {
      if (colours[a].c[pickChannel] != colours[b].c[pickChannel])
        return colours[a].c[pickChannel] < colours[b].c[pickChannel];
      // The key breaks ties, since std::sort gives no fixed order to elements that compare equal.
      return Key(colours[a].c) < Key(colours[b].c);
    });
    int64_t total = 0;
    for (int i : box) total += colours[i].n;
    int64_t run = 0;
    size_t cut = 1;
    // Stopping before the last colour keeps both halves non-empty. Pixel counts 5, 3, 2 cut after
    // the first colour (5 * 2 >= 10); counts 1, 1, 8 cut after the second.
    for (size_t i = 0; i + 1 < box.size(); ++i) {
      run += colours[box[i]].n;
      cut = i + 1;
      if (run * 2 >= total) break;
    }
    std::vector<int> upper(box.begin() + cut, box.end());
    box.resize(cut);
    // This comes last because growing boxes may move its elements and leave the reference box
    // dangling.
    boxes.push_back(std::move(upper));
  }
  std::vector<Centre> centres;
  for (const auto& box : boxes) centres.push_back(MeanOf(colours, box));
  return centres;
}

// Needs at least one centre; on a tie the lower index wins.
int Nearest(const std::vector<Centre>& centres, const int c[3]) {
  int best = 0;
  int64_t bestD = Distance(centres[0].c, c);
  for (int i = 1; i < int(centres.size()); ++i) {
    const int64_t d = Distance(centres[i].c, c);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// A few rounds of k-means pull the median-cut colours onto the picture's real clusters.
void Refine(const std::vector<Colour6>& colours, std::vector<Centre>& centres) {
  for (int round = 0; round < 10; ++round) {
    std::vector<std::vector<int>> members(centres.size());
    for (int i = 0; i < int(colours.size()); ++i) {
      members[Nearest(centres, colours[i].c)].push_back(i);
    }
    for (size_t k = 0; k < centres.size(); ++k) {
      // A centre that attracted no colours keeps its place, as MeanOf would turn it black.
      if (!members[k].empty()) centres[k] = MeanOf(colours, members[k]);
    }
  }
}

int Luma(const Centre& c) {
  return 299 * c.c[0] + 587 * c.c[1] + 114 * c.c[2];
}

}  // namespace

std::vector<uint8_t> Quantize(const Canvas& img, std::span<const GroupRange> groups, Palette& pal) {
  std::vector<uint8_t> out(img.px.size(), 0);
  for (const GroupRange& group : groups) {
    std::map<uint32_t, int64_t> histogram;
    for (size_t i = 0; i < img.px.size(); ++i) {
      if (img.tag[i] != group.tag) continue;
      const int c[3] = {ToSixBit(img.px[i].r), ToSixBit(img.px[i].g), ToSixBit(img.px[i].b)};
      ++histogram[Key(c)];
    }
    std::vector<Colour6> colours;
    for (const auto& [key, n] : histogram) {
      colours.push_back({{int(key >> 12), int(key >> 6 & 63), int(key & 63)}, n});
    }
    // A tag with no pixels still gets one black entry, because the palette fill and Nearest need a
    // centre.
    if (colours.empty()) colours.push_back({{0, 0, 0}, 1});
    std::vector<Centre> centres;
    if (int(colours.size()) <= group.count) {
      for (const Colour6& c : colours) centres.push_back({{c.c[0], c.c[1], c.c[2]}});
    } else {
      centres = MedianCut(colours, group.count);
      Refine(colours, centres);
    }
    // Sorting must precede both the palette fill and the mapping, as a centre's position becomes
    // its palette offset.
    std::sort(centres.begin(), centres.end(), [](const Centre& a, const Centre& b) {
      if (Luma(a) != Luma(b)) return Luma(a) < Luma(b);
      return Key(a.c) < Key(b.c);
    });
    for (int k = 0; k < group.count; ++k) {
      // Spare entries repeat the brightest centre: with 5 centres and a count of 20, offsets 5..19
      // copy offset 4, and no pixel refers to them.
      const Centre& c = centres[std::min(k, int(centres.size()) - 1)];
      pal[group.first + k] = {FromSixBit(c.c[0]), FromSixBit(c.c[1]), FromSixBit(c.c[2])};
    }
    for (size_t i = 0; i < img.px.size(); ++i) {
      if (img.tag[i] != group.tag) continue;
      const int c[3] = {ToSixBit(img.px[i].r), ToSixBit(img.px[i].g), ToSixBit(img.px[i].b)};
      out[i] = uint8_t(group.first + Nearest(centres, c));
    }
  }
  return out;
}

}  // namespace gfxgen
