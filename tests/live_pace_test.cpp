// The clocks every live backend shares: pass and wipe deadlines, the display's frames that
// presents keep to, and the record of intervals.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/interactive/pace.h"

namespace velmora::testing {
namespace {

TEST(LivePace, DeadlinesStayOnTheirGridAndStartAgainAfterAStall) {
  DeadlineClock clock(100, 5);  // every 10 ms, restarting after 5 intervals behind
  struct Step {
    double now, due;
    bool restarted;
  };
  const Step steps[] = {
      {0, 0, true},                        // the first pass goes at once
      {1, 10, false},                      // then every 10 ms
      {10, 20, false},   {35, 30, false},  // 5 late: goes at once...
      {36, 40, false},   // ...and the next one is still on the grid, not pushed back
      {200, 200, true},  // far behind: starts again from now instead of racing
      {201, 210, false},
  };
  for (const Step& step : steps) {
    bool restarted = false;
    EXPECT_DOUBLE_EQ(clock.Next(step.now, &restarted), step.due) << "at " << step.now;
    EXPECT_EQ(restarted, step.restarted) << "at " << step.now;
  }
  // Network play holds back by moving the later deadlines.
  clock.HoldBack(2.5);
  bool restarted = false;
  EXPECT_DOUBLE_EQ(clock.Next(205, &restarted), 222.5);
}

TEST(LivePace, AnUnevenIntervalDoesNotDrift) {
  DeadlineClock clock(3, 5);  // 333.33 ms
  bool restarted = false;
  clock.Next(0, &restarted);
  double due = 0;
  for (int i = 0; i < 300; ++i) due = clock.Next(due, &restarted);
  EXPECT_NEAR(due, 100000, 1e-6);
  EXPECT_FALSE(restarted);
}

TEST(LivePace, AtAKnownRateOnePictureEachRefreshAndNeverTwoCloseTogether) {
  PresentGate gate;
  gate.SetRate(60);  // 16.67 ms a refresh, counted from the first picture
  EXPECT_TRUE(gate.IsOpen(100));
  gate.Use(100);
  EXPECT_FALSE(gate.IsOpen(105));
  EXPECT_TRUE(gate.IsOpen(116.7));
  gate.Use(132.5);                   // late in the second refresh...
  EXPECT_FALSE(gate.IsOpen(133.4));  // ...so not again at the very start of the third
  EXPECT_TRUE(gate.IsOpen(141));
}

TEST(LivePace, ABrowsersHiccupsAreCaughtUpAndAPauseStartsTheClockAgain) {
  DeadlineClock clock(140, 15);
  const double interval = 1000.0 / 140;
  bool restarted = false;
  EXPECT_EQ(clock.Next(1000, &restarted), 1000);
  EXPECT_TRUE(restarted);
  // A pass that comes 3 ms late does not push back the ones after it.
  EXPECT_DOUBLE_EQ(clock.Next(1000 + interval + 3, &restarted), 1000 + interval);
  EXPECT_FALSE(restarted);
  EXPECT_DOUBLE_EQ(clock.Next(1000 + 2 * interval, &restarted), 1000 + 2 * interval);
  // A hiccup of up to fifteen intervals is caught up; a longer stall starts the clock again.
  EXPECT_DOUBLE_EQ(clock.Next(1000 + 17 * interval, &restarted), 1000 + 3 * interval);
  EXPECT_FALSE(restarted);
  EXPECT_EQ(clock.Next(1000 + 30 * interval, &restarted), 1000 + 30 * interval);
  EXPECT_TRUE(restarted);
  // After a pause the next pass starts the clock again, even when it is only a little late.
  clock.Restart();
  EXPECT_EQ(clock.Next(1000 + 31.5 * interval, &restarted), 1000 + 31.5 * interval);
  EXPECT_TRUE(restarted);
  EXPECT_DOUBLE_EQ(clock.Next(1000, &restarted), 1000 + 32.5 * interval);
}

TEST(LivePace, TheRecordGivesRatePercentilesAndTheLongest) {
  IntervalRecord record;
  EXPECT_EQ(record.PerSecond(), 0);
  EXPECT_EQ(record.PercentileMs(0.99), 0);
  for (int i = 0; i < 99; ++i) record.Add(7);
  record.Add(30);
  EXPECT_NEAR(record.PerSecond(), 100 * 1000.0 / (99 * 7 + 30), 1e-9);
  EXPECT_NEAR(record.PercentileMs(0.5), 7, 0.01);
  EXPECT_NEAR(record.PercentileMs(1.0), 30, 0.01);
  EXPECT_EQ(record.MaxMs(), 30);
  record.Clear();
  EXPECT_EQ(record.Count(), 0u);
}

TEST(LivePace, MeasuredFramesTakeOnePictureEachEarlyInTheFrame) {
  PresentGate gate;
  const double frame = 1000.0 / 60;
  // A frame began at 5003.7 ms: the frames are counted from there, not from 0.
  const double origin = 5003.7;
  EXPECT_TRUE(gate.SetFrames(frame, origin));
  // Polls a match pass apart for a second: one present in each frame, the first poll in it.
  int shown = 0;
  double lastFrame = -1e9;
  for (double now = origin - 2; now < origin + 1000; now += 1000.0 / 140) {
    const double index = std::floor((now - origin) / frame);
    if (gate.IsOpen(now)) {
      gate.Use(now);
      ++shown;
      EXPECT_GT(index, lastFrame) << "a second present in one frame at " << now;
      if (shown > 1) {
        EXPECT_LT(now - (origin + index * frame), 1000.0 / 140 + 1e-9) << "late in its frame";
      }
      lastFrame = index;
    }
  }
  EXPECT_EQ(shown, 61);
  // A measurement spoilt by a busy browser leaves the frames as they were; a display of 120
  // or 360 Hz is taken.
  EXPECT_FALSE(gate.SetFrames(500, 0));
  EXPECT_FALSE(gate.SetFrames(0, 0));
  EXPECT_FALSE(gate.SetFrames(std::nan(""), 0));
  EXPECT_DOUBLE_EQ(gate.PeriodMs(), frame);
  EXPECT_TRUE(gate.SetFrames(1000.0 / 360, 0.5));
  EXPECT_TRUE(gate.SetFrames(1000.0 / 120, 6000.5));
  EXPECT_TRUE(gate.IsOpen(6000.5));
  gate.Use(6000.5);
  EXPECT_FALSE(gate.IsOpen(6008.8));
  EXPECT_TRUE(gate.IsOpen(6008.9));
}

}  // namespace
}  // namespace velmora::testing
