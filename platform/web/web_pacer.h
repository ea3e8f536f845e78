#pragma once
// The page's clocks, in milliseconds of performance.now(): evenly spaced deadlines for the
// match passes and the opening wipe, the display's frames that the picture is shown in, and a
// record of the pass intervals for the page's figures.
// Plain code with no browser calls, so that it is tested natively.

#include <cstdint>
#include <vector>

namespace velmora {

// Deadlines at a fixed rate counted from one start, so a late pass does not push back the
// ones after it. After a stall of more than kStallIntervals intervals (the game waited for a
// key) or after Restart it starts again from now instead of racing to catch up. A browser
// often holds its page up for a few tens of milliseconds (collecting garbage, drawing); such a
// hiccup is caught up, so the match keeps its pace.
class PassClock {
 public:
  static constexpr int kStallIntervals = 15;
  // `perSecond` deadlines per second.
  explicit PassClock(double perSecond);
  // Called once per paced step with the time now; returns when that step is due (at or before
  // `now` when it is late). Sets `*restarted` when the clock started again from now.
  double Next(double nowMs, bool* restarted);
  // The next step starts the clock again from its own time: called when play resumes after a
  // pause or a hidden tab, so no burst of catch-up steps follows.
  void Restart() { started_ = false; }
  // Milliseconds between deadlines.
  double IntervalMs() const { return intervalMs_; }

 private:
  double intervalMs_;
  bool started_ = false;
  double originMs_ = 0;
  std::uint64_t steps_ = 0;
};

// The display's frames as the page last measured them (when one began and how long they
// last), so that the game's picture goes to the canvas at most once in each frame: the first
// time the game has a new complete picture in a frame, which is early in it while a match runs.
class FrameGate {
 public:
  // Frames last `periodMs` and one began at `originMs`; returns whether that was taken.
  // Periods outside 1/500 s to 1/20 s (a measurement spoilt by a busy browser) are not.
  bool SetFrames(double periodMs, double originMs);
  // True when nothing was shown yet in the frame `nowMs` is in.
  bool IsOpen(double nowMs) const;
  // Something was shown at `nowMs`: its frame is used.
  void Use(double nowMs);
  // Milliseconds per frame.
  double PeriodMs() const { return periodMs_; }

 private:
  double FrameOf(double ms) const;

  double periodMs_ = 1000.0 / 60;
  double originMs_ = 0;
  bool shownAny_ = false;
  double lastShownMs_ = 0;
};

// Pass intervals, kept whole for a summary: the page plays for minutes, not days, and the
// record is cleared when asked for.
class PaceRecord {
 public:
  // Records one interval in milliseconds.
  void Add(double ms) { intervals_.push_back(ms); }
  // Drops everything recorded so far; for a measurement that starts mid-game.
  void Clear() { intervals_.clear(); }
  // Number of recorded intervals.
  std::size_t Count() const { return intervals_.size(); }
  // Intervals per second over the recorded time; 0 when empty.
  double PerSecond() const;
  // The interval below which `fraction` (0 to 1) of them lie; 0 when empty.
  double PercentileMs(double fraction) const;

 private:
  std::vector<double> intervals_;
};

}  // namespace velmora
