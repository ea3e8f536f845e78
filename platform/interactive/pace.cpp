/*
 * Times live play with three independent parts that read no clock themselves: callers pass in
 * times or intervals in milliseconds. One hands out evenly spaced deadlines, one limits presents
 * to one per display frame, and one keeps a histogram of intervals. For the gate, IsOpen only
 * asks; Use must follow a present to close that frame.
 */
#include "platform/interactive/pace.h"

#include <algorithm>
#include <cmath>

namespace velmora {

DeadlineClock::DeadlineClock(double perSecond, int stallIntervals)
    : intervalMs_(1000.0 / std::max(perSecond, 1.0)), stallIntervals_(stallIntervals) {}

double DeadlineClock::Next(double nowMs, bool* restarted) {
  *restarted = false;
  if (started_) {
    ++steps_;
    // Multiplied out from the origin, so lateness never adds up: at 100 steps a second from 0,
    // step 3 is due at 30 however late step 2 ran.
    const double due = originMs_ + intervalMs_ * static_cast<double>(steps_);
    if (nowMs - due <= intervalMs_ * stallIntervals_) return due;
  }
  started_ = true;
  *restarted = true;
  originMs_ = nowMs;
  steps_ = 0;
  return nowMs;
}

void PresentGate::SetRate(double hertz) {
  periodMs_ = 1000.0 / (hertz > 0 ? hertz : 60);
  measured_ = false;
  shownAny_ = false;
}

bool PresentGate::SetFrames(double periodMs, double originMs) {
  // Written as a negated range so that NaN is refused too; a refusal leaves the current timing in
  // place.
  if (!(periodMs >= 1000.0 / 500 && periodMs <= 1000.0 / 20)) return false;
  periodMs_ = periodMs;
  originMs_ = originMs;
  measured_ = true;
  return true;
}

double PresentGate::FrameOf(double ms) const {
  return std::floor((ms - originMs_) / periodMs_);
}

bool PresentGate::IsOpen(double nowMs) const {
  if (!shownAny_) return true;
  if (nowMs < lastShownMs_) return false;
  // Counted from a present rather than from when frames begin, two presents in neighbouring
  // frames could still land in one refresh of the display.
  if (!measured_ && nowMs - lastShownMs_ < periodMs_ / 2) return false;
  return FrameOf(nowMs) > FrameOf(lastShownMs_);
}

void PresentGate::Use(double nowMs) {
  // With only a rate known, the first present marks where frames begin; a measured origin is kept.
  if (!shownAny_ && !measured_) originMs_ = nowMs;
  shownAny_ = true;
  lastShownMs_ = nowMs;
}

void IntervalRecord::Add(double ms) {
  const int bin = static_cast<int>(std::max(ms, 0.0) / kBinMs);
  ++bins_[std::min(bin, kBins - 1)];
  ++count_;
  totalMs_ += ms;
  maxMs_ = std::max(maxMs_, ms);
}

double IntervalRecord::PercentileMs(double fraction) const {
  if (count_ == 0) return 0;
  auto wanted = static_cast<std::uint64_t>(std::ceil(fraction * static_cast<double>(count_)));
  wanted = std::clamp<std::uint64_t>(wanted, 1, count_);
  std::uint64_t seen = 0;
  for (int bin = 0; bin < kBins; ++bin) {
    seen += bins_[bin];
    // The bin's middle can exceed the longest interval: a lone 5.002 ms falls in the bin with
    // middle 5.005, and 5.002 is returned.
    if (seen >= wanted) return std::min((bin + 0.5) * kBinMs, maxMs_);
  }
  return maxMs_;
}

}  // namespace velmora
