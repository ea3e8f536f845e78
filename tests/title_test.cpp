// Start-up, the title menu and the farewell, driven through whole headless runs.

#include <algorithm>

#include "test_support.h"

namespace velmora {
namespace {

using testing::ExpectTitleMenu;
using testing::GameTest;
using testing::GridRow;
using testing::RunScript;

class TitleTest : public GameTest {
 protected:
  // Runs the game until the script runs out; the screen and state stay as they were then.
  void Play(const std::string& script) { EXPECT_EQ(RunScript(script).status, 0); }
};

TEST_F(TitleTest, ArrowsMoveTheHighlightWithinItsLimitsLeavingNoMarkerBehind) {
  struct Case {
    const char* keys;
    int highlighted;
  } cases[] = {
      {"up", 1},
      {"down", 2},
      {"down down", 3},
      {"down down down", 4},
      {"down down down down", 4},
      {"down up", 1},
      {"down down up", 2},
  };
  for (const Case& c : cases) {
    Play(std::string("wait 1\nkey ") + c.keys + "\nwait 8\n");
    SCOPED_TRACE(c.keys);
    ExpectTitleMenu(c.highlighted);
  }
}

TEST_F(TitleTest, OtherKeysChangeNothing) {
  Play("wait 1\nkey esc a Z space tab left right home end pgup f1 backspace del\nwait 20\n");
  ExpectTitleMenu(1);
}

TEST_F(TitleTest, KeysTypedBeforeTheMenuRunsAreDiscarded) {
  // Start-up and the title loading poll nothing until the menu's key discard; keys queued
  // before then are thrown away, so Down and Enter do nothing.
  Play("key down enter\nwait 5\n");
  ExpectTitleMenu(1);
}

TEST_F(TitleTest, EscapeOnTheDifficultyScreenComesBackToAFreshTitle) {
  Play("wait 1\nkey enter\nwait 3\nkey esc\nwait 5\n");
  EXPECT_EQ(gs.aiLevel, 0);
  EXPECT_EQ(gs.playerCount, 1);
  ExpectTitleMenu(1);
}

TEST_F(TitleTest, AfterTheControlsScreenTheHighlightIsBackOnTheFirstEntry) {
  Play("wait 1\nkey down down\nwait 3\nkey enter\nwait 3\nkey enter\nwait 5\n");
  ExpectTitleMenu(1);
}

TEST_F(TitleTest, OnePlayerAlwaysClearsTheDifficultyTwoPlayersLeaveIt) {
  // A one-player match on Hard, left at once; then "2 Player", whose rounds screen is open
  // at the end of the script.
  Play(
      "wait 1\nkey enter\nwait 2\nkey down enter\nwait 2\nkey down enter\nwait 3\n"
      "key esc y\nwait 3\nkey down enter\nwait 3\n");
  EXPECT_EQ(gs.playerCount, 2);
  EXPECT_EQ(gs.aiLevel, 3);
  EXPECT_EQ(GridRow(11), std::string(13, ' ') + "\u25BA Rounds: 3" + std::string(16, ' '));
  Play("wait 1\nkey enter\nwait 3\n");
  EXPECT_EQ(gs.aiLevel, 0);
}

TEST_F(TitleTest, FarewellPrintsItsFourLinesAndEndsWithStatusZero) {
  testing::Run run = RunScript("wait 1\nkey up down down down down enter\nwait 10\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(display.mode, ScreenMode::kText);
  ASSERT_EQ(std::count(run.textScreen.begin(), run.textScreen.end(), '\n'), 4);
  EXPECT_EQ(run.textScreen.substr(0, 13), "Velmora v1.0\n");
  EXPECT_NE(run.textScreen.find("\n\nThanks for playing!\n"), std::string::npos);
  EXPECT_EQ(display.textLines[0].substr(0, 12), "Velmora v1.0");
  EXPECT_EQ(display.textLines[3].substr(0, 19), "Thanks for playing!");
  EXPECT_EQ(display.textLines[2], std::string(80, ' '));
  // The farewell ended the game at once: the script had polls left.
  EXPECT_LT(run.polls, 10u);
}

TEST_F(TitleTest, StartUpSetsWhiteTextAndLoadsTheTitle) {
  Play("wait 1\n");
  EXPECT_EQ(display.fore, 255);
  EXPECT_EQ(gs.p1Y, 68);
  EXPECT_EQ(gs.ballX, 160);
  EXPECT_EQ(display.palette[0], Rgb6{});
}

}  // namespace
}  // namespace velmora
