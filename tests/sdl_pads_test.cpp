// Game controllers in the window backend, on SDL's dummy driver with virtual pads: which pad is
// whose, what each control types on each screen, paddles held and let go, serves, the exit
// question, pads coming and going in a match, resting sticks, and a game played on pads that
// replays headless.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_state.h"
#include "core/keyboard.h"
#include "core/machine.h"
#include "core/recorder.h"
#include "core/screen.h"
#include "match/match.h"
#include "platform/headless/demo_recorder.h"
#include "platform/sdl/pads.h"
#include "platform/sdl/sdl_backend.h"
#include "sdl_pad_rig.h"
#include "test_support.h"

namespace velmora {
namespace {

using testing::KeyLog;
using testing::PadRig;
using testing::TracingHeadless;
using testing::VirtualPad;
using Keys = std::vector<std::pair<int, std::string>>;

// Whether row `row` of the grid, read back from the pixels, shows `text` anywhere.
bool RowShows(int row, std::string_view text) {
  return testing::Cells(row, 1, kGridColumns).find(text) != std::string::npos;
}

constexpr auto kA = SDL_CONTROLLER_BUTTON_A;
constexpr auto kB = SDL_CONTROLLER_BUTTON_B;
constexpr auto kStart = SDL_CONTROLLER_BUTTON_START;
constexpr auto kBack = SDL_CONTROLLER_BUTTON_BACK;
constexpr auto kUp = SDL_CONTROLLER_BUTTON_DPAD_UP;
constexpr auto kDown = SDL_CONTROLLER_BUTTON_DPAD_DOWN;

// Under the dummy driver the window never has input focus, and without focus SDL drops pad
// presses unless told to take them; these tests tell it so (the game never does).
class SdlPadTest : public testing::GameInFolderTest {
 protected:
  void SetUp() override {
    GameInFolderTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Pads can be attached before the window opens: they are there at start-up.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // The match as fast as the game allows; VELMORA_PAD_TEST_SPEED slows it down to watch the
    // tests on a real display (SDL_VIDEODRIVER=x11).
    const char* speed = std::getenv("VELMORA_PAD_TEST_SPEED");
    options_.speed = speed ? std::atoi(speed) : 1000;
  }
  void TearDown() override {
    SetInputListener(nullptr);
    InstallBackend(nullptr);
    rig_.reset();
    pads_.clear();
    window_.reset();
    SDL_Quit();
    GameInFolderTest::TearDown();
  }

  VirtualPad& Plug(bool mapped = true) {
    pads_.push_back(std::make_unique<VirtualPad>(mapped));
    return *pads_.back();
  }
  void OpenWindow() {
    window_.emplace(options_);
    std::string error;
    ASSERT_TRUE(window_->Open(&error)) << error;
    rig_.emplace(*window_);
    InstallBackend(&*rig_);
    SetGraphicsMode();
  }
  const Pads& GamePads() const { return window_->GamePads(); }

  // Runs a match from its rounds screen, which Escape leaves at once, until the plan is done or
  // the match ends; returns whether the match ended by itself.
  bool PlayMatchOnPads(float playerCount) {
    gs.playerCount = playerCount;
    gs.aiLevel = 4;
    ResetPositions();
    keyQueue.Push(key::kEscape);
    try {
      PlayMatch();
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 0);
      return false;
    }
    return true;
  }

