#include "app/app.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "app/manpage.h"
#include "app/outputs.h"
#include "core/file_system.h"
#include "core/files.h"
#include "core/machine.h"
#include "core/platform.h"
#include "core/recorder.h"
#include "core/shown_text.h"
#include "frontend/frontend.h"
#include "platform/common/end_signals.h"
#include "platform/headless/demo_recorder.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/script.h"
#include "platform/net/net_play.h"
#include "platform/posix/posix_file_system.h"
#if VELMORA_WINDOW
#include "platform/sdl/sdl_backend.h"
#endif

#ifndef VELMORA_DATADIR
#define VELMORA_DATADIR ""
#endif
#ifndef VELMORA_DATADIR_FROM_BINDIR
#define VELMORA_DATADIR_FROM_BINDIR "../share/velmora"
#endif

namespace velmora {

namespace {

constexpr const char* kVersion = "Velmora v1.0";

constexpr const char* kKeysText =
    "Keys: player 1 A up, Z down, X stop, S serve; player 2 Up, Down, End stop,\n"
    "\\ serve (or the key where a US keyboard has \\). Escape leaves a match, Pause\n"
    "pauses it.\n"
    "In the window: Alt+Enter or F11 fullscreen; F12 saves a screenshot as\n"
    "velmora-YYYYMMDD-HHMMSS.png in the current folder.\n"
    "Pads (window): first pad player 1, second player 2; D-pad or left stick moves, A\n"
    "serves (Enter on menus, yes at the exit question), B stops (Escape, no), Start\n"
    "or Back asks to leave the match.\n"
    "Over the network: one player runs --host, the other --join HOST; each steers\n"
    "their own paddle with either key set.";

// A description broken into lines for --help, which puts it in a column of about 48
// characters beside the option names, so the help fits an 80-column terminal.
std::string Wrap(std::string_view text) {
  constexpr std::size_t kWidth = 48;
  std::string out;
  std::size_t lineStart = 0;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    if (out.size() > lineStart && out.size() - lineStart + 1 + word.size() > kWidth) {
      out += '\n';
      lineStart = out.size();
    } else if (out.size() > lineStart) {
      out += ' ';
    }
    out += word;
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  return out;
}

struct Cli {
  CLI::App app{
      "Velmora: a two-paddle ball game for one player against the computer or two "
      "players on one keyboard or two game controllers.",
      "velmora"};
  Options options;
  std::string aspect = "on";
  std::string filter = "smooth";
  std::string keyRepeat = "off";
  bool playThroughFocusLoss = false;
  bool manPage = false;
  std::vector<std::string> hostPort;  // empty, or one port; "" when --host had no value

