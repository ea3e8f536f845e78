#pragma once
// The game in a web page: the browser's glue under the live backend (live_backend.h), which
// paces the game, keeps the match's keys, pauses and presents as in the window. The game's
// nested loops run as they are: whenever the backend must give the browser the thread it
// sleeps through emscripten's ASYNCIFY, and the browser's events run only then. Keys come from
// the page's keyboard events; the picture goes to the page's canvas, only the parts that
// changed; the text screen is shown in the page.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/screen.h"
#include "platform/interactive/live_backend.h"
#include "platform/web/web_keys.h"
#include "platform/web/web_pads.h"

struct EmscriptenKeyboardEvent;

namespace velmora {

class WebBackend : public LiveBackend {
 public:
  // Listens to the page's keyboard, focus and visibility events. The page itself (canvas,
  // buttons, text screen) is set up by its own script before the game starts.
  WebBackend();
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  // Local time since midnight, with hundredths.
  double ClockSeconds() override;
  // Shows the canvas or the page's text screen.
  void ModeChanged() override;
  // Clears the page's text screen.
  void TextScreenCleared() override;
  // Adds text to the page's text screen.
  void WriteText(std::string_view text) override;
  // Nothing to close: the page stays and shows the error.
  void Shutdown() override {}

  // The display's frames, as the page measured them: they last `periodMs` and one began at
  // `originMs` (performance.now()).
  void SetFrames(double periodMs, double originMs);
  // The page's settings: the player's own keys, hold-to-move, and whether a match pauses
  // while the game does not have the keyboard.
  void UseSettings(const std::vector<WebKeyBinding>& keys, bool holdToMove, bool pauseOnFocusLoss);
  // Called from the page's events.
  void OnKeyDown(const EmscriptenKeyboardEvent& event, bool* handled);
  void OnKeyUp(const EmscriptenKeyboardEvent& event);
  // A button of the page's touch controls was tapped: it types its key (TouchKeyText).
  void OnTouch(std::string_view button);
  // The window, or the game's part of the page, gained or lost the focus.
  void OnWindowFocus(bool focused);
  void OnGameFocus(bool focused);
  void OnVisibilityChange(bool hidden) { HiddenChanged(hidden); }

  // Pacing and presenting figures as JSON, for the page's measurements and tests: passes,
  // passes per second, the median, 99th and 99.9th percentile and longest interval, the target,
  // presents, and the display's frame length with how many times the page has told it.
  std::string StatsJson();

 protected:
  double NowMs() override;
  void SleepFor(double ms) override;
  // The browser's events run only while the game sleeps: there is never one waiting.
  bool PumpEvents() override { return false; }
  void WaitForEvents(double ms) override { SleepFor(ms); }
  bool CanShow() override { return true; }
  void Show(const Frame& frame, const std::vector<ScreenRect>& changed) override;
  void PauseShown(bool paused) override;
  // Tells the page the screen the game is on, for its touch controls.
  void AfterEvents() override;
  // Reads the browser's pads: what they type, then the key a held direction needs, a pad's or
  // with hold-to-move a held key's.
  std::string HeldKey(const PollInfo& poll, bool queueEmpty) override;

 private:
  std::uint64_t frameClocks_ = 0;  // frame lengths taken from the page
  bool windowFocus_ = false;       // the page's window has the focus
  bool gameFocus_ = false;         // within it, the game has
  WebPads pads_;
  WebPlayerKeys keys_;                             // the player's own keys and hold-to-move
  GameScreen toldScreen_ = GameScreen::kFarewell;  // the screen the page was last told
  std::array<std::uint32_t, kScreenWidth * kScreenHeight> rgba_{};
};

}  // namespace velmora
