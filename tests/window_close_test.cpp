// Closing the window, or SIGTERM, ends the game at once with status 0 on every screen.

#include <SDL.h>

#include <csignal>
#include <cstdlib>

#include "platform/sdl/sdl_backend.h"
#include "test_support.h"

namespace velmora {
namespace {

// Plays a script in a window on SDL's dummy driver, then closes the window (or sends SIGTERM)
// at the first poll after the script is used up. Any poll after that is a failure.
class CloseWhenDone : public Backend {
 public:
  CloseWhenDone(SdlBackend& window, Script script, bool bySignal)
      : window_(window), runner_(std::move(script)), bySignal_(bySignal) {}

  void BeforePoll() override {
    if (closed_) {
      // The close did not end the game.
      EndProgram(99);
    }
    if (runner_.UsedUp()) {
      grid_ = ReadTextGrid();
      closed_ = true;
      if (bySignal_) {
        std::raise(SIGTERM);
      } else {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
    }
    window_.BeforePoll();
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
  bool bySignal_;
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

class WindowCloseTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    folder_.emplace();
    std::filesystem::copy(testing::SourceDir() / "gfx", "gfx");
  }
  void TearDown() override { folder_.reset(); }
  std::optional<testing::InTempFolder> folder_;
};

TEST_P(WindowCloseTest, EndsAtOnceWithStatusZeroOnEveryScreen) {
  const bool bySignal = GetParam();
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    std::string error;
    auto script = ParseScript(screen.script, screen.name, &error);
    ASSERT_TRUE(script) << error;
    WindowOptions options;
    options.speed = 1000;
    SdlBackend window(options);
    ASSERT_TRUE(window.Open(&error)) << error;
    CloseWhenDone backend(window, std::move(*script), bySignal);
    ResetMachine();
    InstallBackend(&backend);
    int status = RunGame();
    InstallBackend(nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_NE(backend.grid_[screen.row - 1].find(screen.shows), std::string::npos)
        << "the screen closed was not the " << screen.name << " screen: row " << screen.row
        << " read '" << backend.grid_[screen.row - 1] << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(CloseAndSigterm, WindowCloseTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sigterm" : "WindowClosed"; });

}  // namespace
}  // namespace velmora
