// The game in a web page: the page's script has set up the canvas and the text screen; the
// game runs on the web backend and the page learns how it ended. Once the page has paired with
// another player online, the game starts afresh over their connection, in lockstep as two
// desktops play, and after it the page's own game again.

#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/file_system.h"
#include "core/machine.h"
#include "core/platform.h"
#include "frontend/frontend.h"
#include "platform/headless/demo_recorder.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/script.h"
#include "platform/net/net_play.h"
#include "platform/posix/posix_file_system.h"
#include "platform/web/web_backend.h"
#include "platform/web/web_keys.h"
#include "platform/web/web_transport.h"

namespace {

velmora::WebBackend* running = nullptr;
std::string stats;
std::string watchError;
// A recording opened in the page: the game starts afresh to play it.
std::optional<velmora::Script> toWatch;
std::string onlineError;
// A game online the page has connected: this side's part, the room's code and key, and for
// tests a script that types this side's keys (and hands its dumps to the page).
struct OnlineGame {
  bool host = false;
  std::string code;
  velmora::net::Key key;
  std::optional<velmora::Script> script;
};
std::optional<OnlineGame> toPlayOnline;
// The page's settings, handed over before the game starts and whenever the player changes them.
std::vector<velmora::WebKeyBinding> pageKeys;
bool holdToMove = false;
bool pauseOnFocusLoss = true;

// The game on the page's backend; while a recording plays, it types the keys and sets the clock
// at the game's pace and the player's keys are not typed. When it is over the keyboard is the
// player's again, on the screen the recording ended on, and the clock goes on from the
// recording's.
class PageGame : public velmora::Backend {
 public:
  PageGame(velmora::WebBackend& page, std::optional<velmora::Script> recording) : page_(page) {
    if (recording) {
      runner_.emplace(std::move(*recording), velmora::ScriptFiles{});
      page_.SetTypingEnabled(false);
      EM_ASM({ Module.velmoraPage.watching(true); });
    }
  }
  // A script that plays this side of a game online, as --script does on the desktop: its
  // dumps go to the page, and its end ends the game.
  PageGame(velmora::WebBackend& page, velmora::Script script, velmora::ScriptFiles files)
      : page_(page), scriptEnds_(true) {
    runner_.emplace(std::move(script), files);
    page_.SetTypingEnabled(false);
  }
  ~PageGame() override { HandBack(); }
  PageGame(const PageGame&) = delete;
  PageGame& operator=(const PageGame&) = delete;

  void BeforePoll(const velmora::PollInfo& poll) override {
    page_.BeforePoll(poll);
    // Another recording was opened, or a game online connected: this game ends, and the next
    // plays it.
    if (toWatch || toPlayOnline) velmora::EndProgram(0);
    if (!runner_) return;
    if (runner_->UsedUp() && !scriptEnds_) {
      HandBack();
      return;
    }
    runner_->Step();
  }
  void PacePass() override { page_.PacePass(); }
  void PaceWipe() override { page_.PaceWipe(); }
  double ClockSeconds() override {
    if (runner_) return runner_->Clock();
    if (!handedBack_) return page_.ClockSeconds();
    return std::fmod(clockAtHandBack_ + (emscripten_get_now() / 1000 - liveAtHandBack_), 86400.0);
  }
  void ModeChanged() override { page_.ModeChanged(); }
  void TextScreenCleared() override { page_.TextScreenCleared(); }
  void WriteText(std::string_view text) override { page_.WriteText(text); }
  void Shutdown() override { page_.Shutdown(); }

 private:
  void HandBack() {
    if (!runner_) return;
    if (scriptEnds_) {
      runner_.reset();
      page_.SetTypingEnabled(true);
      return;
    }
    clockAtHandBack_ = runner_->Clock();
    liveAtHandBack_ = emscripten_get_now() / 1000;
    handedBack_ = true;
    runner_.reset();
    page_.SetTypingEnabled(true);
    EM_ASM({ Module.velmoraPage.watching(false); });
  }

