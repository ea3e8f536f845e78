// The window during a match, on SDL's dummy driver: held keys act once, the backslash keys of
// every layout serve, the match pauses on focus loss and on the Pause key, and the cursor hides.

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "core/game_screen.h"
#include "core/keyboard.h"
#include "core/pacing.h"
#include "core/screen.h"
#include "match/match.h"
#include "match_key_cases.h"
#include "platform/sdl/key_filter.h"
#include "platform/sdl/sdl_backend.h"
#include "test_support.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::MatchKeyCase;
using testing::MatchKeyCases;
using testing::TableKey;

SDL_Keysym Keysym(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Keysym keysym{};
  keysym.scancode = scancode;
  keysym.sym = sym;
  keysym.mod = mod;
  return keysym;
}

// A key press as SDL delivers it: the press, then the text it types (if any).
void PushPress(SDL_Scancode scancode, SDL_Keycode sym, const char* text, bool repeat = false,
               Uint16 mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym = Keysym(scancode, sym, mod);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  if (text) {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    SDL_strlcpy(typed.text.text, text, sizeof typed.text.text);
    ASSERT_EQ(SDL_PushEvent(&typed), 1) << SDL_GetError();
  }
}

void PushWindowEvent(SDL_WindowEventID what) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = what;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// ---- The filter on its own ----

