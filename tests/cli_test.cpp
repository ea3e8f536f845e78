// The command line: options, their errors, and starting without a display.

#include "app/app.h"
#include "app/option_table.h"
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
  for (const char* bad : {"--bogus",           "--speed 29",      "--speed 1001",
                          "--speed fast",      "--aspect maybe",  "--filter blur",
                          "--scale 0",         "--headless",      "extra",
                          "--host 65536",      "--host x",        "--join",
                          "--host --join box", "--bind 10.0.0.1", "--net-delay 1",
                          "--net-delay 251",   "--net-lag -1",    "--net-jitter 2001",
                          "--join box:99999",  "--join box:abc",  "--join box:",
                          "--join :7345",      "--join box:0"}) {
    Outcome outcome = RunProgram(bad);
    EXPECT_EQ(outcome.status, 2) << bad;
    EXPECT_EQ(outcome.err.rfind("velmora: ", 0), 0u) << bad << ": " << outcome.err;
    EXPECT_NE(outcome.err.find("Usage: velmora"), std::string::npos) << bad;
  }
  // A --join that names no port or no host is refused as it is read, before any window opens
  // or the network is touched.
  Outcome badPort = RunProgram("--join box:99999");
  EXPECT_EQ(badPort.err.substr(0, badPort.err.find('\n')),
            "velmora: --join: '99999' is not a port from 1 to 65535");
  // What was typed reaches the terminal escaped.
  for (const char* typed :
       {"--speed \"$(printf '\\033[2J')\"", "--join \"box:$(printf '\\033[2J')\""}) {
    Outcome escaped = RunProgram(typed);
    EXPECT_EQ(escaped.status, 2) << typed;
    const std::string first = escaped.err.substr(0, escaped.err.find('\n'));
    EXPECT_NE(first.find("\\e[2J"), std::string::npos) << first;
    EXPECT_EQ(first.find('\x1b'), std::string::npos) << first;
  }
}

TEST(CommandLine, ParsedOptionsReachTheWindow) {
  ParsedCommandLine parsed = ParseCommandLine(
      {"--speed", "250", "--aspect", "off", "--filter", "nearest", "--integer", "--scale", "4",
       "--fullscreen", "--renderer", "software", "--stats", "--record", "demo.txt"});
  ASSERT_FALSE(parsed.exitNow);
  const WindowOptions& window = parsed.options.window;
  EXPECT_EQ(window.speed, 250);
  EXPECT_FALSE(window.aspect);
  EXPECT_FALSE(window.smooth);
  EXPECT_TRUE(window.integerScale);
  EXPECT_EQ(window.scale, 4);
  EXPECT_TRUE(window.fullscreen);
  EXPECT_EQ(window.renderer, "software");
  EXPECT_TRUE(window.stats);
  EXPECT_EQ(parsed.options.record, "demo.txt");
  ParsedCommandLine hosting = ParseCommandLine({"--host", "--bind", "127.0.0.1", "--net-delay", "5",
                                                "--net-lag", "30", "--net-jitter", "10"});
  ASSERT_FALSE(hosting.exitNow);
  EXPECT_EQ(hosting.options.net.hostPort, 7345) << "--host alone listens on the usual port";
  EXPECT_EQ(hosting.options.net.bind, "127.0.0.1");
  EXPECT_EQ(hosting.options.net.delay, 5);
  EXPECT_EQ(hosting.options.net.lagMs, 30);
  EXPECT_EQ(hosting.options.net.jitterMs, 10);
  EXPECT_EQ(ParseCommandLine({"--host", "0"}).options.net.hostPort, 0);
  EXPECT_EQ(ParseCommandLine({"--join", "box:7000"}).options.net.join, "box:7000");
  ParsedCommandLine defaults = ParseCommandLine({});
  EXPECT_FALSE(defaults.options.net.Active());
  EXPECT_EQ(defaults.options.window.speed, 140);
  EXPECT_TRUE(defaults.options.window.aspect);
  EXPECT_TRUE(defaults.options.window.smooth);
  EXPECT_EQ(defaults.options.window.scale, 3);
  EXPECT_FALSE(defaults.options.window.keyRepeat);
  EXPECT_TRUE(defaults.options.window.pauseOnFocusLoss);
  ParsedCommandLine playOn = ParseCommandLine({"--key-repeat", "on", "--no-pause-on-focus-loss"});
  ASSERT_FALSE(playOn.exitNow);
  EXPECT_TRUE(playOn.options.window.keyRepeat);
  EXPECT_FALSE(playOn.options.window.pauseOnFocusLoss);
  EXPECT_TRUE(ParseCommandLine({"--key-repeat", "sometimes"}).exitNow);
}

