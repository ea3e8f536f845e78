// The match loop pass by pass: the key table, serves, the exit question, the paddles' limits,
// the held ball and the computer's serve.

#include "match/match.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace velmora::testing {
namespace {

using ::testing::PrintToString;

const std::string kBlank24(24, ' ');

// The state a pass left behind, and the message rows it left on the screen.
struct Moment {
  float p1Y, p2Y, p1Move, p2Move, p1Frame, p2Frame;
  float ballX, ballY, ballDX, ballDY, ballHolder;
  float roundNo, p1Goals, p2Goals;
  std::size_t queued;  // keys still waiting
  std::string row2, row3, row12;

  static Moment Now() {
    return {gs.p1Y,          gs.p2Y,          gs.p1Move,       gs.p2Move,  gs.p1Frame,
            gs.p2Frame,      gs.ballX,        gs.ballY,        gs.ballDX,  gs.ballDY,
            gs.ballHolder,   gs.roundNo,      gs.p1Goals,      gs.p2Goals, keyQueue.Size(),
            Cells(2, 8, 24), Cells(3, 8, 24), Cells(12, 8, 24)};
  }
};

// Drives PlayMatch pass by pass. At the top of every pass it records what the last pass left
// and lets the test type keys or set up a situation; after `passes` passes it unwinds out of
// the match, leaving the state as the last pass left it. A pass that polls without end (a wait
// whose key never comes) is cut off the same way, so no test can hang.
class PassDriver : public NullBackend {
 public:
  void PacePass() override {
    after.push_back(Moment::Now());
    if (pass == passes) EndProgram(0);
    ++pass;
    pollInPass = 0;
    if (beforePass) beforePass(pass);
  }
  void BeforePoll(const PollInfo&) override {
    ++pollInPass;
    if (onPoll) onPoll(pass, pollInPass);
    if (pollInPass > 100000) EndProgram(1);
  }

  int passes = 1;
  std::function<void(int pass)> beforePass;        // pass counts from 1
  std::function<void(int pass, int poll)> onPoll;  // pass 0 is the rounds screen
  std::vector<Moment> after;                       // after[n]: the state n passes into the match
  int pass = 0, pollInPass = 0;
};

// How PlayMatch ended.
enum class Ended { kReturned, kCutOff, kStuck };

class MatchTest : public GameInFolderTest {
 protected:
  void SetUp() override {
    GameInFolderTest::SetUp();
    ResetPositions();  // as the title loop leaves it
    gs.playerCount = 2;
  }

  // A fresh state for the next case of a table, as the title loop leaves it.
  void StartCase() {
    ResetMachine();
    display.mode = ScreenMode::kGraphics;
    ResetPositions();
    driver_ = PassDriver{};
  }

  // Runs a match whose rounds screen is left at once with Escape (3 rounds).
  Ended Play() {
    keyQueue.Push(key::kEscape);
    InstallBackend(&driver_);
    Ended ended = Ended::kReturned;
    try {
      PlayMatch();
    } catch (const ProgramEnd& end) {
      ended = end.status == 0 ? Ended::kCutOff : Ended::kStuck;
    }
    InstallBackend(&null_);
    return ended;
  }
  // Types `keys`, one per pass from the first, and plays `passes` passes.
  Ended PlayKeys(std::vector<std::string> keys, int passes, std::function<void()> setUp = nullptr) {
    driver_.passes = passes;
    driver_.beforePass = [keys, setUp](int pass) {
      if (pass == 1 && setUp) setUp();
      if (pass <= static_cast<int>(keys.size()) && !keys[pass - 1].empty()) {
        keyQueue.Push(keys[pass - 1]);
      }
    };
    return Play();
  }
  const Moment& After(int pass) { return driver_.after.at(pass); }