  velmora::WebBackend& page_;
  std::optional<velmora::ScriptRunner> runner_;
  bool scriptEnds_ = false;  // a script of a game online: no recording to hand back from
  bool handedBack_ = false;
  double clockAtHandBack_ = 0;
  double liveAtHandBack_ = 0;
};

// The page shows the wait for the other player over the game's picture, as the window does.
class PageWaitingScreen : public velmora::net::WaitingScreen {
 public:
  explicit PageWaitingScreen(velmora::WebBackend& page) : page_(page) {}
  void Show(const std::vector<std::string>& lines) override { page_.ShowNotice(lines); }
  void Hide() override { page_.HideNotice(); }
  bool GaveUp() override { return page_.TakeNoticeEscape(); }

 private:
  velmora::WebBackend& page_;
};

// A script's dump on the page: written as the desktop writes it, then handed to the page by
// its name (Module.velmoraPage.dumped).
bool DumpToPage(const std::string& path, std::string* error) {
  if (!velmora::WriteDump(path, error)) return false;
  std::string dump;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char block[4096];
    for (std::size_t read; (read = std::fread(block, 1, sizeof block, file)) > 0;) {
      dump.append(block, read);
    }
    std::fclose(file);
  }
  EM_ASM({ Module.velmoraPage.dumped(UTF8ToString($0), UTF8ToString($1, $2)); }, path.c_str(),
         dump.data(), dump.size());
  return true;
}

// Plays `online` on the page over the connection the page made, with the room's key as the
// game's password, and returns how it ended.
int PlayOnline(velmora::WebBackend& backend, OnlineGame online) {
  namespace net = velmora::net;
  const bool scripted = online.script.has_value();
  std::unique_ptr<PageGame> game =
      scripted ? std::make_unique<PageGame>(backend, std::move(*online.script),
                                            velmora::ScriptFiles{nullptr, DumpToPage})
               : std::make_unique<PageGame>(backend, std::nullopt);
  PageWaitingScreen screen(backend);
  net::NetOptions options;
  if (online.host) options.hostPort = 0;  // player 1; no port: the room has paired the two
  net::NetRun run;
  run.version = VELMORA_VERSION_TEXT;
  run.speed = backend.Options().speed;
  run.scripted = scripted;
  run.signalEndsWell = true;
  run.meet = [&online](const net::HandshakeOptions& asked, const net::Identity& self,
                       std::uint32_t clock, const net::WaitingCallback& waiting) {
    net::HandshakeOptions shake = asked;
    shake.password = online.key;
    shake.room = online.code;
    return net::ShakeWith(std::make_unique<velmora::WebTransport>(), shake, self, clock, waiting);
  };
  velmora::DemoRecorder recorder;
  return net::PlayOverNetwork(*game, screen, options, run, recorder,
                              [] { return velmora::RunGame(); });
}

}  // namespace

// The page has paired with another player online and both data channels are open: `host` says
// whether this side is player 1; the room's code of `codeSize` bytes, its 32-byte game key and,
// for tests, a script of `scriptSize` bytes to play this side from are copied in by the page.
// The page's game ends and the game online begins. Answers what is wrong with the script, or
// nothing.
extern "C" EMSCRIPTEN_KEEPALIVE const char* velmora_online(int host, int codeSize, int scriptSize) {
  constexpr std::size_t kKeyBytes = 32;
  std::string bytes(
      kKeyBytes + static_cast<std::size_t>(codeSize) + static_cast<std::size_t>(scriptSize), '\0');
  EM_ASM({ Module.velmoraPage.copyOnline(HEAPU8, $0); }, bytes.data());
  OnlineGame online;
  online.host = host != 0;
  std::copy(bytes.begin(), bytes.begin() + kKeyBytes, online.key.bytes.begin());
  online.code = bytes.substr(kKeyBytes, static_cast<std::size_t>(codeSize));
  onlineError.clear();
  if (scriptSize > 0) {
    online.script = velmora::ParseScript(
        std::string_view(bytes).substr(kKeyBytes + static_cast<std::size_t>(codeSize)), "script",
        &onlineError);
    if (!online.script) return onlineError.c_str();
  }
  std::fill(bytes.begin(), bytes.end(), '\0');
  toPlayOnline = std::move(online);
  return "";
}

