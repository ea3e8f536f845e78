// The ball's step: paddle hits and their slopes, the walls, misses, the round and goal counts,
// the round-end and result screens, and the reseeding after player 1's miss.

#include <array>
#include <deque>
#include <functional>
#include <string>

#include "match/match.h"
#include "test_support.h"

namespace velmora::testing {
namespace {

using ::testing::PrintToString;

// Types one key per poll ("" is a poll that finds none) and lets the test look at the screen
// at every poll. When the keys run out the program ends, so a wait that would never end fails
// the test instead of hanging it.
class KeyFeed : public NullBackend {
 public:
  void BeforePoll(const PollInfo&) override {
    ++polls;
    if (onPoll) onPoll(polls);
    if (keys.empty()) EndProgram(3);
    if (!keys.front().empty()) keyQueue.Push(keys.front());
    keys.pop_front();
  }
  std::deque<std::string> keys;
  std::function<void(int poll)> onPoll;
  int polls = 0;
};

std::string Row(int row) {
  return Cells(row, 1, kGridColumns);
}

bool ScreenIsBlack() {
  for (std::uint8_t p : display.pixels) {
    if (p != 0) return false;
  }
  return true;
}

class BallTest : public GameTest {
 protected:
  // A step that misses when the test did not mean it to waits for a key that never comes; the
  // feed with no keys ends it instead.
  void SetUp() override {
    GameTest::SetUp();
    InstallBackend(&feed_);
  }
  void Ball(float x, float y, float dx, float dy) {
    gs.ballHolder = 0;
    gs.ballX = x;
    gs.ballY = y;
    gs.ballDX = dx;
    gs.ballDY = dy;
  }
  // Runs one ball step that ends in a miss, with `keys` typed during its waits. Returns
  // whether the step came back (false when it still waited after the last key).
  bool StepWithKeys(std::deque<std::string> keys) {
    feed_.keys = std::move(keys);
    feed_.polls = 0;
    bool returned = true;
    try {
      MoveBall();
    } catch (const ProgramEnd&) {
      returned = false;
    }
    feed_.keys.clear();
    return returned;
  }
  KeyFeed feed_;
};

// Each paddle is tested at its hit line and on past it, by the centre's position after the
// step; it is met from its top to its top + 48, both included.
TEST_F(BallTest, PaddleHitsTurnTheBallWithASlopeFromWhereItMet) {
  struct Case {
    const char* what;
    float x, y, dx, dy;  // before the step
    bool hit;
    float newDY;  // when hit
  } cases[] = {
      // Player 1, paddle top 50, hit line 32.
      {"p1 top edge", 33, 50, -1, 0, true, -24.0f / 25},
      {"p1 centre", 33, 74, -1, 0, true, 0},
      {"p1 bottom edge", 33, 98, -1, 0, true, 24.0f / 25},
      {"p1 between", 33, 61, -1, 0, true, -13.0f / 25},
      {"p1 half a pixel above", 33, 49.5f, -1, 0, false, 0},
      {"p1 half a pixel below", 33, 98.5f, -1, 0, false, 0},
      {"p1 stepping onto the top", 33, 49, -1, 1, true, -24.0f / 25},
      {"p1 stepping off the top", 33, 50.5f, -1, -1, false, 0},
      {"p1 one short of the hit line", 34, 74, -1, 0, false, 0},
      {"p1 at 25, still tested", 26, 74, -1, 0, true, 0},
      {"p1 flying away but overlapping", 30, 80, 1, 0.5f, true, 6.5f / 25},
      // Player 2, paddle top 100, hit line 288.
      {"p2 top edge", 287, 100, 1, 0, true, -24.0f / 25},
      {"p2 centre", 287, 124, 1, 0, true, 0},
      {"p2 bottom edge", 287, 148, 1, 0, true, 24.0f / 25},
      {"p2 half a pixel above", 287, 99.5f, 1, 0, false, 0},
      {"p2 half a pixel below", 287, 148.5f, 1, 0, false, 0},
      {"p2 one short of the hit line", 286, 124, 1, 0, false, 0},
      {"p2 at 295, still tested", 294, 124, 1, 0, true, 0},
      {"p2 flying away but overlapping", 290, 110, -1, 0, true, -14.0f / 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gs.p1Y = 50;
    gs.p2Y = 100;
    Ball(c.x, c.y, c.dx, c.dy);
    MoveBall();
    EXPECT_EQ(gs.ballX, c.x + c.dx);
    EXPECT_EQ(gs.ballY, c.y + c.dy);
    EXPECT_EQ(gs.ballDX, c.hit ? -c.dx : c.dx);
    EXPECT_EQ(gs.ballDY, c.hit ? c.newDY : c.dy);
    EXPECT_EQ(gs.ballHolder, 0);
  }
}

// A paddle hit near a wall can be put back at once by the wall test of the same step.
TEST_F(BallTest, WallsPutTheBallBackAndTurnItsSlope) {
  struct Case {
    const char* what;
    float p1Y, p2Y, x, y, dx, dy;
    float newY, newDY;
  } cases[] = {
      {"hit at the top, then the wall", 1, 68, 33, 6, -1, 0, 7, 19.0f / 25},
      {"over the top", 68, 68, 160, 7.5f, 1, -0.96f, 7, 0.96f},
      {"onto the top exactly", 68, 68, 160, 7.5f, 1, -0.5f, 7, 0.5f},
      {"just short of the top", 68, 68, 160, 8, 1, -0.96f, 8 - 0.96f, -0.96f},
      {"over the bottom", 68, 68, 160, 182.5f, 1, 0.96f, 183, -0.96f},
      {"onto the bottom exactly", 68, 68, 160, 182.5f, 1, 0.5f, 183, -0.5f},
      {"just short of the bottom", 68, 68, 160, 182, 1, 0.96f, 182 + 0.96f, 0.96f},
      {"hit at the bottom, then the wall", 68, 138, 287, 183, 1, 0.5f, 183, -(21.5f / 25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gs.p1Y = c.p1Y;
    gs.p2Y = c.p2Y;
    Ball(c.x, c.y, c.dx, c.dy);
    MoveBall();
    EXPECT_EQ(gs.ballY, c.newY);
    EXPECT_EQ(gs.ballDY, c.newDY);
  }
}

TEST_F(BallTest, AFractionalSlopeAddsUpInSinglePrecision) {
  gs.p1Y = 50;
  gs.p2Y = 1;
  Ball(33, 87, -1, 0);
  MoveBall();  // met 13 rows below the paddle's middle
  ASSERT_EQ(gs.ballDY, 13.0f / 25);
  float y = 87;
  double wide = 87;
  for (int step = 0; step < 60; ++step) {
    MoveBall();
    y = y + 13.0f / 25;
    wide = wide + static_cast<double>(13.0f / 25);
  }
  EXPECT_EQ(gs.ballX, 92);
  EXPECT_EQ(gs.ballY, y);
  // The check above is only worth something if wider sums would have come out differently.
  EXPECT_NE(static_cast<double>(y), wide);
}

TEST_F(BallTest, AHeldBallDoesNotMove) {
  for (float holder : {1.0f, 2.0f}) {
    Ball(40, 92, 1, 0.5f);
    gs.ballHolder = holder;
    MoveBall();
    EXPECT_EQ(gs.ballX, 40);
    EXPECT_EQ(gs.ballY, 92);
  }
}

// A ball turned back past the hit line, as far as the miss line, is missed all the same.
TEST_F(BallTest, ABallTurnedBackBeyondTheMissLineIsStillMissed) {
  struct Case {
    float x, dx, goalsP1, goalsP2, holder;
  } cases[] = {{25, -1, 0, 1, 2}, {295, 1, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("from x " + PrintToString(c.x));
    ResetMachine();
    display.mode = ScreenMode::kGraphics;
    gs.roundLimit = 3;
    gs.p1Y = 50;
    gs.p2Y = 50;
    Ball(c.x, 74, c.dx, 0);
    ASSERT_TRUE(StepWithKeys({key::kEnter}));
    EXPECT_EQ(gs.roundNo, 1);
    EXPECT_EQ(gs.p1Goals, c.goalsP1);
    EXPECT_EQ(gs.p2Goals, c.goalsP2);
    EXPECT_EQ(gs.ballHolder, c.holder);
    EXPECT_EQ(gs.ballDX, -c.dx) << "the ball keeps the step the paddle gave it";
  }
}

// What a miss does with the rounds and goals, and what it shows while it waits for Enter.
struct MissCase {
  const char* what;
  float roundLimit, roundNo, p1Goals, p2Goals;
  int missing;  // the player who misses
  float roundNoAfter, p1GoalsAfter, p2GoalsAfter, holderAfter;
  std::array<std::string, 3> lines;  // rows 11, 13 and 14 while it waits
  bool matchOver;
};

const MissCase kMisses[] = {
    {"player 1 misses the first ball",
     3,
     0,
     0,
     0,
     1,
     1,
     0,
     1,
     2,
     {Line("PLAYER 1 MISSED THE BALL!", 8), Line("Next round: Player 2 starts.", 6),
      Line("Press ENTER when ready.", 8)},
     false},
    {"player 2 misses the first ball",
     3,
     0,
     0,
     0,
     2,
     1,
     1,
     0,
     1,
     {Line("PLAYER 2 MISSED THE BALL!", 8), Line("Next round: Player 1 starts.", 6),
      Line("Press ENTER when ready.", 8)},
     false},
    {"one round: the first miss scores",
     1,
     0,
     0,
     0,
     2,
     1,
     1,
     0,
     1,
     {Line("PLAYER 2 MISSED THE BALL!", 8), Line("Next round: Player 1 starts.", 6),
      Line("Press ENTER when ready.", 8)},
     false},
    {"one round: the second miss ends the match for the first scorer",
     1,
     1,
     1,
     0,
     1,
     2,
     1,
     0,
     0,
     {Line("GAME OVER! Player 1 is the winner!", 3), Line("Press Enter to continue...", 7),
      Line("", 1)},
     true},
    {"one round: player 2 scored first",
     1,
     1,
     0,
     1,
     2,
     2,
     0,
     1,
     0,
     {Line("GAME OVER! Player 2 is the winner!", 3), Line("Press Enter to continue...", 7),
      Line("", 1)},
     true},
    {"two rounds, one goal each: tied",
     2,
     2,
     1,
     1,
     2,
     3,
     1,
     1,
     0,
     {Line("GAME OVER! Both players tied!", 6), Line("Press Enter to continue...", 7), Line("", 1)},
     true},
    {"two rounds: a miss after the first still counts",
     2,
     1,
     1,
     0,
     1,
     2,
     1,
     1,
     2,
     {Line("PLAYER 1 MISSED THE BALL!", 8), Line("Next round: Player 2 starts.", 6),
      Line("Press ENTER when ready.", 8)},
     false},
    {"nine rounds: the ninth miss is still a counted round",
     9,
     8,
     4,
     4,
     1,
     9,
     4,
     5,
     2,
     {Line("PLAYER 1 MISSED THE BALL!", 8), Line("Next round: Player 2 starts.", 6),
      Line("Press ENTER when ready.", 8)},
     false},
    {"three rounds: player 2 ahead",
     3,
     3,
     1,
     2,
     1,
     4,
     1,
     2,
     0,
     {Line("GAME OVER! Player 2 is the winner!", 3), Line("Press Enter to continue...", 7),
      Line("", 1)},
     true},
};

TEST_F(BallTest, AMissCountsTheRoundScoresTheGoalAndWaitsForEnter) {
  for (const MissCase& c : kMisses) {
    SCOPED_TRACE(c.what);
    ResetMachine();
    display.mode = ScreenMode::kGraphics;
    display.pixels.fill(9);  // what the match left on the screen
    gs.roundLimit = c.roundLimit;
    gs.roundNo = c.roundNo;
    gs.p1Goals = c.p1Goals;
    gs.p2Goals = c.p2Goals;
    gs.p1Y = 20;
    gs.p2Y = 20;
    gs.p1Move = 1;
    gs.p2Move = 2;
    gs.p1Frame = 4;
    gs.p2Frame = 4;
    gs.compServeY = 99;
    float x = c.missing == 1 ? 25 : 295, dx = c.missing == 1 ? -1 : 1;
    Ball(x, 150, dx, 0.5f);

    std::array<std::string, 25> shown;
    feed_.onPoll = [&](int poll) {
      if (poll != 1) return;
      for (int row = 1; row <= kTextRows; ++row) shown[row - 1] = Row(row);
    };
    ASSERT_TRUE(StepWithKeys({key::kEscape, "a", key::kUp, "", " ", key::kEnter}));
    EXPECT_EQ(feed_.polls, 6) << "only Enter ends the wait";

    for (int row = 1; row <= kTextRows; ++row) {
      std::string expected = row == 11   ? c.lines[0]
                             : row == 13 ? c.lines[1]
                             : row == 14 ? c.lines[2]
                                         : Line("", 1);
      EXPECT_EQ(shown[row - 1], expected) << "row " << row << " while waiting";
    }
    EXPECT_EQ(gs.roundNo, c.roundNoAfter);
    EXPECT_EQ(gs.p1Goals, c.p1GoalsAfter);
    EXPECT_EQ(gs.p2Goals, c.p2GoalsAfter);
    EXPECT_EQ(gs.ballHolder, c.holderAfter);
    EXPECT_TRUE(ScreenIsBlack()) << "the screen is cleared before the next round";
    EXPECT_EQ(gs.ballDX, dx) << "a miss leaves the ball's steps for the next serve";
    EXPECT_EQ(gs.ballDY, 0.5f);
    if (c.matchOver) {
      // Nothing else: no reset, no new serve height.
      EXPECT_EQ(gs.ballX, x + dx);
      EXPECT_EQ(gs.p1Y, 20);
      EXPECT_EQ(gs.p2Move, 2);
      EXPECT_EQ(gs.p1Frame, 4);
      EXPECT_EQ(gs.compServeY, 99);
      EXPECT_EQ(RandomCalls(), 0u);
    } else {
      EXPECT_EQ(gs.p1Y, 68);
      EXPECT_EQ(gs.p2Y, 68);
      EXPECT_EQ(gs.p1Move, 0);
      EXPECT_EQ(gs.p2Move, 0);
      EXPECT_EQ(gs.p1Frame, 1);
      EXPECT_EQ(gs.p2Frame, 1);
      EXPECT_EQ(gs.ballX, 160);
      EXPECT_EQ(gs.ballY, 92);
    }
    feed_.onPoll = nullptr;
  }
}

TEST_F(BallTest, TheWaitAfterAMissNeverEndsWithoutEnter) {
  gs.roundLimit = 3;
  Ball(25, 150, -1, 0);
  EXPECT_FALSE(StepWithKeys({"", key::kEscape, " ", "x", key::kDown, "\n", ""}));
  EXPECT_EQ(gs.p2Goals, 1) << "the goal is scored before the wait";
}

TEST_F(BallTest, TheResultWaitNeverEndsWithoutEnter) {
  gs.roundLimit = 1;
  gs.roundNo = 1;
  Ball(295, 150, 1, 0);
  EXPECT_FALSE(StepWithKeys({"", key::kEscape, "y", key::kEnd, ""}));
  EXPECT_EQ(gs.roundNo, 2);
}

// After player 1's miss the generator is reseeded from the clock and the computer's serve
// height drawn from the first number: floor(r * 130) + 5. The game goes on with the fresh
// sequence, whose second number is given too.
TEST_F(BallTest, PlayerOnesMissReseedsFromTheClockAndDrawsTheServeHeight) {
  struct Clock {
    const char* text;
    float serveY, next;
  } clocks[] = {
      {"0", 134, 0.0531312823f},
      {"1234.56", 8, 0.174346745f},
      {"45296.07", 23, 0.166517556f},
      {"86399.99", 36, 0.408640683f},
  };
  for (const Clock& clock : clocks) {
    SCOPED_TRACE(std::string("clock ") + clock.text);
    ResetMachine();
    display.mode = ScreenMode::kGraphics;
    gs.roundLimit = 3;
    Ball(25, 150, -1, 0);
    std::string error;
    auto script = ParseScript(std::string("clock ") + clock.text + "\nkey enter\n", "miss", &error);
    ASSERT_TRUE(script) << error;
    HeadlessBackend backend(std::move(*script));
    InstallBackend(&backend);
    MoveBall();
    EXPECT_EQ(gs.compServeY, clock.serveY);
    EXPECT_EQ(Random(), clock.next);
    InstallBackend(&feed_);
  }
}

TEST_F(BallTest, PlayerTwosMissLeavesTheGeneratorAndServeHeightAlone) {
  feed_.clock = 1234.56;
  gs.roundLimit = 3;
  gs.compServeY = 77;
  Ball(295, 150, 1, 0);
  ASSERT_TRUE(StepWithKeys({key::kEnter}));
  EXPECT_EQ(gs.compServeY, 77);
  EXPECT_EQ(RandomCalls(), 0u);
  float next = Random();
  ResetRandom();
  EXPECT_EQ(next, Random()) << "the generator was not reseeded";
}

}  // namespace
}  // namespace velmora::testing
