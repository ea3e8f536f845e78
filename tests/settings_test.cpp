// The settings file: what it sets, what it refuses and says, the command line over it, and
// --write-settings writing it back with the player's own lines kept.

#include "app/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/option_table.h"
#include "test_support.h"
#if VELMORA_WINDOW
#include "platform/sdl/key_names.h"
#endif

namespace velmora {
namespace {

using testing::Outcome;
using testing::RunProgram;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The options in force for a settings file and a command line, read as the game reads them.
struct InForce {
  Options options;
  std::vector<std::string> problems;
};

InForce Read(const std::string& text, const std::vector<std::string>& commandLine = {}) {
  KeyNameCheck checkKey, checkPad;
#if VELMORA_WINDOW
  checkKey = KeyNameProblem;
  checkPad = PadButtonProblem;
#endif
  SettingsRead read = ReadSettings("velmora.ini", text, OptionProblem, checkKey, checkPad);
  ParsedCommandLine parsed = ParseCommandLine(commandLine, read.arguments);
  EXPECT_FALSE(parsed.exitNow);
  parsed.options.window.keys = read.keys;
  parsed.options.window.pads = read.pads;
  return {parsed.options, read.problems};
}

TEST(Settings, FilesGiveTheOptionsInForceAndSayWhatIsWrong) {
  struct Case {
    const char* what;
    const char* text;
    std::function<void(const WindowOptions&)> check;
    std::vector<std::string> problems;  // each "velmora.ini:LINE: ..." begins like one of these
  };
  const WindowOptions defaults;
  const Case cases[] = {
    {"empty: the defaults",
     "",
     [&](const WindowOptions& w) {
       EXPECT_EQ(w.scale, defaults.scale);
       EXPECT_EQ(w.speed, defaults.speed);
       EXPECT_FALSE(w.holdToMove);
       EXPECT_TRUE(w.keys.empty());
     },
     {}},
    {"every window and play setting",
     "# mine\n[window]\nscale = 2\nfullscreen = true\naspect = off\ninteger = true\n"
     "filter = nearest\nrenderer = software\n\n[play]\nspeed = 200\nkey-repeat = on\n"
     "pause-on-focus-loss = false\nhold-to-move = true\nstats = yes\n",
     [](const WindowOptions& w) {
       EXPECT_EQ(w.scale, 2);
       EXPECT_TRUE(w.fullscreen);
       EXPECT_FALSE(w.aspect);
       EXPECT_TRUE(w.integerScale);
       EXPECT_FALSE(w.smooth);
       EXPECT_EQ(w.renderer, "software");
       EXPECT_EQ(w.speed, 200);
       EXPECT_TRUE(w.keyRepeat);
       EXPECT_FALSE(w.pauseOnFocusLoss);
       EXPECT_TRUE(w.holdToMove);
       EXPECT_TRUE(w.stats);
     },
     {}},
    {"spaces, case and Windows line ends",
     "  [Window]  \r\n  SCALE=5\r\nFullscreen =ON\r\n",
     [](const WindowOptions& w) {
       EXPECT_EQ(w.scale, 5);
       EXPECT_TRUE(w.fullscreen);
     },
     {}},
    {"bad values are left out, the good ones kept",
     "[window]\nscale = 13\nfullscreen = maybe\naspect = wide\nfilter = blur\n[play]\n"
     "speed = fast\nhold-to-move = true\n",
     [&](const WindowOptions& w) {
       EXPECT_EQ(w.scale, defaults.scale);
       EXPECT_FALSE(w.fullscreen);
       EXPECT_TRUE(w.aspect);
       EXPECT_TRUE(w.smooth);
       EXPECT_EQ(w.speed, defaults.speed);
       EXPECT_TRUE(w.holdToMove);
     },
     {"velmora.ini:2: scale = 13: ", "velmora.ini:3: fullscreen must be true or false",
      "velmora.ini:4: aspect must be on or off",
      "velmora.ini:5: filter = blur: ", "velmora.ini:7: speed = fast: "}},
    {"unknown names, sections and lines",
     "[window]\nzoom = 2\n[sound]\nvolume = 11\nscale = 4\n[play]\njust words\nscale = 2\n"
     "speed = 100\n",
     [&](const WindowOptions& w) {
       EXPECT_EQ(w.scale, defaults.scale);
       EXPECT_EQ(w.speed, 100);
     },
     {"velmora.ini:2: unknown setting 'zoom'", "velmora.ini:3: unknown section [sound]",
      "velmora.ini:7: 'just words' is not", "velmora.ini:8: scale belongs in [window]"}},
    {"a name set twice: the first stands",
     "[window]\nscale = 2\nscale = 4\n",
     [](const WindowOptions& w) { EXPECT_EQ(w.scale, 2); },
     {"velmora.ini:3: scale is set already on line 2"}},
    {"keys, and a key bound to two actions",
     "[keys]\nplayer1.up = q, scancode:W\nplayer1.down = Q\nplayer2.serve = Return\n"
     "player1.up = e\nplayer3.up = r\n",
     [](const WindowOptions& w) {
       EXPECT_EQ(w.keys, (std::vector<KeyBinding>{{"player1.up", "q"},
                                                  {"player1.up", "scancode:W"},
                                                  {"player2.serve", "Return"}}));
     },
     {"velmora.ini:3: player1.down = Q: Q is bound to player1.up already on line 2",
      "velmora.ini:5: player1.up is set already on line 2",
      "velmora.ini:6: unknown key action 'player3.up'"}},
    {"pad buttons, one bound twice for one pad, and the same names in [keys]",
     "[pads]\nplayer1.serve = x, LeftShoulder\nplayer1.stop = X\nplayer2.serve = x\n"
     "menu.enter = a\nmenu.up = nothing, a\nmenu.down = \nplayer1.serve = y\nplayer0.up = a\n"
     "[keys]\nplayer1.serve = q\n",
     [](const WindowOptions& w) {
       // A button is bound once for player 1's pad, once for player 2's and once for the menus.
       EXPECT_EQ(w.pads, (std::vector<KeyBinding>{{"player1.serve", "x"},
                                                  {"player1.serve", "LeftShoulder"},
                                                  {"player2.serve", "x"},
                                                  {"menu.enter", "a"}}));
       EXPECT_EQ(w.keys, (std::vector<KeyBinding>{{"player1.serve", "q"}}));
     },
     {"velmora.ini:3: player1.stop = X: X is bound to player1.serve already on line 2; this "
      "binding is left out",
      "velmora.ini:6: menu.up = nothing, a: no pad button is called 'nothing'",
      "velmora.ini:7: menu.down = : an empty button name",
      "velmora.ini:8: player1.serve is set already on line 2",
      "velmora.ini:9: unknown pad action 'player0.up'"}},
#if VELMORA_WINDOW
    {"key names SDL does not know",
     "[keys]\nmenu.enter = Enterr\nmenu.escape = scancode:Nowhere\nmenu.up = Keypad 8,\n",
     [](const WindowOptions& w) { EXPECT_TRUE(w.keys.empty()); },
     {"velmora.ini:2: menu.enter = Enterr: no key is called 'Enterr'",
      "velmora.ini:3: menu.escape = scancode:Nowhere: no key is at 'Nowhere'",
      "velmora.ini:4: menu.up = Keypad 8,: an empty key name"}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InForce read = Read(c.text);
    c.check(read.options.window);
    ASSERT_EQ(read.problems.size(), c.problems.size()) << ::testing::PrintToString(read.problems);
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_EQ(read.problems[i].rfind(c.problems[i], 0), 0u) << read.problems[i];
    }
  }
}

TEST(Settings, TheRendezvousOfAGameOnlineComesFromTheFileUnlessTheCommandLineSaysAnother) {
  const std::string file = "[net]\nrendezvous = mqtt://rooms.example.org\n";
  EXPECT_EQ(Read(file).options.net.rendezvous, "mqtt://rooms.example.org");
  EXPECT_TRUE(Read(file).problems.empty());
  EXPECT_EQ(Read(file, {"--rendezvous", "mqtt://other.example.org:1884"}).options.net.rendezvous,
            "mqtt://other.example.org:1884");
  // The relay's address carries its password: the file does not keep it.
  InForce relay = Read("[net]\nrelay = turn://user:secret@relay.example.org\n");
  EXPECT_TRUE(relay.options.net.relay.empty());
  ASSERT_EQ(relay.problems.size(), 1u);
  EXPECT_EQ(relay.problems[0].rfind("velmora.ini:2: ", 0), 0u) << relay.problems[0];
}

TEST(Settings, TheCommandLineOverridesTheFile) {
  const char* text =
      "[window]\nscale = 2\naspect = off\nfilter = nearest\n[play]\nspeed = 200\n"
      "key-repeat = on\n";
  InForce read =
      Read(text, {"--scale", "6", "--aspect", "on", "--speed", "90", "--no-pause-on-focus-loss"});
  const WindowOptions& w = read.options.window;
  EXPECT_EQ(w.scale, 6);
  EXPECT_TRUE(w.aspect);
  EXPECT_EQ(w.speed, 90);
  EXPECT_FALSE(w.pauseOnFocusLoss);
  // What the command line leaves alone stays as the file says.
  EXPECT_FALSE(w.smooth);
  EXPECT_TRUE(w.keyRepeat);
}

TEST(Settings, EverySwitchTheFileSetsTheCommandLineTurnsTheOtherWay) {
  struct Switch {
    const char* section;
    const char* name;
    std::function<bool(const WindowOptions&)> get;
    std::vector<std::string> off, on;  // the command line's words for each way
  };
  const Switch switches[] = {
      {"window",
       "fullscreen",
       [](const WindowOptions& w) { return w.fullscreen; },
       {"--no-fullscreen"},
       {"--fullscreen"}},
      {"window",
       "integer",
       [](const WindowOptions& w) { return w.integerScale; },
       {"--no-integer"},
       {"--integer"}},
      {"window",
       "aspect",
       [](const WindowOptions& w) { return w.aspect; },
       {"--aspect", "off"},
       {"--aspect", "on"}},
      {"play",
       "hold-to-move",
       [](const WindowOptions& w) { return w.holdToMove; },
       {"--no-hold-to-move"},
       {"--hold-to-move"}},
      {"play",
       "key-repeat",
       [](const WindowOptions& w) { return w.keyRepeat; },
       {"--key-repeat", "off"},
       {"--key-repeat", "on"}},
      {"play",
       "pause-on-focus-loss",
       [](const WindowOptions& w) { return w.pauseOnFocusLoss; },
       {"--no-pause-on-focus-loss"},
       {"--pause-on-focus-loss"}},
      {"play",
       "stats",
       [](const WindowOptions& w) { return w.stats; },
       {"--no-stats"},
       {"--stats"}},
  };
  // Every setting that takes true, and not any word, is a switch of the table.
  for (const auto& setting : SettingNames()) {
    const std::string& section = setting.first;
    const std::string& name = setting.second;
    if (section == "keys" || section == "pads") continue;
    auto takes = [&](const std::string& value) {
      return Read("[" + section + "]\n" + name + " = " + value + "\n").problems.empty();
    };
    const bool isSwitch = takes("true") && !takes("maybe");
    const bool listed = std::any_of(std::begin(switches), std::end(switches),
                                    [&](const Switch& s) { return name == s.name; });
    EXPECT_EQ(isSwitch, listed) << name;
  }
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.name);
    const std::string section = std::string("[") + s.section + "]\n";
    for (bool inFile : {true, false}) {
      const std::string text = section + s.name + (inFile ? " = true\n" : " = false\n");
      EXPECT_EQ(s.get(Read(text).options.window), inFile);
      // The command line's other way wins; its same way changes nothing.
      InForce turned = Read(text, inFile ? s.off : s.on);
      EXPECT_TRUE(turned.problems.empty());
      EXPECT_EQ(s.get(turned.options.window), !inFile);
      EXPECT_EQ(s.get(Read(text, inFile ? s.on : s.off).options.window), inFile);
    }
    // A flag and its negation on the command line alone: the last one stands.
    if (s.off.size() == 1) {
      EXPECT_FALSE(s.get(Read("", {s.on[0], s.off[0]}).options.window));
      EXPECT_TRUE(s.get(Read("", {s.off[0], s.on[0]}).options.window));
    }
  }
}