  Cli() {
    app.set_version_flag("--version", kVersion, "Print the version and exit");
    app.add_flag("--headless", options.headless,
                 Wrap("Run without a window, as fast as possible, playing the --script"));
    app.add_option("--script", options.script,
                   Wrap("Play a script of keys: headless, or in the window at the game's pace "
                        "(default: the keyboard plays)"))
        ->type_name("FILE");
    app.add_option("--record", options.record,
                   Wrap("Write what is typed, with the polls between keys, as a script to replay "
                        "(default: nothing is written)"))
        ->type_name("FILE");
    app.add_option("--speed", options.window.speed,
                   Wrap("Match passes per second, 30 to 1000 (default 140)"))
        ->check(CLI::Range(30, 1000).description(""))
        ->type_name("N");
    app.add_flag("--fullscreen", options.window.fullscreen,
                 Wrap("Start in desktop fullscreen (default: a window)"));
    app.add_option(
           "--aspect", aspect,
           Wrap("on: 4:3 as a PC monitor showed this mode (default); off: square pixels, 8:5"))
        ->check(CLI::IsMember({"on", "off"}).description(""))
        ->type_name("on|off");
    app.add_flag("--integer", options.window.integerScale,
                 Wrap("Whole pixels only: every game pixel the same whole block of screen pixels "
                      "(5 x 6 at 4:3 where it fits), letterboxed (default: fill the window)"));
    app.add_option(
           "--filter", filter,
           Wrap("smooth: whole-number nearest scaling, then a smoothed last step (default); "
                "nearest: nearest all the way"))
        ->check(CLI::IsMember({"smooth", "nearest"}).description(""))
        ->type_name("smooth|nearest");
    app.add_option("--scale", options.window.scale,
                   Wrap("Window width as N x 320, 1 to 12 (default 3: 960 x 720)"))
        ->check(CLI::Range(1, 12).description(""))
        ->type_name("N");
    app.add_option("--renderer", options.window.renderer,
                   Wrap("SDL render driver to use (default: chosen by what the machine has)"))
        ->type_name("NAME");
    app.add_option("--key-repeat", keyRepeat,
                   Wrap("off: a held match key acts once, as a tap does (default); on: the "
                        "keyboard's auto-repeat reaches the match too. Menus always repeat"))
        ->check(CLI::IsMember({"on", "off"}).description(""))
        ->type_name("on|off");
    app.add_flag("--no-pause-on-focus-loss", playThroughFocusLoss,
                 Wrap("Play on while another window has the keyboard (default: the match pauses)"));
    app.add_flag("--stats", options.window.stats,
                 Wrap("At exit, print passes and presents per second, pass timing and CPU time; "
                      "say which game controllers cannot be used (default off)"));
    app.add_option("--host", hostPort,
                   Wrap("Wait for player 2 to join over the network, on PORT (default 7345; 0 "
                        "for any free port); this side is player 1"))
        ->expected(0, 1)
        ->check(CLI::Validator(
            [](std::string& port) -> std::string {
              if (port.empty()) return {};
              if (port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos &&
                  std::stoi(port) <= 65535) {
                return {};
              }
              return "PORT must be a number from 0 to 65535, not '" + port + "'";
            },
            ""))
        ->type_name("[PORT]");
    app.add_option("--join", options.net.join,
                   Wrap("Join a game over the network as player 2 (port 7345 unless given)"))
        ->type_name("HOST[:PORT]");
    app.add_option("--bind", options.net.bind,
                   Wrap("With --host: listen on this IPv4 address only (default: all)"))
        ->type_name("ADDR");
    app.add_option("--net-delay", options.net.delay,
                   Wrap("Network play: keys take effect N polls after they are typed, 2 to 250 "
                        "(default: chosen from the measured round trip)"))
        ->check(CLI::Range(2, 250).description(""))
        ->type_name("N");
    app.add_option("--net-lag", options.net.lagMs,
                   Wrap("Network play, for trying: hold back this side's packets by MS, 0 to "
                        "2000 (default 0)"))
        ->check(CLI::Range(0, 2000).description(""))
        ->type_name("MS");
    app.add_option("--net-jitter", options.net.jitterMs,
                   Wrap("Network play, for trying: and by up to MS more at random, 0 to 2000 "
                        "(default 0)"))
        ->check(CLI::Range(0, 2000).description(""))
        ->type_name("MS");
    app.footer(kKeysText);
    // For the build, which writes the man page with it; not for players, so not in --help.
    app.add_flag("--man-page", manPage, "Print the man page in roff")->group("");
  }
};

}  // namespace

std::string HelpText() {
  Cli cli;
  return cli.app.help();
}

std::string WindowIconPath(const std::vector<std::string>& folders) {
  std::vector<std::filesystem::path> places{"."};
  places.insert(places.end(), folders.begin(), folders.end());
  std::error_code error;
  for (const std::filesystem::path& place : places) {
    if (!std::filesystem::is_directory(place / "gfx", error)) continue;
    std::filesystem::path icon = place / "gfx" / "icons" / "velmora-64.png";
    return std::filesystem::is_regular_file(icon, error) ? icon.string() : std::string();
  }
  return {};
}

std::string ManPageText() {
  Cli cli;
  std::vector<OptionDoc> docs;
  for (const CLI::Option* option : cli.app.get_options()) {
    if (option->get_group().empty()) continue;  // hidden
    OptionDoc doc;
    doc.names = option->get_name(false, true);
    for (std::size_t comma = doc.names.find(','); comma != std::string::npos;
         comma = doc.names.find(',', comma + 2)) {
      doc.names.insert(comma + 1, " ");
    }
    doc.argument = option->get_type_name();
    doc.description = option->get_description();
    std::replace(doc.description.begin(), doc.description.end(), '\n', ' ');
    docs.push_back(std::move(doc));
  }
  return ManPage(kVersion, docs);
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  Cli cli;
  ParsedCommandLine result;
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    cli.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::cout << cli.app.help();
    result.exitNow = 0;
    return result;
  } catch (const CLI::CallForVersion&) {
    std::cout << kVersion << "\n";
    result.exitNow = 0;
    return result;
  } catch (const CLI::ParseError& e) {
    // The message repeats what was typed; it reaches the terminal escaped.
    std::cerr << "velmora: " << ShownPath(e.what()) << "\n\n" << cli.app.help();
    result.exitNow = 2;
    return result;
  }
  if (cli.app.count("--host") > 0) {
    const bool given = !cli.hostPort.empty() && !cli.hostPort.front().empty();
    cli.options.net.hostPort = given ? std::stoi(cli.hostPort.front()) : net::kDefaultPort;
  }
  if (cli.manPage) {
    std::cout << ManPageText();
    result.exitNow = 0;
    return result;
  }
  cli.options.window.aspect = cli.aspect == "on";
  cli.options.window.smooth = cli.filter == "smooth";
  cli.options.window.keyRepeat = cli.keyRepeat == "on";
  cli.options.window.pauseOnFocusLoss = !cli.playThroughFocusLoss;
  const char* conflict = nullptr;
  if (cli.options.headless && !cli.options.script) conflict = "--headless needs --script FILE";
  if (cli.options.net.hostPort && cli.options.net.join) {
    conflict = "--host and --join: one machine hosts, the other joins";
  }
  if (!cli.options.net.bind.empty() && !cli.options.net.hostPort) conflict = "--bind needs --host";
  if (conflict) {
    std::cerr << "velmora: " << conflict << "\n\n" << cli.app.help();
    result.exitNow = 2;
    return result;
  }
  result.options = cli.options;
  return result;
}

