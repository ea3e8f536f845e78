#pragma once
// The game in a window: SDL shows the display at 4:3, typed keys go into the key queue, and
// the match passes and the opening wipe keep to their pace on a steady clock.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"
#include "platform/interactive/window_options.h"
#include "platform/sdl/key_filter.h"
#include "platform/sdl/pacer.h"
#include "platform/sdl/picture.h"

union SDL_Event;

namespace velmora {

class EndSignals;
class Pads;
class Presenter;
struct KeyAction;

class SdlBackend : public Backend {
 public:
  explicit SdlBackend(const WindowOptions& options);
  // Closes the window, gives back the signal handlers and shuts SDL down.
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Opens the window; false with a one-line reason when there is no display to open it on or
  // no renderer works. Called by the command line once, before the game runs.
  bool Open(std::string* error);

  // Pumps events, shows the finished frame if it changed and a refresh is due, and naps 1 ms
  // when the game is spinning on the keyboard with nothing happening.
  void BeforePoll() override;
  // Holds the match to `speed` passes per second, and holds it still while it is paused.
  void PacePass() override;
  // Holds the opening wipe to 320 steps per second, showing its progress.
  void PaceWipe() override;
  // Local time since midnight, with hundredths.
  double ClockSeconds() override;
  // Text mode closes the window; graphics mode opens it again if needed.
  void ModeChanged() override;
  // Clears the terminal, when standard output is one and the window is gone.
  void TextScreenCleared() override;
  // Writes to standard output at once.
  void WriteText(std::string_view text) override;
  // Closes the window before a fatal error is printed.
  void Shutdown() override;

  // Figures for --stats, printed by the command line at exit: the render path, passes per second
  // with the median and 99th percentile pass interval, presents per second and CPU seconds. Ends
  // with a newline.
  std::string StatsReport() const;
  // Whether typed keys reach the key queue; off while a demo plays in the window, so that only
  // the script types. The window's own keys (fullscreen, screenshot, close) always work.
  // Called by the command line.
  void SetTypingEnabled(bool enabled) { typing_ = enabled; }
  // Shows `lines` in a plain box over the picture on show, drawn by the window and not by the
  // game, and keeps the window answering (closing it ends the program). Called often while
  // network play waits for the other machine.
  void ShowNotice(const std::vector<std::string>& lines);
  // Takes the notice away again: the game's picture comes back.
  void HideNotice();
  // A match pass begins whose pace is kept elsewhere (network play): the next poll is a
  // match's, for the keys and the game controllers, as after PacePass, but nothing waits and
  // nothing pauses (both machines must keep going).
  void PassBegins() {
    pacedSincePoll_ = true;
    passSincePoll_ = true;
    inMatch_ = true;
  }
  // How many times the window was drawn; for tests.
  std::uint64_t Presents() const { return presents_; }
  // Whether the keys typed now go to a match (see BeforePoll in the source); for tests.
  bool InMatch() const { return inMatch_; }
  // Whether a match is held by a pause: lost focus or the Pause key; for tests.
  bool Paused() const { return focusPaused_ || keyPaused_; }
  // The picture the window shows now, the "Paused" notice included; for tests.
  const Frame& OnShow() const { return noticeShown_ ? paused_ : shown_; }
  // The game controllers; for tests.
  const Pads& GamePads() const { return *pads_; }

 private:
  bool HandleEvents();
  void HandleEvent(const SDL_Event& event);
  void HandleKey(const KeyAction& action);
  void Type(std::string key);
  void WaitWhilePaused();
  void ShowPaused();
  void UpdateCursor();
  bool PresentIfDue();
  void EndIfAsked();
  void SaveScreenshot();

  WindowOptions options_;
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<Pads> pads_;
  bool sdlStarted_ = false;
  bool opened_ = false;
  bool typing_ = true;
  KeyFilter keyFilter_;
  bool inMatch_ = false;        // the keys typed now go to a match
  bool passSincePoll_ = false;  // PacePass ran since the last poll
  bool focusPaused_ = false;    // the window lost the keyboard during play
  bool keyPaused_ = false;      // the Pause key was pressed in a match
  bool noticeShown_ = false;    // the window shows `paused_`, with its notice
  Frame paused_;                // the picture shown while paused: the frame and the notice
  bool cursorShown_ = true;
  Ticks lastMouseMove_ = 0;
  bool netNoticeShown_ = false;             // network play's waiting notice is on show
  std::unique_ptr<EndSignals> endSignals_;  // while the window is open

  Frame shown_;  // what the window shows now
  std::uint64_t shownChanges_ = ~std::uint64_t{0};
  RefreshClock refresh_;
  double refreshHz_ = 60;
  DeadlineClock passClock_;
  DeadlineClock wipeClock_;
  Ticks ticksPerSecond_;
  Ticks lastPollEnd_ = 0;
  Ticks lastNews_ = 0;           // the last poll that saw an event, a present or a paced pass
  bool pacedSincePoll_ = false;  // PacePass or PaceWipe ran since the last poll
  Ticks lastPass_ = 0;
  Ticks openedAt_ = 0;
  IntervalRecord intervals_;     // between match passes
  IntervalRecord presentTimes_;  // how long each present took
  std::uint64_t passes_ = 0, stalls_ = 0, presents_ = 0, pauses_ = 0;
};

// Whether SDL's video driver `driver` shows windows to anyone. SDL falls back to its invisible
// "offscreen" driver when it finds no display; that one (and "dummy") counts only when
// `requested` (the SDL_VIDEODRIVER variable, may be null) names it, as the tests do. Called by
// Open (also to decide whether to probe the GPU) and tests.
bool DriverShowsWindows(std::string_view driver, const char* requested);

}  // namespace velmora