TEST(Settings, WriteSettingsKeepsThePlayersLinesAndReadsBackTheSame) {
  testing::InTempFolder folder;
  const std::string mine =
      "# my settings\n[window]\n# big, for the TV\nscale = 2\nshader = crt\n\n[keys]\n"
      "player1.up = q\n# left hand\n[later]\nwhatever = 1\n[pads]\nplayer1.serve = X, Y\n";
  WriteWhole("mine.ini", mine);
  Outcome wrote = RunProgram("--settings mine.ini --write-settings --scale 4 --hold-to-move");
  EXPECT_EQ(wrote.status, 0) << wrote.err;
  EXPECT_EQ(wrote.out, "velmora: settings written to mine.ini\n");
  const std::string text = ReadWhole("mine.ini");
  // The player's comments, unknown lines and keys are there, in their order; the value in force
  // replaced the old one in place.
  std::size_t at = 0;
  for (const char* kept :
       {"# my settings\n", "[window]\n", "# big, for the TV\n", "scale = 4\n", "shader = crt\n",
        "[keys]\n", "player1.up = q\n", "# left hand\n", "[later]\n", "whatever = 1\n", "[pads]\n",
        "player1.serve = x, y\n", "player2.serve = a\n", "menu.enter = a, start\n", "[play]\n",
        "hold-to-move = true\n"}) {
    const std::size_t found = text.find(kept, at);
    ASSERT_NE(found, std::string::npos) << kept << " in\n" << text;
    at = found + std::string(kept).size();
  }
  // Every setting is written once, each with the comment above it that says what it does; the
  // pads' every action once, with the buttons in force.
  const std::string pads =
      text.substr(text.find("[pads]\n"), text.find("[play]\n") - text.find("[pads]\n"));
  for (const auto& [section, name] : SettingNames()) {
    if (section == "keys") continue;
    if (section == "pads") {
      const std::size_t first = pads.find("\n" + name + " = ");
      EXPECT_NE(first, std::string::npos) << name;
      EXPECT_EQ(pads.find("\n" + name + " =", first + 1), std::string::npos) << name;
      continue;
    }
    const std::size_t first = text.find("\n" + name + " =");
    EXPECT_NE(first, std::string::npos) << name;
    EXPECT_EQ(text.find("\n" + name + " =", first + 1), std::string::npos) << name;
  }
  EXPECT_NE(text.find("# start in desktop fullscreen: true or false\nfullscreen = false\n"),
            std::string::npos);
  // Read back, it gives the same options in force, and writing it again changes nothing.
  InForce again = Read(text);
  EXPECT_EQ(again.options.window.scale, 4);
  EXPECT_EQ(again.options.window.pads.size(), 15u) << "the 12 actions' buttons, 3 of them two";
  EXPECT_TRUE(again.options.window.holdToMove);
  EXPECT_EQ(again.problems.size(), 2u)
      << ::testing::PrintToString(again.problems);  // shader, [later]
  EXPECT_EQ(RunProgram("--settings mine.ini --write-settings").status, 0);
  EXPECT_EQ(ReadWhole("mine.ini"), text);
}

