#include "platform/sdl/pacer.h"

#include <SDL_timer.h>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// SDL_Delay sleeps this much longer than asked on a typical Linux machine (timer slack and
// wake-up): about 0.07 to 0.11 ms.
constexpr double kDelayOvershootMs = 0.1;
// Under a millisecond to go, SDL_Delay(1) still lands at most this much late...
constexpr double kLastDelayAboveMs = 0.75;
// ...and below that SDL_Delay(0), which on Linux naps about 0.07 ms, until this little is left,
// which is close enough. Each nap costs a wake-up, so there are never many of them, and none
// of this spins. Measured here at 30 to 1000 passes a second: the 1st and 99th percentile
// intervals within 0.6 ms of the target, at 0.6% of a core for 140 passes a second.
constexpr double kCloseEnoughMs = 0.25;

}  // namespace

Ticks NowTicks() {
  return SDL_GetPerformanceCounter();
}

Ticks TicksPerSecond() {
  return SDL_GetPerformanceFrequency();
}

DeadlineClock::DeadlineClock(double perSecond, Ticks ticksPerSecond)
    : interval_(static_cast<double>(ticksPerSecond) / std::max(perSecond, 1.0)) {}

Ticks DeadlineClock::Next(Ticks now, bool* restarted) {
  *restarted = false;
  if (started_) {
    ++steps_;
    auto due = origin_ + static_cast<Ticks>(std::llround(interval_ * static_cast<double>(steps_)));
    if (now <= due || static_cast<double>(now - due) <= interval_ * kStallIntervals) return due;
  }
  started_ = true;
  *restarted = true;
  origin_ = now;
  steps_ = 0;
  return now;
}

int PlanSleepMs(double remainingMs) {
  if (remainingMs >= 1.0 + kDelayOvershootMs) {
    return static_cast<int>(std::floor(remainingMs - kDelayOvershootMs));
  }
  if (remainingMs > kLastDelayAboveMs) return 1;
  return remainingMs > kCloseEnoughMs ? 0 : -1;
}

void SleepUntil(Ticks deadline) {
  const double ticksPerMs = static_cast<double>(TicksPerSecond()) / 1000.0;
  for (Ticks now = NowTicks(); now < deadline; now = NowTicks()) {
    int ms = PlanSleepMs(static_cast<double>(deadline - now) / ticksPerMs);
    if (ms < 0) return;
    SDL_Delay(static_cast<Uint32>(ms));
  }
}

void RefreshClock::SetRate(double hertz, Ticks ticksPerSecond) {
  if (hertz <= 0) hertz = 60;
  interval_ = static_cast<double>(ticksPerSecond) / hertz;
  any_ = false;
}

bool RefreshClock::Due(Ticks now) const {
  if (!any_) return true;
  if (now < last_) return false;
  auto slot = static_cast<std::uint64_t>(static_cast<double>(now - origin_) / interval_);
  return slot > lastSlot_ && static_cast<double>(now - last_) >= interval_ / 2;
}

void RefreshClock::Presented(Ticks now) {
  if (!any_) {
    any_ = true;
    origin_ = now;
  }
  lastSlot_ = static_cast<std::uint64_t>(static_cast<double>(now - origin_) / interval_);
  last_ = now;
}

void IntervalRecord::Add(double ms) {
  int bin = static_cast<int>(std::max(ms, 0.0) / kBinMs);
  ++bins_[std::min(bin, kBins - 1)];
  ++count_;
  totalMs_ += ms;
}

double IntervalRecord::PercentileMs(double fraction) const {
  if (count_ == 0) return 0;
  auto wanted = static_cast<std::uint64_t>(std::ceil(fraction * static_cast<double>(count_)));
  wanted = std::clamp<std::uint64_t>(wanted, 1, count_);
  std::uint64_t seen = 0;
  for (int bin = 0; bin < kBins; ++bin) {
    seen += bins_[bin];
    if (seen >= wanted) return (bin + 0.5) * kBinMs;
  }
  return kBins * kBinMs;
}

}  // namespace velmora