TEST(SdlKeyFilter, TheMatchKeyTableGivesTheSameKeysAsInThePage) {
  struct Press {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    const char* text;  // what the layout types, or null
  };
  auto press = [](TableKey key) -> Press {
    switch (key) {
      case TableKey::kA:
        return {SDL_SCANCODE_A, SDLK_a, "a"};
      case TableKey::kShiftA:
        return {SDL_SCANCODE_A, SDLK_a, "A"};
      case TableKey::kQ:
        return {SDL_SCANCODE_Q, SDLK_q, "q"};
      case TableKey::kUp:
        return {SDL_SCANCODE_UP, SDLK_UP, nullptr};
      case TableKey::kEnd:
        return {SDL_SCANCODE_END, SDLK_END, nullptr};
      case TableKey::kEnter:
        return {SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr};
      case TableKey::kUsBackslash:
        return {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, "\\"};
      case TableKey::kGermanHash:
        return {SDL_SCANCODE_NONUSHASH, SDLK_HASH, "#"};
      case TableKey::kFrenchStar:
        return {SDL_SCANCODE_BACKSLASH, SDLK_ASTERISK, "*"};
    }
    return {};
  };
  for (const MatchKeyCase& c : MatchKeyCases()) {
    const Press p = press(c.key);
    KeyFilter filter(c.keepRepeats);
    std::vector<std::string> got;
    // What reaches the queue: the press's key, then its text.
    KeyAction action = filter.KeyDown(Keysym(p.scancode, p.sym), c.repeat, c.screen);
    if (action.kind == KeyAction::Kind::kKey) got.push_back(action.text);
    if (p.text) {
      for (std::string& k : filter.TextInput(p.text)) got.push_back(k);
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
  // The text's fate belongs to the press before it only: text input after a key was let go
  // (an input method's, say) reaches the game.
  KeyFilter filter(false);
  filter.KeyDown(Keysym(SDL_SCANCODE_A, SDLK_a), true, GameScreen::kMatch);
  filter.KeyUp();
  EXPECT_EQ(filter.TextInput("a"), std::vector<std::string>{"a"});
}

// ---- The backend, with the game's own loops ----

class SdlMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ResetMachine();
    Open(WindowOptions{});
  }
  void TearDown() override {
    InstallBackend(nullptr);
    backend_.reset();
    keyQueue.Clear();
  }
  void Open(const WindowOptions& options) {
    InstallBackend(nullptr);
    backend_.reset();
    backend_.emplace(options);
    std::string error;
    ASSERT_TRUE(backend_->Open(&error)) << error;
    InstallBackend(&*backend_);
    SetGraphicsMode();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  // One match pass as the match loop makes it: paced, then one poll.
  std::string MatchPoll() {
    ScreenScope screen(GameScreen::kMatch);
    PacePass();
    return PollKey();
  }
  // One poll of the exit question, which waits for a key in the middle of a match.
  std::string QuestionPoll() {
    ScreenScope screen(GameScreen::kExitQuestion);
    return PollKey();
  }

  std::optional<SdlBackend> backend_;
};

TEST_F(SdlMatchTest, TheScreenThatPollsDecidesWhetherKeysGoToAMatch) {
  PollKey();
  EXPECT_FALSE(backend_->InMatch());
  MatchPoll();
  EXPECT_TRUE(backend_->InMatch());
  QuestionPoll();  // the exit question waits for a key in the middle of the match
  EXPECT_FALSE(backend_->InMatch());
  MatchPoll();
  EXPECT_TRUE(backend_->InMatch());

  // The same keys, held, act once in the match and repeat on the waiting screen.
  PushPress(SDL_SCANCODE_A, SDLK_a, "a", true);
  EXPECT_EQ(MatchPoll(), "");
  PushPress(SDL_SCANCODE_A, SDLK_a, "a", true);
  EXPECT_EQ(QuestionPoll(), "a");
  // Player 2's serve from the German # key, in the match only.
  PushPress(SDL_SCANCODE_NONUSHASH, SDLK_HASH, "#");
  EXPECT_EQ(MatchPoll(), "\\");
  EXPECT_EQ(MatchPoll(), "");
  PushPress(SDL_SCANCODE_NONUSHASH, SDLK_HASH, "#");
  EXPECT_EQ(QuestionPoll(), "#");
  // The opening wipe leads into the match: its keys are the match's.
  {
    ScreenScope wipe(GameScreen::kWipe);
    PushPress(SDL_SCANCODE_NONUSHASH, SDLK_HASH, "#");
    PushPress(SDL_SCANCODE_A, SDLK_a, "a", true);
    PaceWipe();
  }
  EXPECT_EQ(MatchPoll(), "\\");
  EXPECT_EQ(MatchPoll(), "");
}

// Plays PlayMatch in the window from the rounds screen, calling `atPass` at the top of every
// match pass; ends the match after `passes` passes, leaving the state as the last pass left it.
class MatchDriver : public Backend {
 public:
  MatchDriver(SdlBackend& window, int passes, std::function<void(int)> atPass)
      : window_(window), passes_(passes), atPass_(std::move(atPass)) {}
  void BeforePoll(const PollInfo& poll) override { window_.BeforePoll(poll); }
  void PacePass() override {
    if (pass_ == passes_) EndProgram(0);
    ++pass_;
    atPass_(pass_);
    window_.PacePass();
  }
  void PaceWipe() override { window_.PaceWipe(); }
  double ClockSeconds() override { return 0; }
  void ModeChanged() override { window_.ModeChanged(); }
  void TextScreenCleared() override {}
  void WriteText(std::string_view) override {}
  void Shutdown() override {}

 private:
  SdlBackend& window_;
  int passes_, pass_ = 0;
  std::function<void(int)> atPass_;
};

// Where player 1's paddle is after a match of 60 passes at the top speed in which A is pressed
// at pass 5 and, when `held`, repeated by the keyboard from pass 20 every third pass, as a held
// key is.
float PaddleAfterHoldingA(SdlBackend& window, bool held) {
  testing::InTempFolder folder;
  std::filesystem::copy(testing::SourceDir() / "gfx", "gfx");
  ResetGameState();
  ResetPositions();
  gs.playerCount = 2;
  keyQueue.Clear();
  keyQueue.Push(key::kEscape);  // the rounds screen: straight into the match
  MatchDriver driver(window, 60, [held](int pass) {
    if (pass == 5) PushPress(SDL_SCANCODE_A, SDLK_a, "a");
    if (held && pass >= 20 && pass % 3 == 0) PushPress(SDL_SCANCODE_A, SDLK_a, "a", true);
  });
  InstallBackend(&driver);
  try {
    PlayMatch();
  } catch (const ProgramEnd&) {
  }
  InstallBackend(&window);
  return gs.p1Y;
}

TEST_F(SdlMatchTest, AHeldPaddleKeyMovesThePaddleAsATapDoesUnlessRepeatIsAskedFor) {
  WindowOptions fast;
  fast.speed = 1000;
  Open(fast);
  const float tapped = PaddleAfterHoldingA(*backend_, false);
  EXPECT_LT(tapped, 68 - 50);  // it went up all the way from pass 5
  EXPECT_EQ(PaddleAfterHoldingA(*backend_, true), tapped);

  fast.keyRepeat = true;
  Open(fast);
  // Every repeat toggles the paddle: it stops and starts and ends up lower.
  EXPECT_GT(PaddleAfterHoldingA(*backend_, true), tapped + 5);
}

TEST_F(SdlMatchTest, HeldKeysStillRepeatOnTheRoundsScreen) {
  testing::InTempFolder folder;
  // Enter on "Rounds" counts up from 3; held, it counts on.
  PushPress(SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr);
  PushPress(SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr, true);
  PushPress(SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr, true);
  PushPress(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, nullptr);
  ChooseRounds();
  EXPECT_EQ(gs.roundLimit, 6);
}

// Runs `during` on another thread `after` into a pass that waits paused, then lets it resume
// with `resume`; returns how long the pass was held.
template <typename During, typename Resume>
double HeldPass(During during, Resume resume, std::chrono::milliseconds after = 100ms) {
  std::thread other([&] {
    std::this_thread::sleep_for(after);
    during();
    std::this_thread::sleep_for(after);
    resume();
  });
  const auto start = std::chrono::steady_clock::now();
  PacePass();
  const double held =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  other.join();
  return held;
}

// Whether `frame` shows the "Paused" notice: the box's middle row of letters differs from the
// display's, and nothing outside the box does.
bool ShowsNotice(const Frame& frame) {
  bool inside = false;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool differs = frame.pixels[y * kScreenWidth + x] != PixelAt(x, y);
      // The notice's frame around one line of six letters, in the middle of the court.
      constexpr PictureRect box{127, 87, 66, 26};
      const bool inBox = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
      if (differs && !inBox) return false;
      inside = inside || (differs && inBox);
    }
  }
  return inside;
}