TEST(Settings, TheDefaultPlaceAndAFolderThatCannotTakeTheFile) {
  testing::InTempFolder folder;
  // With XDG_CONFIG_HOME the file goes below it, its velmora folder made; with HOME alone,
  // below ~/.config.
  Outcome xdg = RunProgram("--write-settings --speed 77", "XDG_CONFIG_HOME=$PWD/config");
  EXPECT_EQ(xdg.status, 0) << xdg.err;
  EXPECT_NE(ReadWhole("config/velmora/velmora.ini").find("speed = 77\n"), std::string::npos);
  Outcome home = RunProgram("--write-settings", "env -u XDG_CONFIG_HOME HOME=$PWD/home");
  EXPECT_EQ(home.status, 0) << home.err;
  EXPECT_TRUE(std::filesystem::exists("home/.config/velmora/velmora.ini"));
  // A folder that is a file, or one that cannot be made: refused with the reason, status 1, and
  // nothing left behind.
  WriteWhole("plain", "not a folder");
  for (const char* place : {"plain/velmora.ini", "/proc/velmora/velmora.ini"}) {
    Outcome refused = RunProgram(std::string("--write-settings --settings ") + place);
    EXPECT_EQ(refused.status, 1) << place;
    EXPECT_EQ(refused.err.rfind("velmora: settings not written: ", 0), 0u) << refused.err;
  }
  EXPECT_EQ(ReadWhole("plain"), "not a folder");
}

