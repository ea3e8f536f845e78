#pragma once
// The clocks of live play, in milliseconds of a steady clock: evenly spaced deadlines for the
// match passes and the opening wipe, the display's frames that presents keep to, and the
// record of pass intervals for --stats and the page's figures. Plain code, tested natively.

#include <array>
#include <cstdint>

namespace velmora {

// The game's pace unless asked otherwise: match passes per second.
inline constexpr int kDefaultSpeed = 140;
// The opening wipe moves its lines out by one column 320 times a second: its 160 steps take
// half a second.
inline constexpr double kWipeStepsPerSecond = 320;

// Deadlines at a fixed rate counted from one start, so a late pass does not push back the ones
// after it. After a stall of more than `stallIntervals` intervals (the game waited for a key,
// or the machine was busy) or after Restart it starts again from now instead of racing to catch
// up; a shorter hiccup is caught up, so the match keeps its pace.
class DeadlineClock {
 public:
  // `perSecond` deadlines per second.
  DeadlineClock(double perSecond, int stallIntervals);
  // Called once per paced step with the time now; returns when that step is due (at or before
  // `nowMs` when it is late). Sets `*restarted` when the clock started again from now.
  double Next(double nowMs, bool* restarted);
  // The next step starts the clock again from its own time: called when play goes on after a
  // pause or a hidden page, so no burst of catch-up steps follows.
  void Restart() { started_ = false; }
  // Moves every later deadline `ms` later; network play holds back this way to keep in step.
  void HoldBack(double ms) { originMs_ += ms; }
  // Milliseconds between deadlines.
  double IntervalMs() const { return intervalMs_; }

 private:
  double intervalMs_;
  int stallIntervals_;
  bool started_ = false;
  double originMs_ = 0;
  std::uint64_t steps_ = 0;  // deadlines handed out since originMs_
};

// The display's frames, so that the game's picture is shown at most once in each: the first
// time the game has a new complete picture in a frame. Either the backend knows when frames
// begin (the web page measures them), or only their rate (the window), when the first present
// starts the count and two presents also keep half a frame apart.
class PresentGate {
 public:
  // Frames at `hertz` (60 when 0 or less), counted from the next present.
  void SetRate(double hertz);
  // Frames last `periodMs` and one began at `originMs`; returns whether that was taken.
  // Periods outside 1/500 s to 1/20 s (a measurement spoilt by a busy machine) are not.
  bool SetFrames(double periodMs, double originMs);
  // True when nothing was shown yet in the frame `nowMs` is in.
  bool IsOpen(double nowMs) const;
  // Something was shown (or found unchanged) at `nowMs`: its frame is used.
  void Use(double nowMs);
  // Milliseconds per frame.
  double PeriodMs() const { return periodMs_; }

 private:
  double FrameOf(double ms) const;

  double periodMs_ = 1000.0 / 60;
  double originMs_ = 0;
  bool measured_ = false;  // originMs_ is when a frame began, not the first present
  bool shownAny_ = false;
  double lastShownMs_ = 0;
};

// Intervals in 10 microsecond bins up to 100 ms (longer ones in the last bin, and the longest
// kept), so a long game keeps a fixed-size record.
class IntervalRecord {
 public:
  // Records one interval in milliseconds.
  void Add(double ms);
  // Drops everything recorded so far; for a measurement that starts mid-game.
  void Clear() { *this = IntervalRecord(); }
  // Number of recorded intervals.
  std::uint64_t Count() const { return count_; }
  // Sum of the recorded intervals in milliseconds.
  double TotalMs() const { return totalMs_; }
  // Intervals per second over the recorded time; 0 when empty.
  double PerSecond() const {
    return totalMs_ > 0 ? static_cast<double>(count_) * 1000 / totalMs_ : 0;
  }
  // The longest interval recorded; 0 when empty.
  double MaxMs() const { return maxMs_; }
  // The interval below which `fraction` (0 to 1) of them lie, in milliseconds; 0 when empty.
  double PercentileMs(double fraction) const;

 private:
  static constexpr int kBins = 10000;
  static constexpr double kBinMs = 0.01;
  std::array<std::uint32_t, kBins> bins_{};
  std::uint64_t count_ = 0;
  double totalMs_ = 0;
  double maxMs_ = 0;
};

}  // namespace velmora
