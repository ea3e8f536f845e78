#include "app/app.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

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
#include "platform/posix/posix_file_system.h"
#if VELMORA_WINDOW
#include "platform/sdl/sdl_backend.h"
#endif

#ifndef VELMORA_DATADIR
#define VELMORA_DATADIR ""
#endif
#ifndef VELMORA_RELATIVE_DATADIR
#define VELMORA_RELATIVE_DATADIR "share/velmora"
#endif

namespace velmora {

namespace {

constexpr const char* kVersion = "Velmora v1.0";

struct Cli {
  CLI::App app{
      "Velmora: a two-paddle ball game for one player against the computer or two "
      "players on one keyboard or two game controllers.",
      "velmora"};
  Options options;
  std::string aspect = "on";
  std::string filter = "smooth";

  Cli() {
    app.set_version_flag("--version", kVersion, "Print the version and exit");
    app.add_flag("--headless", options.headless,
                 "Run without a window, as fast as possible, driven by --script");
    app.add_option("--script", options.script,
                   "Play a script of keys (headless, or in the window at the game's pace)")
        ->type_name("FILE");
    app.add_option("--record", options.record,
                   "Write what is typed, with the polls between keys, as a script")
        ->type_name("FILE");
    app.add_option("--speed", options.window.speed, "Match passes per second (default 140)")
        ->check(CLI::Range(30, 1000).description(""))
        ->type_name("N");
    app.add_flag("--fullscreen", options.window.fullscreen, "Start in desktop fullscreen");
    app.add_option("--aspect", aspect,
                   "on: 4:3 as a PC monitor showed this mode (default); off: square pixels")
        ->check(CLI::IsMember({"on", "off"}).description(""))
        ->type_name("on|off");
    app.add_flag("--integer", options.window.integerScale,
                 "Snap the picture to whole-number scales");
    app.add_option("--filter", filter,
                   "smooth: whole-number nearest scaling, then a smoothed last step (default); "
                   "nearest: nearest all the way")
        ->check(CLI::IsMember({"smooth", "nearest"}).description(""))
        ->type_name("smooth|nearest");
    app.add_option("--scale", options.window.scale, "Window width as N x 320 (default 3)")
        ->check(CLI::Range(1, 12).description(""))
        ->type_name("N");
    app.add_option("--renderer", options.window.renderer,
                   "SDL render driver to use (default: chosen by what the machine has)")
        ->type_name("NAME");
    app.add_flag("--stats", options.window.stats,
                 "At exit, print passes and presents per second, pass timing and CPU time; "
                 "say which game controllers cannot be used");
    app.footer(
        "Keys: player 1 A up, Z down, X stop, S serve; player 2 Up, Down, End stop, \\ serve;\n"
        "Escape leaves a match. In the window: Alt+Enter or F11 fullscreen, F12 screenshot.\n"
        "Pads (window): first pad player 1, second player 2; D-pad or left stick moves, A\n"
        "serves (Enter on menus, yes at the exit question), B stops (Escape, no), Start or\n"
        "Back asks to leave the match.");
  }
};

}  // namespace

std::string HelpText() {
  Cli cli;
  return cli.app.help();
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
  cli.options.window.aspect = cli.aspect == "on";
  cli.options.window.smooth = cli.filter == "smooth";
  if (cli.options.headless && !cli.options.script) {
    std::cerr << "velmora: --headless needs --script FILE\n\n" << cli.app.help();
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
  return options;
}
#endif

// Whether a game started from a folder without gfx/ may play on the installed data.
// VELMORA_DATA_FALLBACK=0 turns that off, so that tests see only the folder they run in.
bool DataFallbackAllowed() {
  const char* setting = std::getenv("VELMORA_DATA_FALLBACK");
  return setting == nullptr || std::string_view(setting) != "0";
}

// Where an installed game keeps its gfx folder: beside the binary's prefix (so an install under
// any prefix finds its data), then where the build was configured to install it.
std::vector<std::string> InstalledDataFolders(FileSystem& files) {
  std::vector<std::string> folders;
  if (!DataFallbackAllowed()) return folders;
  std::filesystem::path exe = files.ProgramPath();
  if (!exe.empty()) {
    folders.push_back((exe.parent_path().parent_path() / VELMORA_RELATIVE_DATADIR).string());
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
  SetDataFolders(InstalledDataFolders(files.Files()));

  // Outputs are checked before anything is played, so that a mistake costs no game and no file.
  std::string problems =
      OutputProblems(options.script, script ? &*script : nullptr, options.record);
  if (!problems.empty()) {
    std::cerr << problems;
    return 2;
  }
  DemoRecorder recorder;
  if (options.record) {
    std::string error;
    if (!recorder.Begin(*options.record, &error)) {
      std::cerr << "velmora: cannot record to " << error << "\n";
      return 2;
    }
  }
  DemoRecorder* recording = options.record ? &recorder : nullptr;

  if (options.headless) {
    EndSignals signals;
    HeadlessBackend backend(std::move(*script));
    return PlaySession(backend, recording);
  }

#if VELMORA_WINDOW
  SdlBackend window(ToWindowOptions(options.window));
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
