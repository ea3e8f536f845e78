// The player's own keys and hold-to-move in the window, on SDL's dummy driver with pushed key
// events: a whole game played on them, recorded, and replayed headless to the same states.

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/game_screen.h"
#include "core/game_state.h"
#include "core/machine.h"
#include "core/recorder.h"
#include "core/screen.h"
#include "platform/headless/demo_recorder.h"
#include "platform/headless/script.h"
#include "platform/sdl/sdl_backend.h"
#include "sdl_pad_rig.h"
#include "test_support.h"

namespace velmora {
namespace {

using testing::PadRig;
using testing::TracingHeadless;

// A key as SDL reports it: where it is, what the layout makes of it, the text it types.
struct Key {
  SDL_Scancode scancode;
  SDL_Keycode sym;
  const char* text;  // or null
};
const Key kA{SDL_SCANCODE_A, SDLK_a, "a"};
const Key kQ{SDL_SCANCODE_Q, SDLK_q, "q"};
const Key kZ{SDL_SCANCODE_Z, SDLK_z, "z"};
const Key kJ{SDL_SCANCODE_J, SDLK_j, "j"};
const Key kY{SDL_SCANCODE_Y, SDLK_y, "y"};
const Key kSpace{SDL_SCANCODE_SPACE, SDLK_SPACE, " "};
const Key kUp{SDL_SCANCODE_UP, SDLK_UP, nullptr};
const Key kDown{SDL_SCANCODE_DOWN, SDLK_DOWN, nullptr};
const Key kReturn{SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr};
const Key kEscape{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, nullptr};

// Pushes the press of `key` (with its text, as SDL sends it after the press) or its release.
void Push(const Key& key, bool down, bool repeat = false) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = key.scancode;
  event.key.keysym.sym = key.sym;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  if (!down || !key.text) return;
  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  SDL_strlcpy(typed.text.text, key.text, sizeof typed.text.text);
  ASSERT_EQ(SDL_PushEvent(&typed), 1) << SDL_GetError();
}

class SdlKeysTest : public testing::GameInFolderTest {
 protected:
  void SetUp() override {
    GameInFolderTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    options_.speed = 1000;
  }
  void TearDown() override {
    SetInputListener(nullptr);
    InstallBackend(nullptr);
    rig_.reset();
    window_.reset();
    SDL_Quit();
    GameInFolderTest::TearDown();
  }
  void OpenWindow() {
    window_.emplace(options_);
    std::string error;
    ASSERT_TRUE(window_->Open(&error)) << error;
    rig_.emplace(*window_);
  }
  // A step that taps `key` (press, then its release at the next poll) when `when` holds.
  void Tap(const std::string& what, std::function<bool()> when, const Key& key) {
    rig_->Then(what, std::move(when), [key] { Push(key, true); });
    rig_->Then(
        what + " (let go)", [] { return true; }, [key] { Push(key, false); });
  }
  // A condition: the title menu's marker is on entry `entry`.
  static std::function<bool()> OnEntry(int entry) {
    return [entry] { return testing::Cells(2 * entry, 13, 1) == testing::kMarker; };
  }
  // Leaves the match (Escape, y) and the game (the last menu entry) with the default menu keys,
  // unless `down` is another key for menu.down.
  void LeaveTheGame(const Key& down) {
    Tap("match: Escape", rig_->AtPass(1), kEscape);
    Tap(
        "question: y", [] { return !IsMatchTime(CurrentScreen()); }, kY);
    for (int entry = 1; entry <= 3; ++entry) {
      Tap("title: down from " + std::to_string(entry), OnEntry(entry), down);
    }
    Tap("title: Exit Velmora", OnEntry(4), kReturn);
  }
  // Plays the plan from program start, recording what is typed, then replays the recording
  // headless: both go through the same states at every match pass and end on the same dump.
  void PlayRecordAndReplay() {
    ResetMachine();
    InstallBackend(&*rig_);
    DemoRecorder recorder;
    SetInputListener(&recorder);
    std::vector<std::vector<float>> live;
    rig_->onPass = [&live] { live.push_back(TracingHeadless::StateNow()); };
    EXPECT_EQ(RunGame(), 0);
    SetInputListener(nullptr);
    InstallBackend(nullptr);
    EXPECT_TRUE(rig_->Done());
    const std::string liveDump = DumpText();

    std::string error;
    std::optional<Script> script = ParseScript(recorder.ScriptText(), "demo", &error);
    ASSERT_TRUE(script) << error;
    std::vector<std::vector<float>> replayed;
    TracingHeadless headless(std::move(*script), replayed);
    std::string farewell;
    headless.capture = &farewell;
    ResetMachine();
    InstallBackend(&headless);
    EXPECT_EQ(RunGame(), 0);
    InstallBackend(nullptr);
    EXPECT_GE(live.size(), 40u);  // every step was played
    EXPECT_TRUE(live == replayed) << live.size() << " passes live, " << replayed.size()
                                  << " replayed";
    EXPECT_EQ(DumpText(), liveDump);
  }

