// Closing the window, or an end signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT), ends the game at
// once with status 0 on every screen, and the session's recording is complete: it replays
// headless to the screen that was closed.

#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "app/app.h"
#include "platform/headless/demo_recorder.h"
#include "platform/headless/headless_backend.h"
#include "platform/sdl/sdl_backend.h"
#include "test_support.h"

namespace velmora {
namespace {

// Plays a script in a window on SDL's dummy driver, then closes the window (or sends `signal`,
// when not 0) at the first poll after the script is used up. Any poll after that is a failure.
class CloseWhenDone : public Backend {
 public:
  CloseWhenDone(SdlBackend& window, Script script, int signal)
      : window_(window), runner_(std::move(script)), signal_(signal) {}

  void BeforePoll(const PollInfo& poll) override {
    if (closed_) {
      // The close did not end the game.
      EndProgram(99);
    }
    if (runner_.UsedUp()) {
      grid_ = ReadTextGrid();
      closed_ = true;
      if (signal_) {
        std::raise(signal_);
      } else {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
    }
    window_.BeforePoll(poll);
    if (!closed_) runner_.Step();
  }
  void PacePass() override { window_.PacePass(); }
  void PaceWipe() override { window_.PaceWipe(); }
  double ClockSeconds() override { return runner_.Clock(); }
  void ModeChanged() override { window_.ModeChanged(); }
  void TextScreenCleared() override { window_.TextScreenCleared(); }
  void WriteText(std::string_view text) override { window_.WriteText(text); }
  void Shutdown() override { window_.Shutdown(); }

  std::array<std::string, kTextRows> grid_;  // the screen when it was closed

 private:
  SdlBackend& window_;
  ScriptRunner runner_;
  int signal_;
  bool closed_ = false;
};

struct Screen {
  const char* name;
  const char* script;
  int row;  // a row of the screen that shows it is the one meant
  const char* shows;
};

// Two-player matches, so that nothing but the script moves; player 2 sends his paddle up out
// of the ball's way at once, so each ball is a miss of player 2 after 256 passes.
const Screen kScreens[] = {
    {"title", "wait 2\n", 8, "Exit Velmora"},
    {"difficulty", "wait 1\nkey enter\nwait 2\n", 6, "Select difficulty"},
    {"rounds", "wait 1\nkey down enter\nwait 2\n", 13, "Let's go!"},
    {"controls", "wait 1\nkey down down enter\nwait 4\n", 2, "VELMORA CONTROLS"},
    {"match", "wait 1\nkey down enter\nwait 2\nkey down enter\nwait 5\n", 2,
     "Player 1 has the ball!"},
    {"exit question", "wait 1\nkey down enter\nwait 2\nkey down enter\nwait 5\nkey esc\nwait 2\n",
     12, "Exit to main menu? (Y/N)"},
    {"round end", "wait 1\nkey down enter\nwait 2\nkey down enter\nwait 5\nkey s up\nwait 300\n",
     11, "PLAYER 2 MISSED THE BALL!"},
    {"result",
     "wait 1\nkey down enter\nwait 2\nkey enter enter enter enter enter enter enter down enter\n"
     "wait 12\nkey s up\nwait 300\nkey enter\nwait 3\nkey s up\nwait 300\n",
     11, "GAME OVER! Player 1 is the winner!"},
};

class WindowCloseTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    folder_.emplace();
    std::filesystem::copy(testing::SourceDir() / "gfx", "gfx");
  }
  void TearDown() override { folder_.reset(); }
  std::optional<testing::InTempFolder> folder_;
};

TEST_P(WindowCloseTest, EndsAtOnceWithStatusZeroOnEveryScreenAndTheRecordingIsComplete) {
  const int signal = GetParam();
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    std::string error;
    auto script = ParseScript(screen.script, screen.name, &error);
    ASSERT_TRUE(script) << error;
    std::array<std::string, kTextRows> closedOn;
    DemoRecorder recorder;
    {
      WindowOptions options;
      options.speed = 1000;
      SdlBackend window(options);
      ASSERT_TRUE(window.Open(&error)) << error;
      CloseWhenDone backend(window, std::move(*script), signal);
      // Both the window's run and the replay start from program start.
      ResetMachine();
      ASSERT_TRUE(recorder.Begin("demo.txt", &error)) << error;
      EXPECT_EQ(PlaySession(backend, &recorder), 0);
      closedOn = backend.grid_;
    }
    EXPECT_NE(closedOn[screen.row - 1].find(screen.shows), std::string::npos)
        << "the screen closed was not the " << screen.name << " screen: row " << screen.row
        << " read '" << closedOn[screen.row - 1] << "'";

    // The file holds the whole session, and nothing else is left in the folder.
    std::ifstream in("demo.txt");
    const std::string demo{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(demo, recorder.ScriptText());
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";
    ResetMachine();
    testing::RunScript(demo);
    EXPECT_EQ(ReadTextGrid(), closedOn) << demo;
  }
}

// Passes everything to the window, and right after the window has looked for an end at poll
// `at`, sends `signal` to the game (or closes the window, for 0): a script typing in the
// window is then the first to come upon it. The window must still be the one that ends the
// game, at its next look. Any poll after that is a failure.
class EndAfterTheWindowLooked : public Backend {
 public:
  EndAfterTheWindowLooked(SdlBackend& window, int signal, int at)
      : window_(window), signal_(signal), at_(at) {}

  void BeforePoll(const PollInfo& poll) override {
    window_.BeforePoll(poll);
    if (polls_ == at_) EndProgram(99);
    if (++polls_ < at_) return;
    if (signal_) {
      std::raise(signal_);
    } else {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  }
  void PacePass() override { window_.PacePass(); }
  void PaceWipe() override { window_.PaceWipe(); }
  double ClockSeconds() override { return window_.ClockSeconds(); }
  void ModeChanged() override { window_.ModeChanged(); }
  void TextScreenCleared() override { window_.TextScreenCleared(); }
  void WriteText(std::string_view text) override { window_.WriteText(text); }
  void Shutdown() override { window_.Shutdown(); }

 private:
  SdlBackend& window_;
  int signal_;
  int at_;
  int polls_ = 0;
};

TEST_P(WindowCloseTest, AScriptTypingInTheWindowLeavesTheEndToTheWindow) {
  const int signal = GetParam();
  // On the title screen, in the rounds menu, and in a match.
  for (int at : {1, 3, 12}) {
    SCOPED_TRACE("poll " + std::to_string(at));
    std::string error;
    auto script =
        ParseScript("wait 1\nkey down enter\nwait 2\nkey down enter\nwait 100\n", "s", &error);
    ASSERT_TRUE(script) << error;
    WindowOptions options;
    options.speed = 1000;
    SdlBackend window(options);
    ASSERT_TRUE(window.Open(&error)) << error;
    EndAfterTheWindowLooked ending(window, signal, at);
    ScriptedBackend scripted(ending, std::move(*script));
    ResetMachine();
    EXPECT_EQ(PlaySession(scripted, nullptr), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(CloseAndSignals, WindowCloseTest,
                         ::testing::Values(0, SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) {
                           switch (info.param) {
                             case SIGINT:
                               return "Sigint";
                             case SIGTERM:
                               return "Sigterm";
                             case SIGHUP:
                               return "Sighup";
                             case SIGQUIT:
                               return "Sigquit";
                             default:
                               return "WindowClosed";
                           }
                         });

}  // namespace
}  // namespace velmora
