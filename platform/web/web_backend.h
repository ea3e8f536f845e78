#pragma once
// The game in a web page. The game's nested loops run as they are: whenever the backend must
// give the browser the thread (to keep the pace, or while a screen waits for a key) it sleeps
// through emscripten's ASYNCIFY, and the browser's events run meanwhile. Keys come from the
// page's keyboard events; the picture goes to the page's canvas from the game's own polls, at
// most once in each of the display's frames and only the parts that changed; the text screen
// is shown in the page.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform.h"
#include "core/screen.h"
#include "platform/web/web_pacer.h"

struct EmscriptenKeyboardEvent;

namespace velmora {

class WebBackend : public Backend {
 public:
  // Listens to the page's keyboard, focus and visibility events. The page itself (canvas,
  // buttons, text screen) is set up by its own script before the game starts.
  WebBackend();
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  // Marks the frame complete, shows it when it changed, and gives the browser the thread when
  // the game is only spinning on the keyboard.
  void BeforePoll() override;
  // Holds the match to 140 passes a second; waits while the match is paused or the tab hidden.
  void PacePass() override;
  // Holds the opening wipe to 320 steps a second, showing its progress.
  void PaceWipe() override;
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
  // Called from the page's events.
  void OnKeyDown(const EmscriptenKeyboardEvent& event, bool* handled);
  void OnFocusChange(bool focused);
  void OnVisibilityChange(bool hidden);

  // Pacing and presenting figures as JSON, for the page's measurements and tests: passes,
  // passes per second, the median, 99th and 99.9th percentile and longest interval, the target,
  // presents, and the display's frame length with how many times the page has told it.
  std::string StatsJson() const;
  // Starts the pass intervals and the count of presents afresh.
  void ClearStats() {
    intervals_.Clear();
    presents_ = 0;
  }

 private:
  bool InMatch() const;
  bool Paused() const;
  // Shows the display on the page's canvas if it is complete, differs from what the canvas
  // shows, and nothing was shown yet in the display's frame at `now` (ms).
  void Present(double now);
  // Sleeps `ms`, giving the browser the thread.
  void Yield(double ms);
  // Sleeps until `due` (ms) when it is ahead of `now`, else yields only if the game has kept
  // the thread for long; returns the time afterwards.
  double SleepUntil(double due, double now);
  // Waits while the tab is hidden, and while the match is paused when `pausable`; afterwards
  // `clock` starts again from now.
  void HoldWhilePaused(bool pausable, PassClock& clock);

  PassClock passClock_;
  PassClock wipeClock_;
  PaceRecord intervals_;         // between match passes
  double lastPassAt_ = 0;        // when the last match pass began, in ms
  bool pacedSincePoll_ = false;  // PacePass ran since the last poll
  bool inMatch_ = false;         // the last poll was a match pass's
  double lastYield_ = 0;         // when the game last gave the browser the thread
  double lastNews_ = 0;          // when a key or a present last happened
  std::uint64_t presents_ = 0;

  FrameGate frames_;
  std::uint64_t frameClocks_ = 0;                      // frame lengths taken from the page
  bool shownAny_ = false;                              // the canvas has had a whole picture
  std::uint64_t completeChanges_ = ~std::uint64_t{0};  // display.changes when last complete
  std::uint64_t shownChanges_ = ~std::uint64_t{0};
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> shownPixels_{};
  std::array<Rgb6, kPaletteSize> shownPalette_{};
  std::array<std::uint32_t, kScreenWidth * kScreenHeight> rgba_{};

  bool focused_ = true;
  bool hidden_ = false;
  bool pauseKey_ = false;  // the Pause key was pressed in the match
};

}  // namespace velmora
