#include "platform/sdl/pacer.h"

#include <SDL_timer.h>
#include <time.h>

#include <algorithm>
#include <cmath>

namespace velmora {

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

void SleepUntil(Ticks deadline) {
  // One sleep of the exact time that is left: the kernel's high-resolution timers wake us within
  // a few tens of microseconds (the timer slack is narrowed when the window opens), so there is
  // one wake-up per pass and no napping towards the deadline.
  const double perSecond = static_cast<double>(TicksPerSecond());
  for (Ticks now = NowTicks(); now < deadline; now = NowTicks()) {
    const double seconds = static_cast<double>(deadline - now) / perSecond;
    if (seconds < 20e-6) return;
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(seconds);
    wait.tv_nsec = static_cast<long>((seconds - static_cast<double>(wait.tv_sec)) * 1e9);
    nanosleep(&wait, nullptr);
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
