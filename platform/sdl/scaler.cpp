#include "platform/sdl/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

std::vector<FrameScaler::Tap> FrameScaler::Taps(int shown, int game, int prescale, bool smooth) {
  std::vector<Tap> taps(static_cast<std::size_t>(shown));
  if (!smooth) prescale = 1;
  const int blocky = game * prescale;  // size of the nearest upscale
  const double step = static_cast<double>(blocky) / shown;
  for (int i = 0; i < shown; ++i) {
    Tap& tap = taps[static_cast<std::size_t>(i)];
    if (!smooth) {
      tap.from = tap.to = std::min(game - 1, static_cast<int>((i + 0.5) * step));
      continue;
    }
    // Sample the blocky picture at the centre of the shown pixel, between its two nearest
    // pixel centres, as a GPU's linear filter does.
    double at = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(blocky - 1));
    int left = static_cast<int>(at);
    int right = std::min(left + 1, blocky - 1);
    tap.from = left / prescale;
    tap.to = right / prescale;
    tap.weight =
        tap.from == tap.to ? 0 : static_cast<std::uint32_t>(std::lround((at - left) * 256));
    if (tap.weight == 256) tap.from = tap.to;
    // An unblended tap shows one pixel only: say so, so that runs of them compare equal.
    if (tap.weight == 0 || tap.weight == 256) {
      tap.to = tap.from;
      tap.weight = 0;
    }
  }
  return taps;
}

void FrameScaler::Configure(int width, int height, int prescale, bool smooth) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  prescale = std::max(prescale, 1);
  if (width == width_ && height == height_ && prescale == prescale_ && smooth == smooth_) return;
  width_ = width;
  height_ = height;
  prescale_ = prescale;
  smooth_ = smooth;
  columns_.clear();
  for (const Tap& tap : Taps(width, kScreenWidth, prescale, smooth)) {
    if (!columns_.empty() && columns_.back().tap.from == tap.from &&
        columns_.back().tap.to == tap.to && columns_.back().tap.weight == tap.weight) {
      ++columns_.back().count;
    } else {
      columns_.push_back({tap, 1});
    }
  }
  rows_ = Taps(height, kScreenHeight, prescale, smooth);
  across_.assign(static_cast<std::size_t>(width) * kScreenHeight, 0);
  // A whole number of shown columns per game column, in order, with no blending.
  wholeAcross_ = 0;
  if (width % kScreenWidth == 0 && columns_.size() == kScreenWidth) {
    const int times = width / kScreenWidth;
    bool plain = true;
    for (int x = 0; x < kScreenWidth; ++x) {
      const Run& run = columns_[static_cast<std::size_t>(x)];
      plain = plain && run.tap.weight == 0 && run.tap.from == x && run.count == times;
    }
    if (plain) wholeAcross_ = times;
  }
}

namespace {

// Every game pixel shown `K` times across, nothing blended: the usual case.
template <int K>
void ExpandWhole(const std::uint32_t* gameRow, std::uint32_t* out) {
  for (int x = 0; x < kScreenWidth; ++x) {
    const std::uint32_t pixel = gameRow[x];
    for (int i = 0; i < K; ++i) *out++ = pixel;
  }
}

// One block of BlendPixelRow: a fixed size, and pointers that do not overlap, so that the
// compiler does it 16 bytes at a time.
constexpr std::size_t kBlendBlock = 1024;  // bytes
void BlendBlock(const std::uint8_t* __restrict from, const std::uint8_t* __restrict to,
                std::uint16_t keep, std::uint16_t take, std::uint8_t* __restrict out) {
  for (std::size_t i = 0; i < kBlendBlock; ++i) {
    out[i] =
        static_cast<std::uint8_t>(static_cast<std::uint16_t>(from[i] * keep + to[i] * take) >> 8);
  }
}

// Blends `count` pixels byte by byte, `weight` / 256 of `to`.
void BlendPixelRow(const std::uint32_t* from, const std::uint32_t* to, std::uint32_t weight,
                   std::uint32_t* out, std::size_t count) {
  const auto keep = static_cast<std::uint16_t>(256 - weight);
  const auto take = static_cast<std::uint16_t>(weight);
  constexpr std::size_t kPixels = kBlendBlock / 4;
  std::size_t done = 0;
  for (; done + kPixels <= count; done += kPixels) {
    BlendBlock(reinterpret_cast<const std::uint8_t*>(from + done),
               reinterpret_cast<const std::uint8_t*>(to + done), keep, take,
               reinterpret_cast<std::uint8_t*>(out + done));
  }
  for (; done < count; ++done) out[done] = BlendPixels(from[done], to[done], weight);
}

}  // namespace

void FrameScaler::Expand(const std::uint32_t* gameRow, std::uint32_t* out) const {
  switch (wholeAcross_) {
    case 1:
      std::memcpy(out, gameRow, kScreenWidth * sizeof(std::uint32_t));
      return;
    case 2:
      ExpandWhole<2>(gameRow, out);
      return;
    case 3:
      ExpandWhole<3>(gameRow, out);
      return;
    case 4:
      ExpandWhole<4>(gameRow, out);
      return;
    case 5:
      ExpandWhole<5>(gameRow, out);
      return;
    case 6:
      ExpandWhole<6>(gameRow, out);
      return;
    default:
      break;
  }
  for (const Run& run : columns_) {
    const Tap& tap = run.tap;
    std::uint32_t pixel = tap.weight == 0
                              ? gameRow[tap.from]
                              : BlendPixels(gameRow[tap.from], gameRow[tap.to], tap.weight);
    out = std::fill_n(out, run.count, pixel);
  }
}

void FrameScaler::Scale(const std::uint8_t* pixels, const PixelLookup& lookup, void* out,
                        int pitch) {
  const auto width = static_cast<std::size_t>(width_);
  for (std::size_t i = 0; i < colours_.size(); ++i) colours_[i] = lookup[pixels[i]];
  auto* bytes = static_cast<std::uint8_t*>(out);
  if (wholeAcross_ > 0) {
    // Each game column is repeated a whole number of times across, so blending two game rows
    // and then repeating gives the same pixels as repeating and then blending, for a third of
    // the blending (and no intermediate picture).
    for (int y = 0; y < height_; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(bytes + static_cast<std::size_t>(y) * pitch);
      const Tap& tap = rows_[static_cast<std::size_t>(y)];
      const std::uint32_t* from = colours_.data() + tap.from * kScreenWidth;
      if (tap.weight != 0) {
        BlendPixelRow(from, colours_.data() + tap.to * kScreenWidth, tap.weight, blended_.data(),
                      kScreenWidth);
        from = blended_.data();
      }
      Expand(from, row);
    }
    return;
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    Expand(colours_.data() + y * kScreenWidth, across_.data() + y * width);
  }
  for (int y = 0; y < height_; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(bytes + static_cast<std::size_t>(y) * pitch);
    const Tap& tap = rows_[static_cast<std::size_t>(y)];
    const std::uint32_t* from = across_.data() + tap.from * width;
    if (tap.weight == 0) {
      std::memcpy(row, from, width * sizeof(std::uint32_t));
    } else {
      BlendPixelRow(from, across_.data() + tap.to * width, tap.weight, row, width);
    }
  }
}

}  // namespace velmora
