// Whole matches from the title menu to the result screen and back, played by headless
// scripts: two-player matches with each kind of result, and a one-player match on every
// difficulty. The players steer deliberately: the one who is to miss sends his paddle to the
// top and leaves the ball, which otherwise flies level between the paddles' middles.

#include <png.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/common/png_file.h"
#include "same_in_wasm.h"
#include "test_support.h"

namespace velmora::testing {
namespace {

nlohmann::json ReadDump(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path << " was not written: the script went out of step with the game";
  if (!in) return nlohmann::json::object();
  return nlohmann::json::parse(in);
}

std::string DumpRow(const nlohmann::json& dump, int row) {
  if (!dump.contains("text")) return {};
  return dump["text"][row - 1].get<std::string>();
}

using WholeMatchTest = GameInFolderTest;

// Polls enough for any one ball of these matches: a ball crosses the court in 256 passes, and
// a returned one in about twice that. The rest of the wait is spent in the wait for Enter.
constexpr int kBallPolls = 800;

// One ball of a two-player match: the serving key, then the key that sends the paddle of the
// player who is to miss to the top.
struct TwoPlayerBall {
  const char* serve;
  const char* leave;  // "a" for player 1, "up" for player 2
};

struct TwoPlayerCase {
  const char* what;
  const char* roundKeys;  // on the rounds screen
  float roundLimit;
  std::vector<TwoPlayerBall> balls;
  float p1Goals, p2Goals;
  std::string result;  // row 11 of the result screen
};

const TwoPlayerCase kTwoPlayerMatches[] = {
    {"three rounds, player 1 wins 2 to 1",
     "down enter",
     3,
     {{"s", "up"}, {"s", "up"}, {"s", "a"}, {"\\", "a"}},
     2,
     1,
     Line("GAME OVER! Player 1 is the winner!", 3)},
    {"two rounds, tied 1 to 1",
     "enter enter enter enter enter enter enter enter down enter",
     2,
     {{"s", "up"}, {"s", "a"}, {"\\", "up"}},
     1,
     1,
     Line("GAME OVER! Both players tied!", 6)},
    {"one round, player 2 wins 1 to 0",
     "enter enter enter enter enter enter enter down enter",
     1,
     {{"s", "a"}, {"\\", "a"}},
     0,
     1,
     Line("GAME OVER! Player 2 is the winner!", 3)},
};

// The script of a two-player match: "2 Player", the rounds, and each ball with a dump at its
// end.
std::string TwoPlayerScript(const TwoPlayerCase& c) {
  std::string script = "wait 1\nkey down\nwait 1\nkey enter\nwait 2\n";  // "2 Player"
  script += std::string("key ") + c.roundKeys + "\nwait 20\n";
  for (std::size_t i = 0; i < c.balls.size(); ++i) {
    script += std::string("key ") + c.balls[i].serve + "\nwait 1\n";
    script +=
        std::string("key ") + c.balls[i].leave + "\nwait " + std::to_string(kBallPolls) + "\n";
    bool last = i + 1 == c.balls.size();
    script += "dump " + std::string(last ? "result" : "round" + std::to_string(i + 1)) +
              ".json\nkey enter\nwait " + (last ? "10" : "2") + "\n";
  }
  return script;
}

TEST_F(WholeMatchTest, TwoPlayerMatchesEndWithTheirResultAndTheTitleMenu) {
  for (const TwoPlayerCase& c : kTwoPlayerMatches) {
    SCOPED_TRACE(c.what);
    auto run = RunScript(TwoPlayerScript(c));
    EXPECT_EQ(run.status, 0);

    float p1 = 0, p2 = 0;
    for (std::size_t i = 0; i + 1 < c.balls.size(); ++i) {
      SCOPED_TRACE("round " + std::to_string(i + 1));
      nlohmann::json round = ReadDump("round" + std::to_string(i + 1) + ".json");
      bool p1Missed = std::string(c.balls[i].leave) == "a";
      (p1Missed ? p2 : p1) += 1;
      EXPECT_EQ(DumpRow(round, 11),
                Line(p1Missed ? "PLAYER 1 MISSED THE BALL!" : "PLAYER 2 MISSED THE BALL!", 8));
      EXPECT_EQ(round["p1Goals"], p1);
      EXPECT_EQ(round["p2Goals"], p2);
      EXPECT_EQ(round["roundNo"], static_cast<float>(i + 1));
      EXPECT_EQ(round["ballHolder"], p1Missed ? 2 : 1) << "the scorer serves next";
    }
    nlohmann::json result = ReadDump("result.json");
    EXPECT_EQ(DumpRow(result, 11), c.result);
    EXPECT_EQ(DumpRow(result, 13), Line("Press Enter to continue...", 7));
    EXPECT_EQ(result["roundLimit"], c.roundLimit);

    EXPECT_EQ(gs.p1Goals, c.p1Goals);
    EXPECT_EQ(gs.p2Goals, c.p2Goals);
    EXPECT_EQ(gs.roundNo, c.roundLimit + 1) << "the last ball decides nothing";
    ExpectTitleMenu(1);
  }
}

// A clock reading whose serve height, 48, has the computer throw at row 72, clear of player 1's
// paddle at the top (rows 1 to 49). The headless clock stands still, so every reseed gives
// this height.
constexpr const char* kClockText = "43200.25";
constexpr float kServeY = 48;

struct Difficulty {
  const char* text;
  const char* keys;  // from "   Average  "
  float aiLevel;
};

constexpr Difficulty kDifficulties[] = {
    {" Too simple!", "up up up", 12},
    {"    Easy    ", "up up", 11},
    {" Pretty easy", "up", 6},
    {"   Average  ", "", 4},
    {"    Hard    ", "down", 3},
    {"   Harder   ", "down down", 2},
    {" Good luck!!", "down down down", 1},
};

// Player 1 serves the first ball, then leaves every ball: the computer returns the first and
// serves the other three, so it wins 3 to 0 on every difficulty.
std::string OnePlayerScript(const Difficulty& d) {
  std::string script = std::string("clock ") + kClockText + "\nwait 1\nkey enter\nwait 1\n";
  script += std::string("key ") + d.keys + (*d.keys ? " " : "") + "enter\nwait 10\n";
  script += "key down enter\nwait 20\n";  // three rounds
  script += "key s\nwait 1\nkey a\nwait " + std::to_string(kBallPolls) + "\n";
  for (int round = 1; round <= 3; ++round) {
    script += "dump round" + std::to_string(round) + ".json\nkey enter\nwait 1\n";
    if (round == 1) script += "dump serve.json\n";
    script += "key a\nwait " + std::to_string(kBallPolls) + "\n";
  }
  script += "dump result.json\nkey enter\nwait 10\n";
  return script;
}

TEST_F(WholeMatchTest, OnePlayerMatchesOnEveryDifficultyEndWithTheComputerWinning) {
  for (const Difficulty& d : kDifficulties) {
    SCOPED_TRACE(d.text);
    auto run = RunScript(OnePlayerScript(d));
    EXPECT_EQ(run.status, 0);

    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      nlohmann::json dump = ReadDump("round" + std::to_string(round) + ".json");
      EXPECT_EQ(DumpRow(dump, 11), Line("PLAYER 1 MISSED THE BALL!", 8));
      EXPECT_EQ(DumpRow(dump, 13), Line("Next round: Player 2 starts.", 6));
      EXPECT_EQ(DumpRow(dump, 14), Line("Press ENTER when ready.", 8));
      EXPECT_EQ(dump["p2Goals"], round);
      EXPECT_EQ(dump["p1Goals"], 0);
    }
    nlohmann::json serve = ReadDump("serve.json");
    EXPECT_EQ(serve["compServeY"], kServeY) << "drawn from the clock after player 1's miss";
    EXPECT_EQ(serve["ballHolder"], 2);
    EXPECT_EQ(serve["aiLevel"], d.aiLevel);

    nlohmann::json result = ReadDump("result.json");
    EXPECT_EQ(DumpRow(result, 11), Line("GAME OVER! Player 2 is the winner!", 3));
    EXPECT_EQ(DumpRow(result, 13), Line("Press Enter to continue...", 7));

    EXPECT_EQ(gs.aiLevel, d.aiLevel);
    EXPECT_EQ(gs.p1Goals, 0);
    EXPECT_EQ(gs.p2Goals, 3);
    EXPECT_EQ(gs.roundNo, 4);
    ExpectTitleMenu(1);
  }
}

// Only a build given the web build (VELMORA_WEB_BUILD) has a WebAssembly game to compare with.
#ifdef VELMORA_WASM_GAME
// The same matches in the WebAssembly build, under node, end with the same dumps byte for
// byte; the last one also leaves the farewell on the text screen and a shot of the match.
TEST_F(WholeMatchTest, TheWebAssemblyGamePlaysEveryMatchToTheSameDumps) {
  ASSERT_TRUE(HaveWasmGame());
  for (const TwoPlayerCase& c : kTwoPlayerMatches) ExpectSameInWasm(TwoPlayerScript(c), c.what);
  for (const Difficulty& d : kDifficulties) ExpectSameInWasm(OnePlayerScript(d), d.text);
  // Exit from the title after a shot in a match: the farewell on the text screen, the shot.
  testing::Run farewell = ExpectSameInWasm(
      "wait 1\nkey down\nwait 1\nkey enter\nwait 2\nkey down enter\nwait 10\nshot match.png\n"
      "key s\nwait 90\nshot flight.png\ndump flight.json\nkey esc y\nwait 5\n"
      "key down down down enter\nwait 5\n",
      "a shot in flight, then Exit");
  EXPECT_NE(farewell.textScreen.find("Thanks for playing!"), std::string::npos)
      << farewell.textScreen;
}
#endif

// The PNG of `path` as 8-bit RGB rows, or empty when it cannot be read.
std::vector<std::uint8_t> ReadPng(const std::string& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return rgb;
}

TEST_F(WholeMatchTest, AShotOfTheMatchShowsThePaddlesAndTheScoreLine) {
  RunScript(
      "wait 1\nkey down\nwait 1\nkey enter\nwait 2\nkey down enter\nwait 10\nshot match.png\n"
      "wait 3\n");
  int width = 0, height = 0;
  std::vector<std::uint8_t> png = ReadPng("match.png", &width, &height);
  ASSERT_FALSE(png.empty()) << "match.png could not be read";
  ASSERT_EQ(width, kScreenWidth);
  ASSERT_EQ(height, kScreenHeight);
  // Player 1 holds the ball and nothing moves, so the screen is still the one in the shot.
  EXPECT_EQ(png, ScreenRgb());
  auto rgb = [&](int x, int y) {
    const std::uint8_t* p = &png[3 * (y * width + x)];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(rgb(100, 190), (std::vector<int>{255, 255, 255})) << "the separator is white";

  // Where the art gives the paddles a coloured pixel, the shot shows it at the paddle.
  bool checked = false;
  for (int y = 1; y <= 48 && !checked; ++y) {
    for (int x = 1; x <= 32 && !checked; ++x) {
      int p1 = static_cast<int>(gs.paddlePix[4][x][y]),
          p2 = static_cast<int>(gs.paddlePix[1][x][y]);
      if (p1 == 0 || p2 == 0 || display.palette[p1] == Rgb6{} || display.palette[p2] == Rgb6{}) {
        continue;
      }
      checked = true;
      EXPECT_NE(rgb(x, 68 + y), (std::vector<int>{0, 0, 0})) << "player 1's paddle";
      EXPECT_NE(rgb(320 - x, 68 + y), (std::vector<int>{0, 0, 0})) << "player 2's paddle";
      EXPECT_EQ(PixelAt(x, 68 + y), p1);
      EXPECT_EQ(PixelAt(320 - x, 68 + y), p2);
    }
  }
  if (!checked)
    std::cout << "[ note     ] no paddle art in gfx: the paddle pixels were not checked\n";
}

}  // namespace
}  // namespace velmora::testing