  PassDriver driver_;
};

// The first pass after the title loop's reset: the ball held at player 1's paddle, not drawn,
// the serve messages up and picture 4 for the holder.
TEST_F(MatchTest, TheFirstPassHoldsTheBallAtPlayerOne) {
  for (int f = 1; f <= 4; ++f) {
    for (int x = 1; x <= 32; ++x) {
      for (int y = 1; y <= 48; ++y) gs.paddlePix[f][x][y] = static_cast<float>(10 * f);
    }
  }
  for (auto& column : gs.ballPix) {
    for (float& p : column) p = 77;
  }
  bool ballSeen = false;
  std::string row2, row3;
  int p1Colour = -1, p2Colour = -1;
  driver_.onPoll = [&](int pass, int poll) {
    if (pass != 1 || poll != 1) return;
    row2 = Cells(2, 1, 40);
    row3 = Cells(3, 1, 40);
    p1Colour = PixelAt(1, 69);
    p2Colour = PixelAt(319, 116);
    for (std::uint8_t p : display.pixels) ballSeen = ballSeen || p == 77;
  };
  ASSERT_EQ(PlayKeys({}, 1), Ended::kCutOff);
  EXPECT_EQ(After(1).ballX, 40);
  EXPECT_EQ(After(1).ballY, 92);
  EXPECT_EQ(After(1).ballHolder, 1);
  EXPECT_EQ(After(1).p1Frame, 4);
  EXPECT_EQ(After(1).p2Frame, 1);
  EXPECT_EQ(row2, std::string(8, ' ') + "Player 1 has the ball!" + std::string(10, ' '));
  EXPECT_EQ(row3, std::string(11, ' ') + "Press S to serve." + std::string(12, ' '));
  EXPECT_EQ(p1Colour, 40) << "player 1 holds the ball and shows picture 4";
  EXPECT_EQ(p2Colour, 10) << "player 2 shows picture 1";
  EXPECT_FALSE(ballSeen) << "a held ball is not drawn";
  EXPECT_EQ(gs.p1Goals, 0);
  EXPECT_EQ(gs.roundNo, 0);
}

struct KeyCase {
  const char* what;
  float players;
  std::vector<std::string> keys;      // one per pass
  std::vector<float> p1Move, p2Move;  // after each pass
  float p2MoveAtStart = 0;
};

const KeyCase kKeyCases[] = {
    {"A starts up, A again stops", 2, {"a", "a"}, {1, 0}, {0, 0}},
    {"A then Z turns round at once", 2, {"a", "z"}, {1, 2}, {0, 0}},
    {"Z then A turns round at once", 2, {"z", "a"}, {2, 1}, {0, 0}},
    {"Z twice", 2, {"z", "z"}, {2, 0}, {0, 0}},
    {"capitals", 2, {"A", "Z", "Z", "A", "A"}, {1, 2, 0, 1, 0}, {0, 0, 0, 0, 0}},
    {"X stops from any state",
     2,
     {"x", "a", "x", "z", "X", "x"},
     {0, 1, 0, 2, 0, 0},
     {0, 0, 0, 0, 0, 0}},
    {"arrows for player 2",
     2,
     {key::kUp, key::kUp, key::kDown, key::kUp, key::kDown, key::kDown},
     {0, 0, 0, 0, 0, 0},
     {1, 0, 2, 1, 2, 0}},
    {"End stops player 2",
     2,
     {key::kDown, key::kEnd, key::kEnd, key::kUp, key::kEnd},
     {0, 0, 0, 0, 0},
     {2, 0, 0, 1, 0}},
    {"arrows do nothing in a one-player game",
     1,
     {key::kUp, key::kDown, key::kUp},
     {0, 0, 0},
     {0, 0, 0}},
    {"End works in a one-player game too", 1, {"", key::kEnd}, {0, 0}, {2, 0}, 2},
    {"keys outside the table do nothing",
     2,
     {"q", key::kTab, key::F(1), key::kEnter, key::kLeft, key::kHome, " "},
     {0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0}},
};

TEST_F(MatchTest, TheKeyTableTogglesAndStopsTheMotionCommands) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.what);
    StartCase();
    gs.playerCount = c.players;
    float p2MoveAtStart = c.p2MoveAtStart;
    int passes = static_cast<int>(c.keys.size());
    ASSERT_EQ(PlayKeys(c.keys, passes, [p2MoveAtStart] { gs.p2Move = p2MoveAtStart; }),
              Ended::kCutOff);
    for (int pass = 1; pass <= passes; ++pass) {
      EXPECT_EQ(After(pass).p1Move, c.p1Move[pass - 1]) << "p1Move after pass " << pass;
      EXPECT_EQ(After(pass).p2Move, c.p2Move[pass - 1]) << "p2Move after pass " << pass;
    }
    EXPECT_EQ(After(passes).ballHolder, 1) << "the serve keys were not pressed here";
  }
}

