#pragma once
// The game in a window: SDL shows the display at 4:3 and its events become key presses; the
// pace, the match's keys, pause and presenting are the live backend's (live_backend.h).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/screen.h"
#include "platform/interactive/key_actions.h"
#include "platform/interactive/live_backend.h"
#include "platform/interactive/window_options.h"
#include "platform/sdl/key_filter.h"
#include "platform/sdl/key_names.h"
#include "platform/sdl/pacer.h"
#include "platform/sdl/picture.h"

union SDL_Event;
struct SDL_KeyboardEvent;

namespace velmora {

class EndSignals;
class Pads;
class Presenter;
struct KeyAction;

class SdlBackend : public LiveBackend {
 public:
  explicit SdlBackend(const WindowOptions& options);
  // Closes the window, gives back the signal handlers and shuts SDL down.
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Opens the window; false with a one-line reason when there is no display to open it on or
  // no renderer works. Called by the command line once, before the game runs.
  bool Open(std::string* error);
  // What SDL and the libraries under it wrote to stderr while the window failed to open, held
  // back from the player (stderr_capture.h); "" after a window opened. Printed with --verbose.
  const std::string& StartUpMessages() const { return startUpMessages_; }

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

  // The farewell in the window: shows the text screen until a key or a pad's button is pressed,
  // the window is closed or `ms` milliseconds pass, then closes the window. Returns whether it
  // showed it (not when the window is gone). Called by the command line after the game ended on
  // the text screen.
  bool HoldTextScreen(double ms);
  // Shows `lines` in a notice over the game's last picture until a key or a pad's button is
  // pressed, the window is closed or `ms` milliseconds pass; the window stays open. Called by
  // network play's end, through its waiting screen.
  void HoldNotice(const std::vector<std::string>& lines, double ms);
  // The text screen last shown in the window by HoldTextScreen; for tests.
  const std::array<std::string, kTextRows>& TextShown() const { return textShown_; }
  // The lines last shown by HoldNotice; for tests.
  const std::vector<std::string>& NoticeShown() const { return noticeShown_; }

  // Figures for --stats, printed by the command line at exit: the render path, passes per second
  // with the median and 99th percentile pass interval, presents per second and CPU seconds. Ends
  // with a newline.
  std::string StatsReport() const;
  // The game controllers; for tests.
  const Pads& GamePads() const { return *pads_; }

 protected:
  double NowMs() override;
  void SleepFor(double ms) override;
  bool PumpEvents() override;
  void WaitForEvents(double ms) override;
  bool CanShow() override;
  bool NeedsRedraw() override;
  void Show(const Frame& frame, const std::vector<ScreenRect>& changed) override;
  void AfterEvents() override;
  std::string HeldKey(const PollInfo& poll, bool queueEmpty) override;

 private:
  void HandleEvent(const SDL_Event& event);
  void HandleKey(const KeyAction& action);
  // Takes a press that is one of the player's own keys or, with hold-to-move, a paddle's
  // direction key; false for any other press, which the filter takes.
  bool TakeActionKey(const SDL_KeyboardEvent& key);
  // Types `text` from the keyboard unless the player gave its action keys of his own.
  void TypeFromKeyboard(std::string text);
  void EndIfAsked();
  // Calls `draw` and keeps what it drew on show until a key or a pad's button, the window's
  // close, an end signal or `ms` milliseconds.
  void HoldUntilKey(double ms, const std::function<void()>& draw);
  void SaveScreenshot();

  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<Pads> pads_;
  bool sdlStarted_ = false;
  bool opened_ = false;
  KeyFilter keyFilter_;
  struct Bound {
    NamedKey key;
    int action;  // index in KeyActions()
  };
  std::vector<Bound> bound_;    // the player's own keys
  std::vector<bool> replaced_;  // by action: its default keys are left out
  HeldPaddleKeys held_;         // with hold-to-move
  bool cursorShown_ = true;
  Ticks lastMouseMove_ = 0;
  std::unique_ptr<EndSignals> endSignals_;  // while the window is open
  double refreshHz_ = 60;
  Ticks ticksPerSecond_;
  Ticks openedAt_ = 0;
  std::array<std::string, kTextRows> textShown_{};
  std::string startUpMessages_;
  std::vector<std::string> noticeShown_;
};

// Whether SDL's video driver `driver` shows windows to anyone. SDL falls back to its invisible
// "offscreen" driver when it finds no display; that one (and "dummy") counts only when
// `requested` (the SDL_VIDEODRIVER variable, may be null) names it, as the tests do. Called by
// Open (also to decide whether to probe the GPU) and tests.
bool DriverShowsWindows(std::string_view driver, const char* requested);

}  // namespace velmora