namespace {

#if VELMORA_WINDOW
// The window's own options from what the command line asked of it.
WindowOptions ToWindowOptions(const WindowRequest& request) {
  WindowOptions options;
  options.speed = request.speed;
  options.fullscreen = request.fullscreen;
  options.aspect = request.aspect;
  options.integerScale = request.integerScale;
  options.smooth = request.smooth;
  options.scale = request.scale;
  options.renderer = request.renderer;
  options.stats = request.stats;
  options.keyRepeat = request.keyRepeat;
  options.pauseOnFocusLoss = request.pauseOnFocusLoss;
  return options;
}
#endif

// Whether a game started from a folder without gfx/ may play on other data.
// VELMORA_DATA_FALLBACK=0 turns that off, so that tests see only the folder they run in.
bool DataFallbackAllowed() {
  const char* setting = std::getenv("VELMORA_DATA_FALLBACK");
  return setting == nullptr || std::string_view(setting) != "0";
}

// Where the game looks for its gfx folder after the current folder: the folder named by
// VELMORA_DATA_DIR (./play names the repository, so the game plays from any folder), then
// where an installed game keeps it: the data folder as seen from the binary's folder (so an
// install under any prefix finds its data), then where the build was configured to install it.
std::vector<std::string> DataFolders(FileSystem& files) {
  std::vector<std::string> folders;
  if (!DataFallbackAllowed()) return folders;
  if (const char* named = std::getenv("VELMORA_DATA_DIR"); named && *named) {
    folders.push_back(named);
  }
  std::filesystem::path exe = files.ProgramPath();
  if (!exe.empty()) {
    folders.push_back(
        (exe.parent_path() / VELMORA_DATADIR_FROM_BINDIR).lexically_normal().string());
  }
  if (std::string(VELMORA_DATADIR).size() > 0) folders.push_back(VELMORA_DATADIR);
  return folders;
}

// Keeps the machine's file system installed while the program runs.
class InstalledFileSystem {
 public:
  InstalledFileSystem() { InstallFileSystem(&files_); }
  ~InstalledFileSystem() { InstallFileSystem(nullptr); }
  FileSystem& Files() { return files_; }

 private:
  PosixFileSystem files_;
};

}  // namespace

int PlaySession(Backend& backend, DemoRecorder* recorder) {
  SetInputListener(recorder);
  InstallBackend(&backend);
  int status = RunGame();
  // Nothing may keep pointing at what lives only in this call.
  InstallBackend(nullptr);
  SetInputListener(nullptr);
  // Every way the game ends comes back here (the farewell, a closed window, an end signal, a
  // used-up script, a fatal error): the recording is completed on each of them.
  if (recorder) {
    std::string error;
    if (!recorder->Finish(&error)) {
      std::cerr << "velmora: cannot write the demo: " << error << "\n";
      return status == 0 ? 1 : status;
    }
  }
  return status;
}

namespace {

// Network play on `inner` from program start, on the machine set up by RunFromCommandLine.
// `recorder` hears the merged keys of both players in every case (a desync writes them out);
// its file, when --record began one, is completed at the end.
int RunOverNetwork(Backend& inner, net::WaitingScreen& screen, const Options& options,
                   bool scripted, DemoRecorder& recorder) {
  net::NetRun run;
  run.version = kVersion;
  run.speed = options.window.speed;
  run.scripted = scripted;
  run.stats = options.window.stats;
  int status =
      net::PlayOverNetwork(inner, screen, options.net, run, recorder, [] { return RunGame(); });
  if (options.record) {
    std::string error;
    if (!recorder.Finish(&error)) {
      std::cerr << "velmora: cannot write the demo: " << error << "\n";
      return status == 0 ? 1 : status;
    }
  }
  return status;
}

#if VELMORA_WINDOW
// The window shows the wait for the other machine over the game's picture.
class WindowWaitingScreen : public net::WaitingScreen {
 public:
  explicit WindowWaitingScreen(SdlBackend& window) : window_(window) {}
  void Show(const std::vector<std::string>& lines) override { window_.ShowNotice(lines); }
  void Hide() override { window_.HideNotice(); }