TEST(CommandLine, HelpFitsATerminalAndGivesRangesDefaultsAndWhereScreenshotsGo) {
  const std::string help = HelpText();
  std::size_t start = 0;
  // The first line is the one-sentence summary; everything after it fits 80 columns.
  for (std::size_t end = help.find('\n'); end != std::string::npos;
       start = end + 1, end = help.find('\n', start)) {
    if (start == 0) continue;
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  }
  // Read as sentences: a description's lines joined again.
  std::string flat;
  for (char c : help) {
    if ((c == ' ' || c == '\n') && !flat.empty() && flat.back() == ' ') continue;
    flat += c == '\n' ? ' ' : c;
  }
  for (const char* said :
       {"30 to 1000 (default 140)", "1 to 12 (default 3", "(default);", "--key-repeat on|off",
        "--no-pause-on-focus-loss", "velmora-YYYYMMDD-HHMMSS.png in the current folder", "Pause"}) {
    EXPECT_NE(flat.find(said), std::string::npos) << said;
  }
}

TEST(CommandLine, TheManPageListsEveryOptionAsAnEntry) {
  const std::string page = ManPageText();
  const std::string options =
      page.substr(page.find(".SH OPTIONS"), page.find(".SH KEYS") - page.find(".SH OPTIONS"));
  // Each option of --help is its own tagged paragraph, bold with its argument in italics,
  // with the description as a sentence, not the help's columns.
  for (const char* entry :
       {".TP\n.BI \"\\-\\-speed \" \"N\"\nMatch passes per second, 30 to 1000 "
        "(default 140).\n",
        ".TP\n.B \\-\\-integer, \\-\\-no\\-integer\nWhole pixels only",
        ".TP\n.B \\-h, \\-\\-help\n",
        ".TP\n.B \\-\\-pause\\-on\\-focus\\-loss, \\-\\-no\\-pause\\-on\\-focus\\-loss\n"}) {
    EXPECT_NE(options.find(entry), std::string::npos) << entry << "\nin:\n" << options;
  }
  EXPECT_EQ(options.find("  "), std::string::npos) << "no help columns: " << options;
  EXPECT_EQ(options.find(".nf"), std::string::npos);
  int entries = 0;
  for (std::size_t at = options.find(".TP\n"); at != std::string::npos;
       at = options.find(".TP\n", at + 1)) {
    ++entries;
  }
  int helpOptions = 0;
  const std::string help = HelpText();
  for (std::size_t at = help.find("\n  -"); at != std::string::npos;
       at = help.find("\n  -", at + 1)) {
    ++helpOptions;
  }
  EXPECT_EQ(entries, helpOptions);
  EXPECT_EQ(page.find("--man-page"), std::string::npos);  // for the build only
  EXPECT_EQ(page.find("\n."), page.find("\n.TH"));        // no stray request lines before the title
}