  WindowOptions options_;
  std::vector<std::unique_ptr<VirtualPad>> pads_;
  std::optional<SdlBackend> window_;
  std::optional<PadRig> rig_;
};

// The state a pass leaves that the pads change.
struct PassState {
  float p1Y, p1Move, p2Y, p2Move, ballHolder, ballDX;
  bool operator==(const PassState&) const = default;
};

// Records the state left by every pass: after[k] is the state after pass k, after[0] the state
// the match set up.
void TraceInto(PadRig& rig, std::vector<PassState>& after) {
  rig.onPass = [&after] {
    after.push_back({gs.p1Y, gs.p1Move, gs.p2Y, gs.p2Move, gs.ballHolder, gs.ballDX});
  };
}

TEST_F(SdlPadTest, PadsTakePlayerPlacesInTheOrderTheyComeAndAGoneOnesPlaceIsRefilled) {
  VirtualPad& first = Plug();  // there before the window opens
  OpenWindow();
  PollKey();
  EXPECT_EQ(GamePads().OpenCount(), 1);
  EXPECT_EQ(GamePads().PlaceOf(first.Id()), 1);

  VirtualPad& second = Plug();
  VirtualPad& third = Plug();
  PollKey();
  EXPECT_EQ(GamePads().OpenCount(), 3);
  EXPECT_EQ(GamePads().PlaceOf(second.Id()), 2);
  EXPECT_EQ(GamePads().PlaceOf(third.Id()), 0) << "a third pad is a spare";

  first.Unplug();  // the spare takes player 1's place
  PollKey();
  EXPECT_EQ(GamePads().OpenCount(), 2);
  EXPECT_EQ(GamePads().PlaceOf(third.Id()), 1);
  EXPECT_EQ(GamePads().PlaceOf(second.Id()), 2);

  third.Unplug();  // no spare: the place waits for the next pad
  PollKey();
  EXPECT_EQ(GamePads().PlaceOf(second.Id()), 2);
  VirtualPad& fourth = Plug();
  PollKey();
  EXPECT_EQ(GamePads().PlaceOf(fourth.Id()), 1);
  EXPECT_EQ(GamePads().PlaceOf(second.Id()), 2);
  EXPECT_TRUE(GamePads().Notes().empty());
}

TEST_F(SdlPadTest, AJoystickSdlCannotMapGetsANoteOnStatsAndIsNotUsed) {
  options_.stats = true;
  Plug(/*mapped=*/false);
  ::testing::internal::CaptureStderr();
  OpenWindow();
  PollKey();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(GamePads().OpenCount(), 0);
  ASSERT_EQ(GamePads().Notes().size(), 1u);
  EXPECT_NE(said.find("velmora: the game controller \"Test pad\" is not used"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("error"), std::string::npos) << said;
}

TEST_F(SdlPadTest, OnMenusAnyPadTypesTheMenuKeys) {
  Plug();
  VirtualPad& pad = Plug();  // player 2's pad works the menus as well
  OpenWindow();
  PollKey();
  struct Case {
    const char* what;
    SDL_GameControllerButton button;
    std::string pressed;
  };
  const Case cases[] = {
      {"D-pad up", kUp, key::kUp},
      {"D-pad down", kDown, key::kDown},
      {"A", kA, key::kEnter},
      {"Start", kStart, key::kEnter},
      {"B", kB, key::kEscape},
      {"Back", kBack, key::kEscape},
      {"X", SDL_CONTROLLER_BUTTON_X, ""},
      {"D-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, ""},
  };
  for (const Case& c : cases) {
    pad.Press(c.button);
    EXPECT_EQ(PollKey(), c.pressed) << c.what;
    pad.Release(c.button);
    EXPECT_EQ(PollKey(), "") << c.what << " let go";
  }
}

TEST_F(SdlPadTest, OnMenusTheStickCountsPastHalfWayAndStopsCountingBelowAThird) {
  VirtualPad& pad = Plug();
  OpenWindow();
  PollKey();
  const std::pair<int, std::string> moves[] = {
      {3000, ""},          {-9000, ""},        {-16000, ""},  // resting and drifting: nothing
      {-16384, key::kUp},  {-11000, ""},       {-20000, ""},  // still up above a third
      {-10900, ""},        {-16500, key::kUp},                // let go below a third, then up again
      {32767, key::kDown}, {12000, ""},        {0, ""},      {-32768, key::kUp},
  };
  for (const auto& [value, typed] : moves) {
    pad.StickY(value);
    EXPECT_EQ(PollKey(), typed) << "stick at " << value;
  }
  EXPECT_EQ(PollKey(), "");
}

TEST_F(SdlPadTest, OnMenusLettingGoOfOneDirectionWhileAnotherIsHeldMovesNothing) {
  VirtualPad& pad = Plug();
  OpenWindow();
  PollKey();
  pad.StickY(32767);
  EXPECT_EQ(PollKey(), key::kDown);
  pad.Press(kUp);  // the D-pad pressed last wins while both are held
  EXPECT_EQ(PollKey(), key::kUp);
  pad.Release(kUp);  // the stick is still down, but a release types nothing
  EXPECT_EQ(PollKey(), "");
  pad.StickY(0);
  EXPECT_EQ(PollKey(), "");
  pad.Press(kDown);
  EXPECT_EQ(PollKey(), key::kDown);
  pad.StickY(-32767);
  EXPECT_EQ(PollKey(), key::kUp);
  pad.StickY(0);  // back to the D-pad still held down: nothing
  EXPECT_EQ(PollKey(), "");
  EXPECT_EQ(PollKey(), "");
}

TEST_F(SdlPadTest, AWindowWithoutFocusTakesNoPadPresses) {
  VirtualPad& pad = Plug();
  // SDL's own default, set before the window opens: the game must leave it so.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
  OpenWindow();
  PollKey();
  pad.Press(kA);
  pad.StickY(-30000);
  EXPECT_EQ(PollKey(), "");
  EXPECT_EQ(PollKey(), "");
  pad.Release(kA);
  pad.StickY(0);
  PollKey();
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  pad.Press(kA);
  EXPECT_EQ(PollKey(), key::kEnter);
}

TEST_F(SdlPadTest, WhileADemoPlaysInTheWindowPadsTypeNothing) {
  VirtualPad& pad = Plug();
  OpenWindow();
  PollKey();
  window_->SetTypingEnabled(false);
  pad.Press(kA);
  EXPECT_EQ(PollKey(), "");
  pad.Release(kA);
  PollKey();
  window_->SetTypingEnabled(true);
  pad.Press(kA);
  EXPECT_EQ(PollKey(), key::kEnter);
}

TEST_F(SdlPadTest, EachPaddleMovesWhileItsDirectionIsHeldAndStopsWhenLetGo) {
  VirtualPad& one = Plug();
  VirtualPad& two = Plug();
  OpenWindow();
  PadRig& rig = *rig_;
  auto press = [&](int pass, VirtualPad& pad, SDL_GameControllerButton b, const char* what) {
    rig.Then(what, rig.AtPass(pass), [&pad, b] { pad.Press(b); });
  };
  auto release = [&](int pass, VirtualPad& pad, SDL_GameControllerButton b, const char* what) {
    rig.Then(what, rig.AtPass(pass), [&pad, b] { pad.Release(b); });
  };
  press(5, one, kUp, "player 1 holds up");
  release(15, one, kUp, "player 1 lets go");
  rig.Then("player 2 pushes the stick down", rig.AtPass(20), [&] { two.StickY(30000); });
  rig.Then("player 2 lets the stick go", rig.AtPass(30), [&] { two.StickY(0); });
  press(35, one, kDown, "player 1 holds down");
  press(40, one, kUp, "player 1 holds up as well: the later press wins");
  release(45, one, kUp, "player 1 lets up go: down again");
  release(50, one, kDown, "player 1 lets down go");
  press(55, two, kUp, "player 2 holds up");
  rig.Tap("player 2 stops with B", rig.AtPass(60), two, kB);
  release(65, two, kUp, "player 2 lets up go, stopped already");
  rig.Then("both press at once", rig.AtPass(70), [&] {
    one.Press(kUp);
    two.Press(kDown);
  });
  rig.Then("end", rig.AtPass(75), [] {});
  KeyLog log(rig);
  SetInputListener(&log);
  std::vector<PassState> after;
  TraceInto(rig, after);

  EXPECT_FALSE(PlayMatchOnPads(2));

  // Every pad action came as the keyboard's key, in the pass it was made in; two keys wanting
  // the same pass take one pass each.
  const Keys expected = {{0, key::kEscape},  // the rounds screen
                         {5, "a"},          {15, "x"},       {20, key::kDown}, {30, key::kEnd},
                         {35, "z"},         {40, "a"},       {45, "z"},        {50, "x"},
                         {55, key::kUp},    {60, key::kEnd}, {70, "a"},        {71, key::kDown}};
  EXPECT_EQ(log.keys, expected);

  // The motion commands pass by pass, and the paddles moving one pixel a pass while they last.
  auto p1Move = [](int k) {
    return k >= 5 && k < 15    ? 1
           : k >= 35 && k < 40 ? 2
           : k >= 40 && k < 45 ? 1
           : k >= 45 && k < 50 ? 2
           : k >= 70           ? 1
                               : 0;
  };
  auto p2Move = [](int k) {
    return k >= 20 && k < 30 ? 2 : k >= 55 && k < 60 ? 1 : k >= 71 ? 2 : 0;
  };
  ASSERT_GE(after.size(), 75u);
  float p1Y = 68, p2Y = 68;
  for (int k = 1; k < 75; ++k) {
    p1Y += p1Move(k) == 1 ? -1 : p1Move(k) == 2 ? 1 : 0;
    p2Y += p2Move(k) == 1 ? -1 : p2Move(k) == 2 ? 1 : 0;
    EXPECT_EQ(after[k], (PassState{p1Y, static_cast<float>(p1Move(k)), p2Y,
                                   static_cast<float>(p2Move(k)), 1, after[0].ballDX}))
        << "after pass " << k;
  }
}

TEST_F(SdlPadTest, BothPlayersServeWithAAndTheRoundEndTakesAForEnter) {
  VirtualPad& one = Plug();
  VirtualPad& two = Plug();
  OpenWindow();
  PadRig& rig = *rig_;
  rig.Tap("player 2 serves out of turn", rig.AtPass(3), two, kA);
  rig.Tap("player 1 serves", rig.AtPass(5), one, kA);
  rig.Then("player 1 goes away from the ball", rig.AtPass(8), [&] { one.Press(kDown); });
  rig.Then(
      "player 1 stops low", [&] { return gs.p1Y >= 130; }, [&] { one.Release(kDown); });
  rig.Tap(
      "B on the round-end screen", [] { return RowShows(11, "PLAYER 1 MISSED THE BALL!"); }, one,
      kB);
  rig.Tap(
      "A on the round-end screen", [] { return true; }, two, kA);
  rig.Tap(
      "player 1 serves out of turn", [&] { return rig.InPass() && gs.ballHolder == 2; }, one, kA);
  rig.Tap(
      "player 2 serves", [&] { return rig.InPass(); }, two, kA);
  rig.Then(
      "end", [&] { return rig.InPass(); }, [] {});
  KeyLog log(rig);
  SetInputListener(&log);
  std::vector<PassState> after;
  TraceInto(rig, after);

  EXPECT_FALSE(PlayMatchOnPads(2));

  std::vector<std::string> keys;
  for (const auto& [pass, typed] : log.keys) keys.push_back(typed);
  const std::vector<std::string> expected = {key::kEscape, "\\",        "s", "z", "x",
                                             key::kEscape, key::kEnter, "s", "\\"};
  EXPECT_EQ(keys, expected);
  ASSERT_GE(after.size(), 6u);
  EXPECT_EQ(after[3].ballHolder, 1) << "backslash does nothing while player 1 holds the ball";
  EXPECT_EQ(after[5].ballHolder, 0);
  EXPECT_EQ(after[5].ballDX, 1);
  const PassState& last = after.back();
  EXPECT_EQ(last.ballHolder, 0) << "player 2 served";
  EXPECT_EQ(last.ballDX, -1);
  EXPECT_EQ(gs.p2Goals, 1);
}

TEST_F(SdlPadTest, StartOrBackAsksTheExitQuestionAndABAnswerIt) {
  VirtualPad& one = Plug();
  VirtualPad& two = Plug();
  OpenWindow();
  PadRig& rig = *rig_;
  auto asked = [] { return RowShows(12, "Exit to main menu? (Y/N)"); };
  rig.Tap("player 2 presses Start", rig.AtPass(5), two, kStart);
  rig.Then("player 1 holds up while the question waits", asked, [&] { one.Press(kUp); });
  rig.Tap(
      "Start again is swallowed", [] { return true; }, one, kStart);
  rig.Tap(
      "player 2 answers no", [] { return true; }, two, kB);
  rig.Then("player 1 lets go", rig.AtPass(10), [&] { one.Release(kUp); });
  rig.Tap("player 1 presses Back", rig.AtPass(15), one, kBack);
  rig.Tap("player 1 answers yes", asked, one, kA);
  KeyLog log(rig);
  SetInputListener(&log);
  std::vector<PassState> after;
  TraceInto(rig, after);

  EXPECT_TRUE(PlayMatchOnPads(2)) << "the match ends on yes";
  // The question swallowed Start and the held direction; after no, the pass went on and the
  // held direction moved the paddle from the next pass until it was let go.
  // (Keys polled outside a pass, as the question's, are listed at pass 0.)
  const Keys expected = {{0, key::kEscape}, {5, key::kEscape},  {0, "n"}, {6, "a"},
                         {10, "x"},         {15, key::kEscape}, {0, "y"}};
  EXPECT_EQ(log.keys, expected);
  ASSERT_EQ(after.size(), 15u) << "no pass after yes";
  EXPECT_EQ(after[5].p1Move, 0);
  EXPECT_EQ(after[6].p1Move, 1);
  EXPECT_EQ(after[10].p1Move, 0);
  EXPECT_EQ(after[10].p1Y, 64);
  EXPECT_FALSE(asked());
}

TEST_F(SdlPadTest, PadsPluggedAndPulledInAMatchHandOverTheirPlayers) {
  VirtualPad& one = Plug();
  VirtualPad& two = Plug();
  OpenWindow();
  PadRig& rig = *rig_;
  VirtualPad* newcomer = nullptr;
  VirtualPad* spare = nullptr;
  rig.Then("player 1 holds up", rig.AtPass(5), [&] { one.Press(kUp); });
  rig.Then("player 1's pad is pulled out", rig.AtPass(10), [&] { one.Unplug(); });
  rig.Then("a new pad comes", rig.AtPass(15), [&] { newcomer = &Plug(); });
  rig.Then("it plays player 1", rig.AtPass(20), [&] { newcomer->Press(kDown); });
  rig.Then("a third pad comes, a spare", rig.AtPass(25), [&] { spare = &Plug(); });
  rig.Then("the spare moves nothing", rig.AtPass(26), [&] {
    spare->Press(kUp);
    spare->Press(kA);
  });
  rig.Then("the spare lets go", rig.AtPass(30), [&] {
    spare->Release(kUp);
    spare->Release(kA);
  });
  rig.Then("player 2 holds up", rig.AtPass(35), [&] { two.Press(kUp); });
  rig.Then("player 2's pad is pulled out", rig.AtPass(40), [&] { two.Unplug(); });
  rig.Then("the spare now plays player 2", rig.AtPass(45), [&] { spare->Press(kDown); });
  rig.Then("end", rig.AtPass(50), [] {});
  KeyLog log(rig);
  SetInputListener(&log);
  std::vector<PassState> after;
  TraceInto(rig, after);

  EXPECT_FALSE(PlayMatchOnPads(2));

  const Keys expected = {{0, key::kEscape}, {5, "a"},        {10, "x"},       {20, "z"},
                         {35, key::kUp},    {40, key::kEnd}, {45, key::kDown}};
  EXPECT_EQ(log.keys, expected);
  ASSERT_GE(after.size(), 50u);
  EXPECT_EQ(after[9].p1Move, 1);
  EXPECT_EQ(after[10].p1Move, 0) << "a pad pulled out lets go of its paddle";
  EXPECT_EQ(after[20].p1Move, 2);
  EXPECT_EQ(after[30].ballHolder, 1) << "the spare's A served nothing";
  EXPECT_EQ(after[40].p2Move, 0);
  EXPECT_EQ(after[45].p2Move, 2);
  EXPECT_EQ(GamePads().PlaceOf(newcomer->Id()), 1);
  EXPECT_EQ(GamePads().PlaceOf(spare->Id()), 2);
}

TEST_F(SdlPadTest, InAOnePlayerGameEveryPadPlaysPlayerOne) {
  Plug();
  VirtualPad& two = Plug();
  OpenWindow();
  PadRig& rig = *rig_;
  rig.Then("the second pad holds up", rig.AtPass(5), [&] { two.Press(kUp); });
  rig.Then("and lets go", rig.AtPass(10), [&] { two.Release(kUp); });
  rig.Tap("the second pad serves", rig.AtPass(12), two, kA);
  rig.Then("end", rig.AtPass(15), [] {});
  KeyLog log(rig);
  SetInputListener(&log);
  std::vector<PassState> after;
  TraceInto(rig, after);

  EXPECT_FALSE(PlayMatchOnPads(1));

  const Keys expected = {{0, key::kEscape}, {5, "a"}, {10, "x"}, {12, "s"}};
  EXPECT_EQ(log.keys, expected);
  ASSERT_GE(after.size(), 13u);
  EXPECT_EQ(after[10].p1Y, 63);
  EXPECT_EQ(after[12].ballHolder, 0);
  EXPECT_EQ(after[12].ballDX, 1);
}

TEST_F(SdlPadTest, AStickRestingNearTheCentreMovesNoPaddle) {
  VirtualPad& one = Plug();
  VirtualPad& two = Plug();
  OpenWindow();
  PadRig& rig = *rig_;
  const int drift[] = {2500, -4000, 9000, -12000, 16000, -16000, 700};
  for (int i = 0; i < 7; ++i) {
    rig.Then("the sticks drift", rig.AtPass(3 + 5 * i), [&, i] {
      one.StickY(drift[i]);
      two.StickY(-drift[i]);
    });
  }
  rig.Then("end", rig.AtPass(40), [] {});
  KeyLog log(rig);
  SetInputListener(&log);
  std::vector<PassState> after;
  TraceInto(rig, after);

  EXPECT_FALSE(PlayMatchOnPads(2));

  EXPECT_EQ(log.keys, (Keys{{0, key::kEscape}}));
  for (const PassState& state : after) {
    EXPECT_EQ(state.p1Y, 68);
    EXPECT_EQ(state.p2Y, 68);
  }
}

TEST_F(SdlPadTest, AWholeGamePlayedOnPadsIsRecordedAndReplaysHeadlessToTheSameStates) {
  VirtualPad& one = Plug();
  VirtualPad& two = Plug();
  OpenWindow();
  PadRig& rig = *rig_;
  auto marker = [](int row, int column) {
    return [=] { return testing::Cells(row, column, 1) == testing::kMarker; };
  };
  auto shows = [](int row, std::string text) { return [=] { return RowShows(row, text); }; };
  auto inPass = [&] { return rig.InPass(); };
  auto always = [] { return true; };

  // Title menu: 2 Player.
  rig.Tap("title: down", marker(2, 13), one, kDown);
  rig.Tap("title: 2 Player", marker(4, 13), two, kA);
  // Rounds screen: A counts 3 up to 9 and round to 1; the stick goes down to "Let's go!".
  for (int shown = 3; shown <= 9; ++shown) {
    rig.Tap("rounds: count on from " + std::to_string(shown),
            shows(11, " Rounds: " + std::to_string(shown)), one, kA);
  }
  rig.Then("rounds: stick down", shows(11, " Rounds: 1"), [&] { two.StickY(30000); });
  rig.Then("rounds: stick back", marker(13, 14), [&] { two.StickY(0); });
  rig.Tap("rounds: Let's go!", always, two, kStart);
  // Two balls, both missed by player 2, who goes up out of the way before player 1 serves; in
  // the second, player 1 moves up on the stick meanwhile.
  for (int ball = 1; ball <= 2; ++ball) {
    rig.Then("player 2 goes up", inPass, [&] { two.Press(kUp); });
    rig.Then(
        "player 2 stops high", [] { return gs.p2Y <= 10; }, [&] { two.Release(kUp); });
    rig.Tap("player 1 serves", inPass, one, kA);
    if (ball == 2) {
      rig.Then("player 1 pushes the stick up", inPass, [&] { one.StickY(-25000); });
      rig.Then(
          "player 1 lets the stick go", [] { return gs.p1Y <= 40; }, [&] { one.StickY(0); });
    }
    if (ball == 1) {
      rig.Tap("round end: Enter", shows(11, "PLAYER 2 MISSED THE BALL!"), one, kA);
    }
  }
  rig.Tap("result: B changes nothing", shows(11, "GAME OVER! Player 1 is the winner!"), two, kB);
  rig.Tap("result: Enter", always, two, kA);
  // Controls screen and back.
  rig.Then("title: stick down", marker(2, 13), [&] { one.StickY(32767); });
  rig.Then("title: stick back", marker(4, 13), [&] { one.StickY(0); });
  rig.Tap("title: down to Controls", always, one, kDown);
  rig.Tap("title: Controls", marker(6, 13), one, kA);
  rig.Tap("controls: B changes nothing", shows(2, "VELMORA CONTROLS"), two, kB);
  rig.Tap("controls: Enter", always, one, kStart);
  // One player, and the difficulty screen left with B.
  rig.Tap("title: 1 Player", marker(2, 13), two, kA);
  rig.Tap("difficulty: up", marker(11, 13), one, kUp);
  rig.Tap("difficulty: leave", marker(10, 13), one, kB);
  // Exit.
  rig.Tap("title: down", marker(2, 13), two, kDown);
  rig.Tap("title: down", marker(4, 13), two, kDown);
  rig.Tap("title: down", marker(6, 13), two, kDown);
  rig.Tap("title: Back changes nothing", marker(8, 13), two, kBack);
  rig.Tap("title: Exit", always, one, kStart);

  // Both runs start from the machine at program start.
  ResetMachine();
  DemoRecorder recorder;
  SetInputListener(&recorder);
  std::vector<std::vector<float>> live;
  rig.onPass = [&live] { live.push_back(TracingHeadless::StateNow()); };
  EXPECT_EQ(RunGame(), 0);  // the farewell prints on standard output
  SetInputListener(nullptr);
  const std::string liveDump = DumpText();
  EXPECT_EQ(gs.p1Goals, 1);
  EXPECT_EQ(gs.roundNo, 2);
  EXPECT_EQ(gs.menuChoice, 4);
  const std::string demo = recorder.ScriptText();
  // Keys of polls one after another share a key line: the names typed, line by line.
  std::set<std::string> typed;
  std::istringstream lines(demo);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    if (words >> word && word == "key") {
      while (words >> word) typed.insert(word);
    }
  }
  for (const char* name : {"s", "up", "a", "enter", "esc"}) {
    EXPECT_TRUE(typed.count(name)) << name << " in\n" << demo;
  }

  std::string error;
  std::optional<Script> script = ParseScript(demo, "demo", &error);
  ASSERT_TRUE(script) << error;
  std::vector<std::vector<float>> replayed;
  TracingHeadless headless(std::move(*script), replayed);
  std::string farewell;
  headless.capture = &farewell;
  ResetMachine();
  InstallBackend(&headless);
  EXPECT_EQ(RunGame(), 0);
  InstallBackend(nullptr);
  EXPECT_GT(live.size(), 500u);
  EXPECT_TRUE(live == replayed) << live.size() << " passes live, " << replayed.size()
                                << " replayed";
  EXPECT_EQ(DumpText(), liveDump);
}

TEST_F(SdlPadTest, ButtonsOfThePlayersOwnPlayAGameThatIsRecordedAndReplaysToTheSameDump) {
  // As the settings file's [pads] would give them: player 1 moves up on the right shoulder
  // button and serves with X, the menus take Enter from Y.
  options_.pads = {{"player1.up", "rightshoulder"}, {"player1.serve", "X"}, {"menu.enter", "y"}};
  VirtualPad& one = Plug();
  Plug();
  OpenWindow();
  PadRig& rig = *rig_;
  constexpr auto kR1 = SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
  constexpr auto kX = SDL_CONTROLLER_BUTTON_X;
  constexpr auto kY = SDL_CONTROLLER_BUTTON_Y;
  auto marker = [](int row, int column) {
    return [=] { return testing::Cells(row, column, 1) == testing::kMarker; };
  };
  auto always = [] { return true; };
  float yBefore = 0, yHeld = 0, yStill = 0;
  rig.Tap("title: A is Enter no more", marker(2, 13), one, kA);
  rig.Tap("title: down", always, one, kDown);
  rig.Tap("title: 2 Player with Y", marker(4, 13), one, kY);
  rig.Tap("rounds: down to Let's go!", always, one, kDown);
  rig.Tap("rounds: Let's go! with Y", marker(13, 14), one, kY);
  rig.Then("player 1 holds the D-pad up: no more player 1's up", rig.AtPass(5), [&] {
    yBefore = gs.p1Y;
    one.Press(kUp);
  });
  rig.Then("and lets it go", rig.AtPass(20), [&] {
    yStill = gs.p1Y;
    one.Release(kUp);
  });
  rig.Then("player 1 holds the right shoulder button", rig.AtPass(25), [&] { one.Press(kR1); });
  rig.Then("and lets it go", rig.AtPass(45), [&] {
    one.Release(kR1);
    yHeld = gs.p1Y;
  });
  rig.Tap("A serves no more", rig.AtPass(50), one, kA);
  rig.Tap("X serves", rig.AtPass(55), one, kX);
  rig.Tap("Back asks to leave", rig.AtPass(60), one, kBack);
  rig.Tap(
      "X is yes", [] { return RowShows(12, "Exit to main menu? (Y/N)"); }, one, kX);
  for (int row = 2; row <= 6; row += 2) rig.Tap("title: down", marker(row, 13), one, kDown);
  rig.Tap("title: Exit with Y", marker(8, 13), one, kY);

  ResetMachine();
  DemoRecorder recorder;
  SetInputListener(&recorder);
  std::vector<PassState> after;
  TraceInto(rig, after);
  EXPECT_EQ(RunGame(), 0);  // the farewell prints on standard output
  SetInputListener(nullptr);
  EXPECT_EQ(gs.menuChoice, 4) << "left through Exit";
  EXPECT_EQ(yStill, yBefore) << "the D-pad is no longer player 1's up";
  EXPECT_LT(yHeld, yStill - 10) << "the right shoulder button moved player 1 up";
  ASSERT_GE(after.size(), 60u);
  EXPECT_EQ(after[54].ballHolder, 1) << "A served nothing";
  EXPECT_EQ(after[55].ballHolder, 0) << "X served";
  const std::string liveDump = DumpText();
  const std::string demo = recorder.ScriptText();

  // The recording holds the game's own keys: replayed headless, the game ends the same.
  std::string error;
  std::optional<Script> script = ParseScript(demo, "demo", &error);
  ASSERT_TRUE(script) << error;
  HeadlessBackend headless(std::move(*script));
  std::string farewell;
  headless.capture = &farewell;
  ResetMachine();
  InstallBackend(&headless);
  EXPECT_EQ(RunGame(), 0);
  InstallBackend(nullptr);
  EXPECT_EQ(DumpText(), liveDump);
}

}  // namespace
}  // namespace velmora