 private:
  SdlBackend& window_;
};
#endif

// Network play, headless from a script or in the window.
int RunNetworkGame(const Options& options, std::optional<Script> script, DemoRecorder& recorder) {
  if (options.headless) {
    EndSignals signals;
    HeadlessBackend backend(std::move(*script));
    net::NoWaitingScreen screen;
    return RunOverNetwork(backend, screen, options, true, recorder);
  }
#if VELMORA_WINDOW
  // Neither machine may stop while the other plays on: network play never pauses.
  WindowOptions windowOptions = ToWindowOptions(options.window);
  windowOptions.pauseOnFocusLoss = false;
  windowOptions.pauseKey = false;
  SdlBackend window(windowOptions);
  std::string error;
  if (!window.Open(&error)) {
    std::cerr << "velmora: cannot open a window: " << error
              << "; to run without a display, use --headless --script FILE\n";
    return 1;
  }
  WindowWaitingScreen screen(window);
  int status;
  if (script) {
    window.SetTypingEnabled(false);
    ScriptedBackend scripted(window, std::move(*script));
    status = RunOverNetwork(scripted, screen, options, true, recorder);
  } else {
    status = RunOverNetwork(window, screen, options, false, recorder);
  }
  if (options.window.stats) std::cerr << window.StatsReport();
  return status;
#else
  std::cerr << "velmora: this build has no window; to play over the network without one, use "
               "--headless --script FILE\n";
  return 1;
#endif
}

}  // namespace

int RunFromCommandLine(int argc, char** argv) {
  // A reader of standard output that goes away must not end the game before it has finished
  // its files, nor may a closed stream lend its number to one of them.
  GuardStandardStreams();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (parsed.exitNow) return *parsed.exitNow;
  const Options& options = parsed.options;

  std::optional<Script> script;
  if (options.script) {
    std::string error;
    script = LoadScript(*options.script, &error);
    if (!script) {
      std::cerr << error << "\n";
      return 2;
    }
  }

  // The machine as at program start, on this machine's files and the installed data.
  InstalledFileSystem files;
  ResetMachine();
  SetDataFolders(DataFolders(files.Files()));

  // Outputs are checked before anything is played, so that a mistake costs no game and no file.
  std::string problems =
      OutputProblems(options.script, script ? &*script : nullptr, options.record);
  if (!problems.empty()) {
    std::cerr << problems;
    return 2;
  }
  // From here an end signal ends the game at its first poll, with the recording completed;
  // before, it ends the program at once, when there is nothing of the player's to keep yet.
  EndSignals signals;
  DemoRecorder recorder;
  if (options.record) {
    std::string error;
    if (!recorder.Begin(*options.record, &error)) {
      std::cerr << "velmora: cannot record to " << error << "\n";
      return 2;
    }
  }
  DemoRecorder* recording = options.record ? &recorder : nullptr;
  if (options.net.Active()) return RunNetworkGame(options, std::move(script), recorder);

  if (options.headless) {
    HeadlessBackend backend(std::move(*script));
    return PlaySession(backend, recording);
  }

#if VELMORA_WINDOW
  WindowOptions windowOptions = ToWindowOptions(options.window);
  windowOptions.icon = WindowIconPath(DataFolders(files.Files()));
  SdlBackend window(windowOptions);
  std::string error;
  if (!window.Open(&error)) {
    std::cerr << "velmora: cannot open a window: " << error
              << "; to run without a display, use --headless --script FILE\n";
    return 1;
  }
  int status;
  if (script) {
    // A demo played in the window: the script types, the player only watches.
    window.SetTypingEnabled(false);
    ScriptedBackend scripted(window, std::move(*script));
    status = PlaySession(scripted, recording);
  } else {
    status = PlaySession(window, recording);
  }
  if (options.window.stats) std::cerr << window.StatsReport();
  return status;
#else
  std::cerr << "velmora: this build has no window; to play a script without one, use "
               "--headless --script FILE\n";
  return 1;
#endif
}

}  // namespace velmora
