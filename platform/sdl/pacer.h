#pragma once
// The window's clocks: evenly spaced deadlines for the match passes and the opening wipe, the
// slots of the display refresh that presents keep to, and the record of pass intervals.

#include <array>
#include <cstdint>

namespace velmora {

// A steady clock reading in ticks (SDL's performance counter).
using Ticks = std::uint64_t;

// The steady clock now. Called by the backend and the pacer.
Ticks NowTicks();
// Ticks per second of NowTicks.
Ticks TicksPerSecond();

// Deadlines at a fixed rate counted from one start, so a late pass does not push back the
// ones after it. After a stall of more than kStallIntervals intervals (the game waited for a
// key, or the machine was busy) it starts again from now instead of racing to catch up.
class DeadlineClock {
 public:
  static constexpr int kStallIntervals = 5;
  // `perSecond` deadlines per second on a clock of `ticksPerSecond`.
  DeadlineClock(double perSecond, Ticks ticksPerSecond);
  // Called once per paced step with the time now; returns when that step is due (at or before
  // `now` when it is late). Sets `*restarted` when the clock started again from now.
  Ticks Next(Ticks now, bool* restarted);
  // Makes the next step start the clock again from its own time, as after a stall. Called when
  // a paused match goes on.
  void Restart() { started_ = false; }

 private:
  double interval_;  // ticks
  bool started_ = false;
  Ticks origin_ = 0;
  std::uint64_t steps_ = 0;  // deadlines handed out since origin_
};

// Sleeps until the steady clock reaches `deadline`, in one sleep of the time that is left.
// Called by the backend.
void SleepUntil(Ticks deadline);

// The display's refresh as a row of slots: at most one present in each, and never two within
// half a refresh of each other.
class RefreshClock {
 public:
  // Sets the refresh rate (60 when the display does not say) on a clock of `ticksPerSecond`.
  // Called when the window opens or moves to another display.
  void SetRate(double hertz, Ticks ticksPerSecond);
  // Whether a present at `now` is allowed. Called before each present.
  bool Due(Ticks now) const;
  // Uses up the slot of `now`: called after each present, and after finding the picture unchanged.
  void Presented(Ticks now);

 private:
  double interval_ = 1;  // ticks
  bool any_ = false;
  Ticks origin_ = 0;
  std::uint64_t lastSlot_ = 0;
  Ticks last_ = 0;
};

// Pass intervals in 10 microsecond bins up to 100 ms (longer ones in the last bin), so a long
// game keeps a fixed-size record. Filled by the backend, read by its stats report.
class IntervalRecord {
 public:
  // Records one interval in milliseconds.
  void Add(double ms);
  // Number of recorded intervals.
  std::uint64_t Count() const { return count_; }
  // Sum of the recorded intervals in milliseconds.
  double TotalMs() const { return totalMs_; }
  // The interval below which `fraction` (0 to 1) of them lie, in milliseconds; 0 when empty.
  double PercentileMs(double fraction) const;

 private:
  static constexpr int kBins = 10000;
  static constexpr double kBinMs = 0.01;
  std::array<std::uint32_t, kBins> bins_{};
  std::uint64_t count_ = 0;
  double totalMs_ = 0;
};

}  // namespace velmora