// A recording opened in the page: its name of `nameSize` bytes and its text of `textSize`, which
// the page copies in. Answers nothing when the game starts afresh to play it, else what is
// wrong with it ("NAME:LINE: ...").
extern "C" EMSCRIPTEN_KEEPALIVE const char* velmora_watch(int nameSize, int textSize) {
  std::string bytes(static_cast<std::size_t>(nameSize) + static_cast<std::size_t>(textSize), '\0');
  EM_ASM({ Module.velmoraPage.copyRecording(HEAPU8, $0); }, bytes.data());
  const std::string name = bytes.substr(0, static_cast<std::size_t>(nameSize));
  watchError.clear();
  std::optional<velmora::Script> script = velmora::ParseScript(
      std::string_view(bytes).substr(static_cast<std::size_t>(nameSize)), name, &watchError);
  if (!script) return watchError.c_str();
  toWatch = std::move(script);
  return "";
}

// Pacing and presenting figures as JSON, for the page's measurements.
extern "C" EMSCRIPTEN_KEEPALIVE const char* velmora_stats() {
  stats = running ? running->StatsJson() : "{}";
  return stats.c_str();
}

// Starts the pacing figures afresh, for a measurement that starts in the middle of a match.
extern "C" EMSCRIPTEN_KEEPALIVE void velmora_clear_stats() {
  if (running) running->ClearStats();
}

// The display's frames as the page measured them: `periodMs` long, one began at `originMs`.
extern "C" EMSCRIPTEN_KEEPALIVE void velmora_frame_clock(double periodMs, double originMs) {
  if (running) running->SetFrames(periodMs, originMs);
}

// The page's settings: the player's own keys (ReadWebKeyBindings), hold-to-move, and whether a
// match pauses while the game does not have the keyboard.
extern "C" EMSCRIPTEN_KEEPALIVE void velmora_settings(const char* keys, int hold, int pause) {
  pageKeys = velmora::ReadWebKeyBindings(keys);
  holdToMove = hold != 0;
  pauseOnFocusLoss = pause != 0;
  if (running) running->UseSettings(pageKeys, holdToMove, pauseOnFocusLoss);
}

// A button of the page's touch controls was tapped, by its name ("p1-up", "enter", ...).
extern "C" EMSCRIPTEN_KEEPALIVE void velmora_touch(const char* button) {
  if (running) running->OnTouch(button);
}

int main() {
  int status = 0;
  {
    // The data files are packed with the page into emscripten's file system, under /gfx.
    velmora::PosixFileSystem files;
    velmora::WebBackend backend;
    running = &backend;
    backend.UseSettings(pageKeys, holdToMove, pauseOnFocusLoss);
    // A game, a game afresh for every recording opened in the page, and after a game online
    // the page's own game again.
    for (;;) {
      std::optional<velmora::Script> recording = std::exchange(toWatch, std::nullopt);
      std::optional<OnlineGame> online = std::exchange(toPlayOnline, std::nullopt);
      velmora::ResetMachine();
      velmora::InstallFileSystem(&files);
      if (online) {
        const int ended = PlayOnline(backend, std::move(*online));
        velmora::InstallBackend(nullptr);
        velmora::InstallFileSystem(nullptr);
        EM_ASM({ Module.velmoraPage.onlineEnded($0); }, ended);
        continue;
      }
      PageGame game(backend, std::move(recording));
      velmora::InstallBackend(&game);
      status = velmora::RunGame();
      velmora::InstallBackend(nullptr);
      velmora::InstallFileSystem(nullptr);
      if (!toWatch && !toPlayOnline) break;
    }
    running = nullptr;
  }
  EM_ASM({ Module.velmoraPage.gameEnded($0); }, status);
  return status;
}
