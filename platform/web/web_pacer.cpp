/*
 * Turns times passed in by the caller into pacing decisions: when a step is due, whether the
 * current display frame can still take a picture, and how even the recorded intervals were. After
 * Use, a gate stays closed until a later frame begins.
 */
#include "platform/web/web_pacer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmora {

PassClock::PassClock(double perSecond) : intervalMs_(1000.0 / std::max(perSecond, 1.0)) {}

double PassClock::Next(double nowMs, bool* restarted) {
  *restarted = false;
  if (started_) {
    ++steps_;
    // Counted from the origin, so lateness never adds up: at 50 per second, step 3 is due 60 ms
    // after originMs_.
    const double due = originMs_ + intervalMs_ * static_cast<double>(steps_);
    if (nowMs - due <= intervalMs_ * kStallIntervals) return due;
  }
  started_ = true;
  *restarted = true;
  originMs_ = nowMs;
  steps_ = 0;
  return nowMs;
}

bool FrameGate::SetFrames(double periodMs, double originMs) {
  // The negated range also refuses NaN, and a refusal keeps the earlier frames.
  if (!(periodMs >= 1000.0 / 500 && periodMs <= 1000.0 / 20)) return false;
  periodMs_ = periodMs;
  originMs_ = originMs;
  return true;
}

double FrameGate::FrameOf(double ms) const {
  return std::floor((ms - originMs_) / periodMs_);
}

bool FrameGate::IsOpen(double nowMs) const {
  return !shownAny_ || FrameOf(nowMs) > FrameOf(lastShownMs_);
}

void FrameGate::Use(double nowMs) {
  shownAny_ = true;
  lastShownMs_ = nowMs;
}

double PaceRecord::PerSecond() const {
  const double total = std::accumulate(intervals_.begin(), intervals_.end(), 0.0);
  return total > 0 ? static_cast<double>(intervals_.size()) * 1000.0 / total : 0.0;
}

double PaceRecord::PercentileMs(double fraction) const {
  if (intervals_.empty()) return 0;
  std::vector<double> sorted = intervals_;
  std::sort(sorted.begin(), sorted.end());
  // Nearest rank: with 5 intervals, 0.9 gives place 3.6, so index 4.
  const double place = std::clamp(fraction, 0.0, 1.0) * static_cast<double>(sorted.size() - 1);
  return sorted[static_cast<std::size_t>(std::lround(place))];
}

}  // namespace velmora
