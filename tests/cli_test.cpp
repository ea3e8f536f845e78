// The command line: options, their errors, and starting without a display.

#include "app/app.h"
#include "test_support.h"

namespace velmora {
namespace {

using testing::Outcome;
using testing::RunProgram;

TEST(CommandLine, OptionsAndTheirErrors) {
  testing::InTempFolder folder;
  Outcome version = RunProgram("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Velmora v1.0\n");
  Outcome help = RunProgram("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--speed N"), std::string::npos);
  EXPECT_NE(help.out.find("Pads (window): first pad player 1"), std::string::npos) << help.out;
  for (const char* bad : {"--bogus", "--speed 29", "--speed 1001", "--speed fast", "--aspect maybe",
                          "--filter blur", "--scale 0", "--headless", "extra"}) {
    Outcome outcome = RunProgram(bad);
    EXPECT_EQ(outcome.status, 2) << bad;
    EXPECT_EQ(outcome.err.rfind("velmora: ", 0), 0u) << bad << ": " << outcome.err;
    EXPECT_NE(outcome.err.find("Usage: velmora"), std::string::npos) << bad;
  }
  // What was typed reaches the terminal escaped.
  Outcome escaped = RunProgram("--speed \"$(printf '\\033[2J')\"");
  EXPECT_EQ(escaped.status, 2);
  const std::string first = escaped.err.substr(0, escaped.err.find('\n'));
  EXPECT_NE(first.find("\\e[2J"), std::string::npos) << first;
  EXPECT_EQ(first.find('\x1b'), std::string::npos) << first;
}

TEST(CommandLine, ParsedOptionsReachTheWindow) {
  ParsedCommandLine parsed = ParseCommandLine(
      {"--speed", "250", "--aspect", "off", "--filter", "nearest", "--integer", "--scale", "4",
       "--fullscreen", "--renderer", "software", "--stats", "--record", "demo.txt"});
  ASSERT_FALSE(parsed.exitNow);
  const WindowRequest& window = parsed.options.window;
  EXPECT_EQ(window.speed, 250);
  EXPECT_FALSE(window.aspect);
  EXPECT_FALSE(window.smooth);
  EXPECT_TRUE(window.integerScale);
  EXPECT_EQ(window.scale, 4);
  EXPECT_TRUE(window.fullscreen);
  EXPECT_EQ(window.renderer, "software");
  EXPECT_TRUE(window.stats);
  EXPECT_EQ(parsed.options.record, "demo.txt");
  ParsedCommandLine defaults = ParseCommandLine({});
  EXPECT_EQ(defaults.options.window.speed, 140);
  EXPECT_TRUE(defaults.options.window.aspect);
  EXPECT_TRUE(defaults.options.window.smooth);
  EXPECT_EQ(defaults.options.window.scale, 3);
}

TEST(CommandLine, WithNoDisplayTheGameSaysSoInOneLineAndEndsWithStatusOne) {
  testing::InTempFolder folder;
  std::filesystem::copy(testing::SourceDir() / "gfx", "gfx");
  Outcome outcome = RunProgram("", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(outcome.status, 1);
#if VELMORA_WINDOW
  EXPECT_EQ(outcome.err,
            "velmora: cannot open a window: there is no display (DISPLAY is not set); to run "
            "without a display, use --headless --script FILE\n");
#else
  EXPECT_EQ(outcome.err,
            "velmora: this build has no window; to play a script without one, use --headless "
            "--script FILE\n");
#endif
  EXPECT_EQ(outcome.out, "");
}

}  // namespace
}  // namespace velmora
