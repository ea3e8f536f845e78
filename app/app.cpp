#include "app/app.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>

#include "app/option_table.h"
#include "app/options.h"
#include "app/outputs.h"
#include "app/settings.h"
#include "core/file_system.h"
#include "core/files.h"
#include "core/machine.h"
#include "core/platform.h"
#include "core/recorder.h"
#include "core/screen.h"
#include "frontend/frontend.h"
#include "platform/common/end_signals.h"
#include "platform/headless/demo_recorder.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/script.h"
#include "platform/net/net_play.h"
#if VELMORA_ONLINE
#include "platform/online/online_play.h"
#endif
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

#if VELMORA_WINDOW
// How long the farewell, or the notice that the other player is gone, stays in the window
// unless a key is pressed.
constexpr double kFarewellMs = 4000;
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

#if VELMORA_WINDOW
// The window shows the wait for the other machine over the game's picture.
class WindowWaitingScreen : public net::WaitingScreen {
 public:
  explicit WindowWaitingScreen(SdlBackend& window) : window_(window) {}
  void Show(const std::vector<std::string>& lines) override { window_.ShowNotice(lines); }
  void Hide() override { window_.HideNotice(); }
  bool GaveUp() override { return window_.TakeNoticeEscape(); }
  void ShowEnd(const std::vector<std::string>& lines) override {
    window_.HoldNotice(lines, kFarewellMs);
  }

 private:
  SdlBackend& window_;
};
#endif

// What is played on the backends the command line chose: `shown` shows the game (headless, the
// window, or a script typing in the window), `screen` shows a wait for the other machine, and
// `scripted` says that a script types every key, so that its end ends the game.
using PlayOn = std::function<int(Backend& shown, net::WaitingScreen& screen, bool scripted)>;

// Builds the backends for `options`, the same for local and network play: headless on the
// script, or the window (a script, when there is one, types in it while the player watches).
// Runs `play` on them and prints the window's figures after it when --stats asks. Returns
// play's status, or 1 when there is no window to play in. The window's icon is looked for in
// `dataFolders`.
int PlayOnBackends(const Options& options, std::optional<Script> script,
                   [[maybe_unused]] const std::vector<std::string>& dataFolders,
                   const PlayOn& play) {
  if (options.headless) {
    HeadlessBackend backend(std::move(*script));
    net::NoWaitingScreen screen;
    return play(backend, screen, true);
  }
#if VELMORA_WINDOW
  WindowOptions windowOptions = options.window;
  windowOptions.icon = WindowIconPath(dataFolders);
  if (options.net.Active()) {
    // Neither machine may stop while the other plays on: network play never pauses.
    windowOptions.pauseOnFocusLoss = false;
    windowOptions.pauseKey = false;
    // Two windows of one game side by side: each says whose it is.
    windowOptions.title = options.net.join ? "Velmora - player 2" : "Velmora - player 1 (host)";
  }
  SdlBackend window(windowOptions);
  std::string error;
  if (!window.Open(&error)) {
    std::cerr << "velmora: cannot open a window: " << error
              << "; to run without a display, use --headless --script FILE\n";
    if (options.verbose) std::cerr << window.StartUpMessages();
    return 1;
  }
  WindowWaitingScreen screen(window);
  int status;
  if (script) {
    // A demo played in the window: the script types, the player only watches.
    window.SetTypingEnabled(false);
    ScriptedBackend scripted(window, std::move(*script));
    status = play(scripted, screen, true);
  } else {
    status = play(window, screen, false);
    // Chosen from the desktop's menu, the game has no terminal to say goodbye on: the
    // farewell shows in the window for a moment too. In network play both games come to it
    // at the same poll, so both windows show it, as the one window of local play does.
    if (display.mode == ScreenMode::kText) window.HoldTextScreen(kFarewellMs);
  }
  if (options.window.stats) std::cerr << window.StatsReport();
  return status;
#else
  std::cerr << "velmora: this build has no window; to play "
            << (options.net.Active() ? "over the network" : "a script")
            << " without one, use --headless --script FILE\n";
  return 1;
#endif
}

}  // namespace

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

int PlaySession(Backend& backend, DemoRecorder* recorder,
                const std::function<int(Backend&)>& game) {
  int status;
  if (game) {
    status = game(backend);
  } else {
    SetInputListener(recorder);
    InstallBackend(&backend);
    status = RunGame();
    // Nothing may keep pointing at what lives only in this call.
    InstallBackend(nullptr);
    SetInputListener(nullptr);
  }
  // Every way the game ends comes back here (the farewell, a closed window, an end signal, a
  // used-up script, a fatal error, the other player gone): the recording is completed on each.
  if (recorder) {
    std::string error;
    if (!recorder->Finish(&error)) {
      std::cerr << "velmora: cannot write the demo: " << error << "\n";
      return status == 0 ? 1 : status;
    }
  }
  return status;
}

int RunFromCommandLine(int argc, char** argv, const net::Meeting& meet) {
  // A reader of standard output that goes away must not end the game before it has finished
  // its files, nor may a closed stream lend its number to one of them.
  GuardStandardStreams();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  ParsedCommandLine parsed = ReadOptions(arguments);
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
  const std::vector<std::string> dataFolders = DataFolders(files.Files());
  SetDataFolders(dataFolders);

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
  const PlayOn play = [&](Backend& shown, net::WaitingScreen& screen, bool scripted) {
    if (!options.net.Active()) return PlaySession(shown, recording);
    // Over the network the recorder hears the merged keys of both players in every case (a
    // desync writes them out); its file, when --record began one, is completed at the end.
    net::NetRun run;
    run.version = kVersion;
    run.speed = options.window.speed;
    run.scripted = scripted;
    run.stats = options.window.stats;
    run.signalEndsWell = !options.headless;
    run.meet = meet;
#if VELMORA_ONLINE
    if (!run.meet && (options.net.online || !options.net.room.empty())) {
      run.meet =
          online::RoomMeeting({options.net.rendezvous, options.net.relay, options.net.relayOnly,
                               options.net.room, options.window.stats});
    }
#endif
    run.outputHarm = [&options](const std::string& path) {
      return OutputHarm(options.script, options.record, path);
    };
    return PlaySession(shown, recording, [&](Backend& inner) {
      return net::PlayOverNetwork(inner, screen, options.net, run, recorder,
                                  [] { return RunGame(); });
    });
  };
  return PlayOnBackends(options, std::move(script), dataFolders, play);
}

}  // namespace velmora