TEST(CommandLine, TheManPageSaysEveryExitStatusAndTheScriptCommands) {
  const std::string page = ManPageText();
  // The sections a player looks for, in the order man pages keep.
  std::size_t last = 0;
  for (const char* section :
       {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH KEYS", ".SH SCRIPTS",
        ".SH ENVIRONMENT", ".SH FILES", ".SH EXIT STATUS", ".SH SEE ALSO"}) {
    const std::size_t at = page.find(std::string("\n") + section + "\n");
    ASSERT_NE(at, std::string::npos) << section;
    EXPECT_GT(at, last) << section << " out of order";
    last = at;
  }
  const std::size_t exits = page.find(".SH EXIT STATUS");
  const std::string statuses = page.substr(exits, page.find(".SH SEE ALSO") - exits);
  // Each status the game can end with is its own entry; a headless game stopped by SIGTERM
  // ends with 143, never with the 0 of an ordinary end.
  for (const char* entry : {".TP\n.B 0\n", ".TP\n.B 1\n", ".TP\n.B 2\n", ".TP\n.B 3\n",
                            ".TP\n.B 128 + N\n", "143 for SIGTERM"}) {
    EXPECT_NE(statuses.find(entry), std::string::npos) << entry << "\nin:\n" << statuses;
  }
  const std::size_t scripts = page.find(".SH SCRIPTS");
  const std::string commands = page.substr(scripts, page.find(".SH ENVIRONMENT") - scripts);
  for (const char* command : {".BI key ", ".BI wait ", ".BI clock ", ".BI shot ", ".BI dump "}) {
    EXPECT_NE(commands.find(command), std::string::npos) << command;
  }
  for (const char* variable : {"VELMORA_DATA_DIR", "VELMORA_DATA_FALLBACK"}) {
    EXPECT_NE(page.find(std::string(".B ") + variable + "\n"), std::string::npos) << variable;
  }
}

TEST(CommandLine, TheWindowIconComesFromTheGfxFolderTheGamePlaysWith) {
  testing::InTempFolder folder;
  const std::string repository = testing::SourceDir().string();
  // No gfx here: the next folder's.
  EXPECT_EQ(WindowIconPath({"/nonexistent", repository}), repository + "/gfx/icons/velmora-64.png");
  // A gfx here without icons is the data the game plays with: no icon, rather than another's.
  std::filesystem::create_directory("gfx");
  EXPECT_EQ(WindowIconPath({repository}), "");
  std::filesystem::create_directories("gfx/icons");
  std::ofstream("gfx/icons/velmora-64.png") << "x";
  EXPECT_EQ(WindowIconPath({repository}), "./gfx/icons/velmora-64.png");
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

#if VELMORA_WINDOW
TEST(CommandLine, WithADisplayThatDoesNotAnswerTheGameSaysSoInOneLineAndVerboseAddsWhatSdlSaid) {
  testing::InTempFolder folder;
  std::filesystem::copy(testing::SourceDir() / "gfx", "gfx");
  // A display number no X server listens at on this machine.
  int number = 4321;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
  const std::string display = ":" + std::to_string(number);
  struct Case {
    const char* driver;  // SDL_VIDEODRIVER, or "" for SDL's own choice
    std::string says;    // after "no display answers at DISPLAY=..."
  };
  // SDL's own choice tries Wayland first, whose library complains about XDG_RUNTIME_DIR.
  const Case cases[] = {{"x11", " (SDL: x11 not available)"},
                        {"", " (SDL fell back to its invisible driver)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    // Under the sanitizers: libdbus, which SDL's X11 driver loads, keeps a buffer to the end.
    const std::string env =
        std::string("env -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY ") +
        (*c.driver ? std::string("SDL_VIDEODRIVER=") + c.driver : "-u SDL_VIDEODRIVER") +
        " LSAN_OPTIONS=print_suppressions=0:suppressions=" +
        (testing::SourceDir() / "tests/net_window_lsan.supp").string() + " DISPLAY=" + display;
    const std::string line =
        "velmora: cannot open a window: no display answers at DISPLAY=" + display + c.says +
        "; to run without a display, use --headless --script FILE\n";
    Outcome plain = RunProgram("", env);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err, line);
    Outcome verbose = RunProgram("--verbose", env);
    EXPECT_EQ(verbose.status, 1);
    EXPECT_EQ(verbose.err.rfind(line, 0), 0u) << verbose.err;
    if (!*c.driver) {
      EXPECT_NE(verbose.err.find("XDG_RUNTIME_DIR", line.size()), std::string::npos) << verbose.err;
    }
  }
}
#endif

}  // namespace
}  // namespace velmora
