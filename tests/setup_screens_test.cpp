// The difficulty, rounds and controls screens, played through whole headless runs from the
// title menu. A run ends at the poll after its script is used up, and the state and screen
// stay as the game left them, so most tests look at them after the run.

#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace velmora::testing {
namespace {

// A whole screen of text: rows 1 to 25, 40 blanks each until something is put on them.
struct TextScreen {
  std::vector<std::string> rows = std::vector<std::string>(kTextRows, std::string(40, ' '));
  TextScreen& Put(int row, int column, const std::string& text) {
    rows[row - 1].replace(column - 1, text.size(), text);
    return *this;
  }
};

// Compares every row of the grid with `expected`.
void ExpectGrid(const TextScreen& expected) {
  for (int row = 1; row <= kTextRows; ++row) {
    EXPECT_EQ(Cells(row, 1, 40), expected.rows[row - 1]) << "row " << row;
  }
}

class SetupScreensTest : public GameInFolderTest {
 protected:
  // Runs the game with `script` and checks that it ran to the script's end.
  void Play(const std::string& script) { EXPECT_EQ(RunScript(script).status, 0); }
};

// "1 Player" on the title menu; the keys that follow reach the difficulty screen. (The title
// drops keys typed before its menu is up, so the first key waits a poll.)
const char* kToDifficulty = "wait 1\nkey enter\nwait 1\n";
// "2 Player"; the keys that follow reach the rounds screen.
const char* kToRounds = "wait 1\nkey down\nwait 1\nkey enter\nwait 1\n";
// "Controls".
const char* kToControls = "wait 1\nkey down down enter\nwait 3\n";

std::string Keys(const std::string& keys, int polls = 20) {
  std::string script;
  if (!keys.empty()) script += "key " + keys + "\n";
  return script + "wait " + std::to_string(polls) + "\n";
}

TextScreen DifficultyScreen(int markerRow) {
  TextScreen s;
  s.Put(6, 12, "Select difficulty")
      .Put(8, 14, " Too simple!")
      .Put(9, 14, "    Easy    ")
      .Put(10, 14, " Pretty easy")
      .Put(11, 14, "   Average  ")
      .Put(12, 14, "    Hard    ")
      .Put(13, 14, "   Harder   ")
      .Put(14, 14, " Good luck!!");
  if (markerRow > 0) s.Put(markerRow, 13, kMarker);
  return s;
}

TEST_F(SetupScreensTest, TheDifficultyScreenOpensOnAverageAndDrawsItsMarkerAfterThePoll) {
  Play(std::string(kToDifficulty) + "dump before.json\n" + Keys("", 3));
  std::ifstream in("before.json");
  nlohmann::json before = nlohmann::json::parse(in);
  TextScreen unmarked = DifficultyScreen(0);
  for (int row = 1; row <= kTextRows; ++row) {
    EXPECT_EQ(before["text"][row - 1].get<std::string>(), unmarked.rows[row - 1])
        << "row " << row << " at the first poll";
  }
  ExpectGrid(DifficultyScreen(11));
  EXPECT_EQ(gs.playerCount, 1);
  EXPECT_EQ(gs.aiLevel, 0);
}

TEST_F(SetupScreensTest, TheDifficultyMarkerMovesWithinItsLimitsAndLeavesNoneBehind) {
  struct Case {
    const char* keys;
    int markerRow;
  } cases[] = {
      {"up", 10},
      {"down", 12},
      {"up up up", 8},
      {"up up up up up", 8},
      {"down down down", 14},
      {"down down down down down", 14},
      {"up down", 11},
      {"down down down down up", 13},
      {"up up up up down", 9},
      {"a x left right tab space end", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Play(kToDifficulty + Keys(c.keys));
    ExpectGrid(DifficultyScreen(c.markerRow));
    EXPECT_EQ(gs.aiLevel, 0) << "nothing is chosen before Enter";
  }
}

TEST_F(SetupScreensTest, EnterOnTheDifficultyScreenSetsAiLevelAndGoesOnToTheRounds) {
  struct Case {
    const char* keys;
    float aiLevel;
  } cases[] = {
      {"enter", 4},
      {"up up up enter", 12},
      {"up up up up enter", 12},
      {"up up enter", 11},
      {"up enter", 6},
      {"down enter", 3},
      {"down down enter", 2},
      {"down down down enter", 1},
      {"down down down down enter", 1},
      {"up down enter", 4},
      {"x a enter", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Play(kToDifficulty + Keys(c.keys));
    EXPECT_EQ(gs.aiLevel, c.aiLevel);
    EXPECT_EQ(gs.playerCount, 1);
    EXPECT_EQ(Cells(11, 14, 11), kMarker + " Rounds: 3") << "the rounds screen follows";
  }
}

TEST_F(SetupScreensTest, EscapeOnTheDifficultyScreenPlaysNoMatch) {
  for (const char* keys : {"esc", "down down esc", "up esc"}) {
    SCOPED_TRACE(keys);
    Play(kToDifficulty + Keys(keys));
    EXPECT_EQ(gs.aiLevel, 0);
    EXPECT_EQ(gs.roundLimit, 0) << "the rounds screen never opened";
    ExpectTitleMenu(1);
  }
}

// Escape leaves aiLevel as it was; the title menu relies on having set it to 0 first.
TEST_F(SetupScreensTest, EscapeLeavesAiLevelAsItWas) {
  std::string error;
  auto script = ParseScript("key down down esc\nwait 5\n", "difficulty", &error);
  ASSERT_TRUE(script) << error;
  HeadlessBackend backend(std::move(*script));
  InstallBackend(&backend);
  gs.aiLevel = 7;
  ChooseDifficulty();
  InstallBackend(&null_);
  EXPECT_EQ(gs.aiLevel, 7);
}

TextScreen RoundsScreen(int rounds, int markerRow) {
  TextScreen s;
  s.Put(11, 15, " Rounds: " + std::to_string(rounds)).Put(13, 15, " Let's go!");
  s.Put(markerRow, 14, kMarker);
  return s;
}

TEST_F(SetupScreensTest, TheRoundsScreenCountsOnAndMovesItsMarkerWithinItsLimits) {
  struct Case {
    const char* keys;
    float rounds;
    int markerRow;
  } cases[] = {
      {"", 3, 11},
      {"enter", 4, 11},
      {"enter enter enter enter enter enter", 9, 11},
      {"enter enter enter enter enter enter enter", 1, 11},
      {"enter enter enter enter enter enter enter enter", 2, 11},
      {"enter enter enter enter enter enter enter enter enter", 3, 11},
      {"down", 3, 13},
      {"down down", 3, 13},
      {"up", 3, 11},
      {"down up", 3, 11},
      {"down up up enter", 4, 11},
      {"a x left right space", 3, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Play(kToRounds + Keys(c.keys));
    ExpectGrid(RoundsScreen(static_cast<int>(c.rounds), c.markerRow));
    EXPECT_EQ(gs.roundLimit, c.rounds);
  }
}

// " Let's go!" and Escape both leave for the match, with the count last shown.
TEST_F(SetupScreensTest, LeavingTheRoundsScreenStartsTheMatch) {
  struct Case {
    const char* keys;
    float rounds;
  } cases[] = {
      {"down enter", 3},
      {"enter enter down enter", 5},
      {"esc", 3},
      {"enter enter esc", 5},
      {"enter enter enter enter enter enter enter esc", 1},
      {"down esc", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Play(kToRounds + Keys(c.keys));
    EXPECT_EQ(gs.roundLimit, c.rounds);
    EXPECT_EQ(gs.ballHolder, 1) << "the match is on";
    EXPECT_EQ(Cells(2, 9, 22), "Player 1 has the ball!");
  }
}

TEST_F(SetupScreensTest, EveryMatchOffersThreeRoundsAgain) {
  Play(kToRounds + Keys("enter enter down enter", 10) + "dump first.json\n" + Keys("esc y", 10) +
       Keys("down", 1) + Keys("enter", 5));
  std::ifstream in("first.json");
  EXPECT_EQ(nlohmann::json::parse(in)["roundLimit"], 5) << "the first match had 5 rounds";
  ExpectGrid(RoundsScreen(3, 11));
  EXPECT_EQ(gs.roundLimit, 3);
}

TextScreen ControlsScreen() {
  TextScreen s;
  s.Put(2, 12, "VELMORA CONTROLS")
      .Put(6, 11, "Player 1 controls:")
      .Put(7, 14, "A - Move up")
      .Put(8, 14, "Z - Move down")
      .Put(9, 12, "X - Stop moving")
      .Put(10, 13, "S - Serve ball")
      .Put(12, 11, "Player 2 controls:")
      .Put(13, 11, "Up arrow - Move up")
      .Put(14, 9, "Down arrow - Move down")
      .Put(15, 12, "End - Stop moving")
      .Put(16, 13, "\\ - Serve ball")
      .Put(20, 6, "Escape exits an active game.")
      .Put(24, 7, "Press ENTER to continue...");
  return s;
}

TEST_F(SetupScreensTest, TheControlsScreenListsTheKeys) {
  Play(kToControls + Keys("", 5));
  ExpectGrid(ControlsScreen());
}

TEST_F(SetupScreensTest, TheControlsScreenSwallowsEveryKeyButEnter) {
  Play(kToControls + Keys("esc a up down end x s \\ left f1 space tab y n", 30));
  ExpectGrid(ControlsScreen());
  EXPECT_EQ(gs.menuChoice, 3) << "the title menu has not come back";
  EXPECT_EQ(keyQueue.Size(), 0u) << "every key was taken";
}

TEST_F(SetupScreensTest, EnterLeavesTheControlsScreenForTheTitleMenu) {
  Play(kToControls + Keys("esc up down enter", 10));
  ExpectTitleMenu(1);
}

// The screen drops no keys when it starts: an Enter typed before it came up ends it at once.
TEST_F(SetupScreensTest, AnEnterAlreadyWaitingEndsTheControlsScreenAtOnce) {
  Play("wait 1\nkey down down enter enter\nwait 10\n");
  ExpectTitleMenu(1);
}

}  // namespace
}  // namespace velmora::testing