TEST(Settings, HeadlessRunsReadNoSettingsFileUnlessNamed) {
  testing::InTempFolder folder;
  std::filesystem::create_directories("config/velmora");
  WriteWhole("config/velmora/velmora.ini", "[window]\nscale = nine\n");
  WriteWhole("bad.ini", "[play]\nspeed = 1\n");
  WriteWhole("s.txt", "wait 1\n");
  const std::string env = "XDG_CONFIG_HOME=$PWD/config";
  // The default file is not read headless: the script plays as with no file at all.
  const Outcome plain = RunProgram("--headless --script s.txt");
  Outcome quiet = RunProgram("--headless --script s.txt", env);
  EXPECT_EQ(quiet.status, plain.status);
  EXPECT_EQ(quiet.err, plain.err);
  // A named one is, and its bad line is said once, first; the game goes on as ever.
  Outcome named = RunProgram("--headless --script s.txt --settings bad.ini", env);
  EXPECT_EQ(named.status, plain.status);
  EXPECT_EQ(named.err, "bad.ini:2: speed = 1: Value 1 not in range 30 to 1000\n" + plain.err);
  // A missing file is no mistake.
  Outcome missing = RunProgram("--headless --script s.txt --settings none.ini", env);
  EXPECT_EQ(missing.status, plain.status);
  EXPECT_EQ(missing.err, plain.err);
  // --no-settings reads none, even the default where a window would read it.
  EXPECT_EQ(RunProgram("--no-settings --write-settings", env).status, 1);
}

}  // namespace
}  // namespace velmora
