// The game in a web page: the page's script has set up the canvas and the text screen; the
// game runs on the web backend and the page learns how it ended.

#include <emscripten.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/file_system.h"
#include "core/machine.h"
#include "core/platform.h"
#include "frontend/frontend.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/script.h"
#include "platform/posix/posix_file_system.h"
#include "platform/web/web_backend.h"
#include "platform/web/web_keys.h"

namespace {

velmora::WebBackend* running = nullptr;
std::string stats;
std::string watchError;
// A recording opened in the page: the game starts afresh to play it.
std::optional<velmora::Script> toWatch;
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
  ~PageGame() override { HandBack(); }
  PageGame(const PageGame&) = delete;
  PageGame& operator=(const PageGame&) = delete;

  void BeforePoll(const velmora::PollInfo& poll) override {
    page_.BeforePoll(poll);
    // Another recording was opened: this game ends, and the next plays it.
    if (toWatch) velmora::EndProgram(0);
    if (!runner_) return;
    if (runner_->UsedUp()) {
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
    clockAtHandBack_ = runner_->Clock();
    liveAtHandBack_ = emscripten_get_now() / 1000;
    handedBack_ = true;
    runner_.reset();
    page_.SetTypingEnabled(true);
    EM_ASM({ Module.velmoraPage.watching(false); });
  }

  velmora::WebBackend& page_;
  std::optional<velmora::ScriptRunner> runner_;
  bool handedBack_ = false;
  double clockAtHandBack_ = 0;
  double liveAtHandBack_ = 0;
};

}  // namespace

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
    // A game, and a game afresh for every recording opened in the page.
    std::optional<velmora::Script> recording;
    do {
      recording = std::exchange(toWatch, std::nullopt);
      velmora::ResetMachine();
      velmora::InstallFileSystem(&files);
      PageGame game(backend, std::move(recording));
      velmora::InstallBackend(&game);
      status = velmora::RunGame();
      velmora::InstallBackend(nullptr);
      velmora::InstallFileSystem(nullptr);
    } while (toWatch);
    running = nullptr;
  }
  EM_ASM({ Module.velmoraPage.gameEnded($0); }, status);
  return status;
}
