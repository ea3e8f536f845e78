// The computer opponent: how it hesitates by difficulty and distance, how it follows the ball,
// steers to its serve height, and how many random numbers it takes.

#include <string>

#include "match/match.h"
#include "test_support.h"

namespace velmora::testing {
namespace {

// The generator cannot be set to a number directly, so this finds a clock reading whose first
// number after Randomize lies in [lo, hi). Randomize with the returned seed makes the next
// Random() give that number.
float SeedGiving(float lo, float hi) {
  for (int hundredths = 0; hundredths < 8640000; ++hundredths) {
    float seed = static_cast<float>(hundredths) / 100.0f;
    Randomize(seed);
    float r = Random();
    if (lo <= r && r < hi) return seed;
  }
  ADD_FAILURE() << "no clock reading gives a number in [" << lo << ", " << hi << ")";
  return 0;
}

using ComputerTest = GameTest;

// A ball in flight at distance d from the point 24 rows above the paddle's top, and the way
// the paddle goes when the computer follows it.
struct Distance {
  float p2Y, ballY;
  float distance;  // for the trace only
  int band;        // column of the hesitation table
  float followMove;
};

constexpr Distance kDistances[] = {
    {68, 44, 0, 0, 1},        // on the reference point
    {68, 44.5f, 0.5f, 1, 1},  // just off it
    {68, 7, 37, 1, 1},        // above it, at the top of the court
    {68, 94, 50, 1, 2},       // the last distance of the first band
    {68, 94.5f, 50.5f, 2, 2}, {68, 140, 96, 2, 2}, {68, 144, 100, 2, 2}, {68, 145, 101, 3, 2},
    {1, 127, 150, 3, 2},      {1, 128, 151, 4, 2}, {1, 177, 200, 4, 2},  {1, 178, 201, 5, 2},
    {1, 183, 206, 5, 2},  // the farthest a ball can be
};

// Hesitation by difficulty (rows) and distance band (columns: 0, above 0 to 50, to 100, to
// 150, to 200, above 200).
struct Level {
  float aiLevel;
  int hesitation[6];
};

constexpr Level kLevels[] = {
    {12, {12, 11, 10, 9, 8, 7}}, {11, {11, 10, 9, 8, 7, 6}}, {6, {6, 5, 4, 3, 2, 1}},
    {4, {4, 3, 2, 1, 0, 0}},     {3, {3, 2, 1, 0, 0, 0}},    {2, {2, 1, 0, 0, 0, 0}},
    {1, {1, 0, 0, 0, 0, 0}},
};

// Runs ComputerMove on a ball in flight with the next random number r in [lo, hi); returns
// p2Move, which starts at `before`.
float MoveWith(const Level& level, const Distance& d, float lo, float hi, float before) {
  float seed = SeedGiving(lo, hi);
  gs.ballHolder = 0;
  gs.aiLevel = level.aiLevel;
  gs.p2Y = d.p2Y;
  gs.ballY = d.ballY;
  gs.p2Move = before;
  Randomize(seed);
  ComputerMove();
  return gs.p2Move;
}

// A hesitation h makes the paddle follow exactly when r < 1 / h. Numbers just inside the
// ranges next to 1 / h tell h from its neighbours, so each case pins the hesitation exactly;
// 0 and 1 both follow on every number (and a hesitation below 0 that was not raised to 0
// would stop on every number).
TEST_F(ComputerTest, HesitationFollowsTheTableOfDifficultyAndDistance) {
  for (const Level& level : kLevels) {
    for (const Distance& d : kDistances) {
      int h = level.hesitation[d.band];
      SCOPED_TRACE("aiLevel " + ::testing::PrintToString(level.aiLevel) + ", distance " +
                   ::testing::PrintToString(d.distance) + ", hesitation " + std::to_string(h));
      if (h <= 1) {
        EXPECT_EQ(MoveWith(level, d, 0.75f, 0.99f, 0), d.followMove) << "should follow";
        EXPECT_EQ(MoveWith(level, d, 0.01f, 0.2f, 0), d.followMove) << "should follow";
        continue;
      }
      float edge = 1.0f / static_cast<float>(h);
      float below = 1.0f / static_cast<float>(h + 1), above = 1.0f / static_cast<float>(h - 1);
      float inBelow = (edge - below) / 4, inAbove = (above - edge) / 4;
      EXPECT_EQ(MoveWith(level, d, below + inBelow, edge - inBelow, 0), d.followMove)
          << "a number just under 1 / hesitation should follow";
      EXPECT_EQ(MoveWith(level, d, edge + inAbove, above - inAbove, d.followMove), 0)
          << "a number just over 1 / hesitation should stop the paddle";
    }
  }
}

TEST_F(ComputerTest, TakesExactlyOneRandomNumberPerCallInFlightAndNoneOtherwise) {
  // The fourth number the generator gives from its start state.
  for (int i = 0; i < 3; ++i) Random();
  float fourth = Random();
  ResetRandom();

  gs.aiLevel = 1;
  gs.p2Y = 68;
  gs.ballY = 150;  // hesitation 0: no number is needed to decide, one is taken all the same
  gs.ballHolder = 0;
  ComputerMove();
  EXPECT_EQ(RandomCalls(), 1u);
  gs.aiLevel = 12;
  gs.ballY = 44;
  ComputerMove();
  EXPECT_EQ(RandomCalls(), 2u);

  gs.ballHolder = 1;
  ComputerMove();
  gs.ballHolder = 2;
  gs.compServeY = 100;
  ComputerMove();
  EXPECT_EQ(RandomCalls(), 2u) << "a held ball needs no random number";

  // Never reseeded: after two numbers of its own the sequence goes on where it was.
  gs.ballHolder = 0;
  ComputerMove();
  EXPECT_EQ(Random(), fourth) << "ComputerMove takes the third number and does not reseed";
}

// aiLevel 1 gives hesitation 0 away from the reference point, so every call follows.
TEST_F(ComputerTest, FollowsTheBallByThePaddlesWholeMiddle) {
  struct Case {
    float p2Y, ballY, move;
  } cases[] = {
      {68, 92, 0},     // level with the middle: stop
      {68, 92.5f, 2},  // between the middle and the row below: down...
      {69, 92.5f, 1},  // ...and once there, up again
      {68, 91.5f, 1},  // just above the middle
      {68.5f, 92, 0},  // the middle is trunc(p2Y) + 24
      {68, 10, 1},     // far above
      {68, 180, 2},    // far below
      {1, 7, 1},       // at the top limit it keeps asking to go up
      {138, 183, 2},   // and at the bottom limit to go down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("p2Y " + ::testing::PrintToString(c.p2Y) + ", ballY " +
                 ::testing::PrintToString(c.ballY));
    gs.aiLevel = 1;
    gs.ballHolder = 0;
    gs.p2Y = c.p2Y;
    gs.ballY = c.ballY;
    gs.ballX = 200;
    gs.p2Move = c.move == 0 ? 2 : 0;
    ComputerMove();
    EXPECT_EQ(gs.p2Move, c.move);
    EXPECT_EQ(gs.p2Y, c.p2Y) << "the match loop moves the paddle, not the computer";
    EXPECT_EQ(gs.ballY, c.ballY);
    EXPECT_EQ(gs.ballX, 200);
  }
}

TEST_F(ComputerTest, HoldingTheBallSteersToTheServeHeightAndKeepsTheBallOnThePaddle) {
  struct Case {
    float p2Y, compServeY, move;
  } cases[] = {
      {68, 68, 0}, {60, 68, 2}, {80, 68, 1}, {68, 5, 1}, {68, 134, 2}, {134, 134, 0}, {5, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("p2Y " + ::testing::PrintToString(c.p2Y) + ", compServeY " +
                 ::testing::PrintToString(c.compServeY));
    ResetRandom();
    gs.ballHolder = 2;
    gs.p2Y = c.p2Y;
    gs.compServeY = c.compServeY;
    gs.p2Move = c.move == 1 ? 2 : 1;
    gs.ballX = 160;
    gs.ballY = 92;
    ComputerMove();
    EXPECT_EQ(gs.p2Move, c.move);
    EXPECT_EQ(gs.ballX, 280);
    EXPECT_EQ(gs.ballY, c.p2Y + 24);
    EXPECT_EQ(gs.ballHolder, 2) << "the match loop throws the ball, not the computer";
    EXPECT_EQ(RandomCalls(), 0u);
  }
}

TEST_F(ComputerTest, DoesNothingWhilePlayerOneHoldsTheBall) {
  gs.ballHolder = 1;
  gs.aiLevel = 1;
  gs.p2Y = 68;
  gs.p2Move = 2;
  gs.ballX = 40;
  gs.ballY = 30;
  gs.compServeY = 100;
  ComputerMove();
  EXPECT_EQ(gs.p2Move, 2);
  EXPECT_EQ(gs.p2Y, 68);
  EXPECT_EQ(gs.ballX, 40);
  EXPECT_EQ(gs.ballY, 30);
  EXPECT_EQ(RandomCalls(), 0u);
}

}  // namespace
}  // namespace velmora::testing