TEST_F(SdlMatchTest, LosingFocusOrPressingPausePausesTheMatchBetweenPasses) {
  struct Case {
    const char* what;
    std::function<void()> pause, resume;
  };
  const Case cases[] = {
      {"focus", [] { PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); },
       [] { PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); }},
      {"Pause key", [] { PushPress(SDL_SCANCODE_PAUSE, SDLK_PAUSE, nullptr); },
       [] { PushPress(SDL_SCANCODE_PAUSE, SDLK_PAUSE, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keyQueue.Clear();
    FillBox(0, 0, 319, 199, 0);
    PlotPixel(160, 100, 7);
    SetPaletteEntry(7, 63, 63, 63);
    MatchPoll();
    const auto before = display.pixels;
    // The next pass is held, whatever is typed meanwhile.
    c.pause();
    const double held = HeldPass([] { PushPress(SDL_SCANCODE_S, SDLK_s, "s"); }, c.resume);
    EXPECT_GE(held, 0.19);
    EXPECT_FALSE(backend_->Paused());
    EXPECT_EQ(keyQueue.Size(), 0u) << "a key typed while paused reached the game";
    EXPECT_TRUE(display.pixels == before) << "the game's own picture changed";
    EXPECT_TRUE(ShowsNotice(backend_->OnShow()));
    // The next present takes the notice away again.
    std::this_thread::sleep_for(20ms);
    PollKey();
    EXPECT_FALSE(ShowsNotice(backend_->OnShow()));
    EXPECT_EQ(PollKey(), "");
  }
}

TEST_F(SdlMatchTest, NoPauseOutsideAMatchNorWithFocusLossTurnedOff) {
  // The Pause key on a screen that waits for a key does nothing.
  PollKey();
  PushPress(SDL_SCANCODE_PAUSE, SDLK_PAUSE, nullptr);
  PollKey();
  EXPECT_FALSE(backend_->Paused());

  WindowOptions playOn;
  playOn.pauseOnFocusLoss = false;
  Open(playOn);
  MatchPoll();
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  // Should the pass pause after all, the focus comes back after a second, and the test fails
  // rather than hangs.
  std::atomic<bool> done = false;
  std::thread rescue([&] {
    for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(10ms);
    if (!done) PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  });
  const auto start = std::chrono::steady_clock::now();
  MatchPoll();
  const auto took = std::chrono::steady_clock::now() - start;
  done = true;
  rescue.join();
  EXPECT_LT(took, 500ms);
  EXPECT_FALSE(backend_->Paused());
}

TEST_F(SdlMatchTest, WithThePauseKeyTurnedOffItNeitherPausesNorDropsKeys) {
  // Network play: neither machine may stop, and the player's keys must still go through.
  WindowOptions playOn;
  playOn.pauseOnFocusLoss = false;
  playOn.pauseKey = false;
  Open(playOn);
  MatchPoll();
  PushPress(SDL_SCANCODE_PAUSE, SDLK_PAUSE, nullptr);
  // Should the key pause after all, a second press comes after a second, and the test fails
  // rather than hangs.
  std::atomic<bool> done = false;
  std::thread rescue([&] {
    for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(10ms);
    if (!done) PushPress(SDL_SCANCODE_PAUSE, SDLK_PAUSE, nullptr);
  });
  const auto start = std::chrono::steady_clock::now();
  MatchPoll();
  MatchPoll();
  const auto took = std::chrono::steady_clock::now() - start;
  done = true;
  rescue.join();
  EXPECT_LT(took, 500ms);
  EXPECT_FALSE(backend_->Paused());
  PushPress(SDL_SCANCODE_A, SDLK_a, "a");
  EXPECT_EQ(MatchPoll(), "a");
}

TEST_F(SdlMatchTest, AfterAPauseThePassesGoOnAtTheirPaceWithNoBurstToCatchUp) {
  WindowOptions slow;
  // 33 ms a pass: a pause of about 120 ms is under four of them, short of what the pass clock
  // takes for a stall and starts again from by itself.
  slow.speed = 30;
  Open(slow);
  for (int i = 0; i < 3; ++i) MatchPoll();
  PushPress(SDL_SCANCODE_PAUSE, SDLK_PAUSE, nullptr);
  HeldPass([] {}, [] { PushPress(SDL_SCANCODE_PAUSE, SDLK_PAUSE, nullptr); }, 60ms);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) MatchPoll();
  // Three more passes take three intervals after the one that resumed, not none.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 95ms);
  EXPECT_NE(backend_->StatsReport().find("0 restarts after stalls, 1 pauses"), std::string::npos)
      << backend_->StatsReport();
}

TEST_F(SdlMatchTest, TheCursorHidesInAMatchUntilTheMouseMoves) {
  PollKey();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  MatchPoll();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  ASSERT_EQ(SDL_PushEvent(&motion), 1);
  MatchPoll();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  QuestionPoll();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
}  // namespace velmora