// A key whose condition fails is used up all the same: the next pass takes the next key.
TEST_F(MatchTest, AKeyWhoseConditionFailsIsUsedUp) {
  struct Case {
    const char* what;
    float players;
    std::string failing;
  } cases[] = {
      {"an arrow in a one-player game", 1, key::kUp},
      {"S while player 1 does not hold the ball", 2, "s"},
      {"backslash in a one-player game", 1, "\\"},
      {"backslash while player 2 does not hold the ball", 2, "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartCase();
    gs.playerCount = c.players;
    std::string failing = c.failing;
    driver_.passes = 2;
    driver_.beforePass = [failing](int pass) {
      if (pass != 1) return;
      if (failing == "s") gs.ballHolder = 2;  // player 2 holds the ball
      gs.compServeY = 100;                    // the computer takes its time
      keyQueue.Push(failing);
      keyQueue.Push("a");
    };
    ASSERT_EQ(Play(), Ended::kCutOff);
    EXPECT_EQ(After(1).queued, 1u);
    EXPECT_EQ(After(1).p1Move, 0);
    EXPECT_EQ(After(1).ballHolder, failing == "s" ? 2 : 1);
    EXPECT_EQ(After(2).queued, 0u);
    EXPECT_EQ(After(2).p1Move, 1);
  }
}

TEST_F(MatchTest, SServesLevelFromPlayerOnesPaddle) {
  std::string during2, during3;
  driver_.onPoll = [&](int pass, int) {
    if (pass != 5) return;
    during2 = Cells(2, 8, 24);
    during3 = Cells(3, 8, 24);
  };
  // Player 1 starts up, serves while moving, then presses S again in flight. The ball still
  // has the steps of an earlier round.
  ASSERT_EQ(PlayKeys({"a", "", "", "", "s", "S"}, 7,
                     [] {
                       gs.ballDX = -1;
                       gs.ballDY = 0.72f;
                     }),
            Ended::kCutOff);
  EXPECT_EQ(After(4).p1Y, 64);
  EXPECT_EQ(After(4).ballY, 89) << "a held ball sits at the paddle's top + 24 of its pass";
  const Moment& served = After(5);
  EXPECT_EQ(served.ballHolder, 0);
  EXPECT_EQ(served.ballDX, 1);
  EXPECT_EQ(served.ballDY, 0);
  EXPECT_EQ(served.ballX, 41) << "the first step is in the serving pass";
  EXPECT_EQ(served.ballY, 88) << "the height at the start of the pass";
  EXPECT_EQ(served.p1Y, 63) << "the paddle goes on moving";
  EXPECT_EQ(served.p1Move, 1);
  EXPECT_EQ(during2, " Player 1 has the ball! ");
  EXPECT_EQ(served.row2, kBlank24);
  EXPECT_EQ(served.row3, kBlank24);
  EXPECT_EQ(served.p1Frame, 4) << "the picture changes from the next pass on";
  EXPECT_EQ(After(6).p1Frame, 1);
  EXPECT_EQ(After(6).ballDX, 1) << "S in flight does nothing";
  EXPECT_EQ(After(6).ballX, 42);
  EXPECT_EQ(After(7).ballY, 88);
}

TEST_F(MatchTest, BackslashServesOnlyForPlayerTwoHoldingInATwoPlayerGame) {
  struct Case {
    const char* what;
    float players, holder;
    bool serves;
  } cases[] = {
      {"two players, player 2 holds", 2, 2, true},
      {"one player, player 2 holds", 1, 2, false},
      {"two players, player 1 holds", 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartCase();
    gs.playerCount = c.players;
    float holder = c.holder;
    ASSERT_EQ(PlayKeys({"", "\\"}, 2,
                       [holder] {
                         gs.ballHolder = holder;
                         gs.compServeY = 100;
                         gs.ballDX = 1;
                         gs.ballDY = -0.4f;
                       }),
              Ended::kCutOff);
    if (c.serves) {
      EXPECT_EQ(After(2).ballHolder, 0);
      EXPECT_EQ(After(2).ballDX, -1);
      EXPECT_EQ(After(2).ballDY, 0);
      EXPECT_EQ(After(2).ballX, 279);
      EXPECT_EQ(After(2).ballY, 92);
      EXPECT_EQ(After(2).row2, kBlank24);
      EXPECT_EQ(After(2).row3, kBlank24);
    } else {
      EXPECT_EQ(After(2).ballHolder, c.holder);
    }
  }
}

TEST_F(MatchTest, PlayerTwoHoldingShowsItsMessages) {
  struct Case {
    float players;
    std::string row3;
  } cases[] = {{2, "    Press \\ to throw.   "}, {1, "  Get ready, player 1!  "}};
  for (const Case& c : cases) {
    SCOPED_TRACE("players " + PrintToString(c.players));
    ResetMachine();
    display.mode = ScreenMode::kGraphics;
    ResetPositions();
    driver_ = PassDriver{};
    gs.playerCount = c.players;
    ASSERT_EQ(PlayKeys({}, 2,
                       [] {
                         gs.ballHolder = 2;
                         gs.compServeY = 100;
                       }),
              Ended::kCutOff);
    EXPECT_EQ(After(1).row2, " Player 2 has the ball! ");
    EXPECT_EQ(After(1).row3, c.row3);
    EXPECT_EQ(After(1).p2Frame, 4);
    EXPECT_EQ(After(1).p1Frame, 1);
    EXPECT_EQ(After(2).ballX, 280);
    EXPECT_EQ(After(2).ballY, After(1).p2Y + 24);
  }
}

// A paddle stops at top 1 or 138 with its command still set, and turns round at once.
TEST_F(MatchTest, PaddlesStopAtTheirLimitsWithTheCommandStillSet) {
  struct Case {
    const char* what;
    std::string go, back;
    bool player1;
    float limit;
  } cases[] = {
      {"player 1 up", "a", "z", true, 1},
      {"player 1 down", "z", "a", true, 138},
      {"player 2 up", key::kUp, key::kDown, false, 1},
      {"player 2 down", key::kDown, key::kUp, false, 138},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartCase();
    gs.playerCount = 2;
    std::vector<std::string> keys(75);
    keys[0] = c.go;
    keys[74] = c.back;
    ASSERT_EQ(PlayKeys(keys, 75), Ended::kCutOff);
    float step = c.limit == 1 ? -1 : 1;
    int reached = c.limit == 1 ? 67 : 70;
    for (int pass = 1; pass <= 74; ++pass) {
      const Moment& m = After(pass);
      float top = c.player1 ? m.p1Y : m.p2Y;
      float move = c.player1 ? m.p1Move : m.p2Move;
      float expected = pass < reached ? 68 + step * static_cast<float>(pass) : c.limit;
      ASSERT_EQ(top, expected) << "after pass " << pass;
      ASSERT_EQ(move, c.limit == 1 ? 1 : 2);
      if (c.player1) {
        ASSERT_EQ(m.ballY, After(pass - 1).p1Y + 24) << "the held ball rides on the paddle";
      }
    }
    const Moment& turned = After(75);
    EXPECT_EQ(c.player1 ? turned.p1Y : turned.p2Y, c.limit - step);
  }
}

// The ball takes its step after both paddles have moved, so a paddle moving into the ball's
// way meets it in the same pass.
TEST_F(MatchTest, TheBallStepsAfterThePaddlesHaveMoved) {
  ASSERT_EQ(PlayKeys({}, 1,
                     [] {
                       gs.p1Y = 70;
                       gs.p1Move = 1;
                       gs.ballHolder = 0;
                       gs.ballX = 33;
                       gs.ballY = 69;
                       gs.ballDX = -1;
                       gs.ballDY = 0;
                     }),
            Ended::kCutOff);
  EXPECT_EQ(After(1).p1Y, 69);
  EXPECT_EQ(After(1).ballX, 32);
  EXPECT_EQ(After(1).ballDX, 1) << "met at the paddle's new top";
  EXPECT_EQ(After(1).ballDY, -24.0f / 25);
}

// The exit question freezes the game until y or n in either case; the rest of the pass runs.
TEST_F(MatchTest, TheExitQuestionSwallowsKeysUntilItIsAnswered) {
  struct Case {
    std::string answer;
    bool leaves;
  } cases[] = {{"y", true}, {"Y", true}, {"n", false}, {"N", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("answer " + c.answer);
    ResetMachine();
    display.mode = ScreenMode::kGraphics;
    ResetPositions();
    driver_ = PassDriver{};
    gs.playerCount = 2;
    std::string question;
    std::vector<std::uint64_t> changes;
    std::string answer = c.answer;
    driver_.onPoll = [&](int pass, int poll) {
      if (pass != 3) return;
      if (poll == 2) question = Cells(12, 1, 40);
      if (poll >= 2) changes.push_back(display.changes);
      if (poll == 30) keyQueue.Push(answer);  // polls 11 to 29 find no key
    };
    driver_.passes = 4;
    driver_.beforePass = [](int pass) {
      if (pass == 1) keyQueue.Push("a");
      if (pass != 3) return;
      for (const std::string& k :
           {key::kEscape, key::kEscape, std::string("z"), std::string("s"), key::kUp, key::kEnter,
            std::string("\\"), std::string("q"), key::kEnd, std::string("x")}) {
        keyQueue.Push(k);
      }
    };
    Ended ended = Play();
    EXPECT_EQ(question, std::string(7, ' ') + "Exit to main menu? (Y/N)" + std::string(9, ' '));
    ASSERT_EQ(changes.size(), 29u) << "polls while the question waits";
    EXPECT_EQ(changes.front(), changes.back()) << "nothing is drawn while the question waits";
    if (c.leaves) {
      EXPECT_EQ(ended, Ended::kReturned);
      EXPECT_EQ(driver_.pass, 3) << "the match ends at the next loop test";
      EXPECT_EQ(gs.p1Y, 65) << "the rest of the pass still ran";
      EXPECT_EQ(gs.p1Move, 1);
      EXPECT_EQ(gs.ballHolder, 1);
      EXPECT_TRUE(std::all_of(display.pixels.begin(), display.pixels.end(), [](std::uint8_t p) {
        return p == 0;
      })) << "the screen is cleared on the way out";
    } else {
      EXPECT_EQ(ended, Ended::kCutOff);
      const Moment& m = After(3);
      EXPECT_EQ(m.p1Y, 65) << "the rest of the pass still ran";
      EXPECT_EQ(m.p1Move, 1) << "Z was swallowed";
      EXPECT_EQ(m.ballHolder, 1) << "S was swallowed";
      EXPECT_EQ(m.p2Move, 0) << "the arrow was swallowed";
      EXPECT_EQ(m.queued, 0u);
      EXPECT_EQ(m.row12, kBlank24) << "the question is erased";
      EXPECT_EQ(After(4).p1Y, 64);
    }
  }
}

// "y" does not stop the pass: a miss in its ball step still brings the round-end screen, with
// its wait for Enter, before the match is left.
TEST_F(MatchTest, LeavingAfterYStillFinishesAMissInTheSamePass) {
  std::string missed;
  driver_.onPoll = [&](int pass, int poll) {
    if (pass == 1 && poll == 3) missed = Cells(11, 1, 40);
    if (pass == 1 && poll == 10) keyQueue.Push(key::kEnter);
  };
  driver_.passes = 2;
  driver_.beforePass = [](int pass) {
    if (pass != 1) return;
    gs.ballHolder = 0;
    gs.ballX = 25;
    gs.ballDX = -1;
    gs.ballY = 150;
    gs.ballDY = 0;
    keyQueue.Push(key::kEscape);
    keyQueue.Push("y");
  };
  ASSERT_EQ(Play(), Ended::kReturned);
  EXPECT_EQ(driver_.pass, 1);
  EXPECT_EQ(missed, std::string(7, ' ') + "PLAYER 1 MISSED THE BALL!" + std::string(8, ' '));
  EXPECT_EQ(gs.p2Goals, 1);
  EXPECT_EQ(gs.roundNo, 1);
  EXPECT_EQ(gs.ballHolder, 2);
}

TEST_F(MatchTest, LeavingAfterYStillLetsTheComputerServe) {
  gs.playerCount = 1;
  gs.aiLevel = 4;
  driver_.passes = 2;
  driver_.beforePass = [](int pass) {
    if (pass != 1) return;
    gs.ballHolder = 2;
    gs.compServeY = 68;
    keyQueue.Push(key::kEscape);
    keyQueue.Push("Y");
  };
  ASSERT_EQ(Play(), Ended::kReturned);
  EXPECT_EQ(gs.ballHolder, 0);
  EXPECT_EQ(gs.ballX, 279);
  EXPECT_EQ(gs.ballDX, -1);
}

// In a one-player game the computer serves in the first pass in which its paddle is at the
// serve height; the ball leaves level from the paddle's middle.
TEST_F(MatchTest, TheComputerServesOnceItsPaddleReachesTheServeHeight) {
  struct Case {
    float compServeY;
    int servePass;
  } cases[] = {{68, 1}, {70, 3}, {65, 4}, {134, 67}, {5, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE("compServeY " + PrintToString(c.compServeY));
    StartCase();
    gs.playerCount = 1;
    gs.aiLevel = 12;
    float serveY = c.compServeY;
    std::string shown2, shown3;
    driver_.onPoll = [&](int pass, int poll) {
      if (pass != 1 || poll != 1) return;
      shown2 = Cells(2, 8, 24);
      shown3 = Cells(3, 8, 24);
    };
    ASSERT_EQ(PlayKeys({}, c.servePass,
                       [serveY] {
                         gs.ballHolder = 2;
                         gs.compServeY = serveY;
                         gs.ballDX = 1;
                         gs.ballDY = 0.24f;
                       }),
              Ended::kCutOff);
    EXPECT_EQ(shown2, " Player 2 has the ball! ");
    EXPECT_EQ(shown3, "  Get ready, player 1!  ");
    if (c.servePass > 1) {
      EXPECT_EQ(After(c.servePass - 1).ballHolder, 2);
    }
    const Moment& served = After(c.servePass);
    EXPECT_EQ(served.ballHolder, 0);
    EXPECT_EQ(served.ballDX, -1);
    EXPECT_EQ(served.ballDY, 0);
    EXPECT_EQ(served.ballX, 279);
    EXPECT_EQ(served.ballY, c.compServeY + 24);
    EXPECT_EQ(served.p2Y, c.compServeY) << "the paddle stops where it serves";
    EXPECT_EQ(served.row2, kBlank24) << "the messages are erased in the serving pass";
    EXPECT_EQ(served.row3, kBlank24);
    EXPECT_EQ(RandomCalls(), 0u) << "the computer holds the ball until the serve: no number";
  }
}

TEST_F(MatchTest, InATwoPlayerGameTheComputerNeverMovesOrServes) {
  ASSERT_EQ(PlayKeys({}, 20,
                     [] {
                       gs.ballHolder = 2;
                       gs.compServeY = 68;
                       gs.aiLevel = 1;
                     }),
            Ended::kCutOff);
  EXPECT_EQ(After(20).ballHolder, 2);
  EXPECT_EQ(After(20).p2Y, 68);
  EXPECT_EQ(RandomCalls(), 0u);
}

// While the ball flies the computer's choice replaces whatever the keys put into p2Move.
TEST_F(MatchTest, TheComputerOverridesPlayerTwosCommandInFlight) {
  gs.playerCount = 1;
  gs.aiLevel = 1;
  ASSERT_EQ(PlayKeys({"", key::kEnd, key::kEnd}, 3,
                     [] {
                       gs.ballHolder = 0;
                       gs.ballX = 200;
                       gs.ballDX = 1;
                       gs.ballY = 150;
                       gs.ballDY = 0;
                     }),
            Ended::kCutOff);
  for (int pass = 1; pass <= 3; ++pass) {
    EXPECT_EQ(After(pass).p2Move, 2) << "pass " << pass;
    EXPECT_EQ(After(pass).p2Y, 68 + pass);
  }
  EXPECT_EQ(RandomCalls(), 3u) << "one number per pass in flight";
}

}  // namespace
}  // namespace velmora::testing