  WindowOptions options_;
  std::optional<SdlBackend> window_;
  std::optional<PadRig> rig_;
};

TEST_F(SdlKeysTest, KeysOfThePlayersOwnTypeTheirActionsAndTheDefaultsTheyReplaceTypeNothing) {
  options_.keys = {{"menu.down", "j"}, {"player1.up", "q"}, {"player1.stop", "scancode:Space"}};
  OpenWindow();
  // Down no longer moves the marker; j does. Enter, kept, chooses.
  Tap("title: Down does nothing", OnEntry(1), kDown);
  Tap(
      "title: j goes down", [this] { return rig_->Passes() == 0; }, kJ);
  Tap("title: 2 Player", OnEntry(2), kReturn);
  Tap(
      "rounds: Escape", [] { return CurrentScreen() == GameScreen::kRounds; }, kEscape);
  float startY = 0;
  rig_->Then("match: A is player 1's up no more", rig_->AtPass(5), [&] {
    startY = gs.p1Y;
    Push(kA, true);
  });
  rig_->Then("match: Q moves player 1 up", rig_->AtPass(15), [&] {
    EXPECT_EQ(gs.p1Move, 0);
    EXPECT_EQ(gs.p1Y, startY);
    Push(kA, false);
    Push(kQ, true);
  });
  rig_->Then("match: the space bar stops him", rig_->AtPass(30), [&] {
    EXPECT_EQ(gs.p1Move, 1);
    EXPECT_LT(gs.p1Y, startY);
    Push(kQ, false);
    Push(kSpace, true);
  });
  rig_->Then("match: stopped", rig_->AtPass(40), [&] {
    EXPECT_EQ(gs.p1Move, 0);
    Push(kSpace, false);
  });
  LeaveTheGame(kJ);
  PlayRecordAndReplay();
}

TEST_F(SdlKeysTest, WithHoldToMoveAPaddleMovesWhileItsKeyIsHeldAndStopsWhenLetGo) {
  options_.holdToMove = true;
  OpenWindow();
  Tap("title: Down", OnEntry(1), kDown);
  Tap("title: 2 Player", OnEntry(2), kReturn);
  Tap(
      "rounds: Escape", [] { return CurrentScreen() == GameScreen::kRounds; }, kEscape);
  float stoppedY = 0;
  struct Step {
    int pass;
    const char* what;
    std::function<void()> check;  // of the state the passes so far left
    Key key;
    bool down;
  };
  const Step steps[] = {
      {5, "player 1 holds Z", [] { EXPECT_EQ(gs.p1Move, 0); }, kZ, true},
      // The keyboard's auto-repeat of a held key changes nothing.
      {15, "Z repeats", [] { EXPECT_EQ(gs.p1Move, 2); }, kZ, true},
      {25, "player 1 lets Z go", [] { EXPECT_EQ(gs.p1Move, 2); }, kZ, false},
      {30, "player 2 holds Up",
       [&] {
         EXPECT_EQ(gs.p1Move, 0);
         stoppedY = gs.p1Y;
       },
       kUp, true},
      {40, "and Down too: the later key wins", [] { EXPECT_EQ(gs.p2Move, 1); }, kDown, true},
      {50, "he lets Down go: Up still held",
       [&] {
         EXPECT_EQ(gs.p2Move, 2);
         EXPECT_EQ(gs.p1Y, stoppedY);
       },
       kDown, false},
      {60, "he lets Up go", [] { EXPECT_EQ(gs.p2Move, 1); }, kUp, false},
  };
  for (const Step& step : steps) {
    rig_->Then(step.what, rig_->AtPass(step.pass), [&step] {
      step.check();
      Push(step.key, step.down, std::string(step.what) == "Z repeats");
    });
  }
  rig_->Then("player 2 stopped", rig_->AtPass(70), [] { EXPECT_EQ(gs.p2Move, 0); });
  LeaveTheGame(kDown);
  PlayRecordAndReplay();
}

}  // namespace
}  // namespace velmora
