#pragma once
// The game played live, in front of a player: the policy every such backend shares, written
// once. A backend for a device (the window, the web page) derives from LiveBackend and gives
// only its device's glue: its clock and sleep, its events turned into key presses, and a blit
// of a finished picture. Everything else lives here: the pace of the match passes and the
// opening wipe, which keys a match takes, pause, when a picture is worth showing, the notices
// over the picture, and the figures for --stats.

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/platform.h"
#include "platform/interactive/changed_rects.h"
#include "platform/interactive/match_keys.h"
#include "platform/interactive/pace.h"
#include "platform/interactive/window_options.h"

namespace velmora {

// How a device sleeps, which the shared pacing needs to know.
struct DeviceTraits {
  // Deadlines restart from now after falling this many intervals behind; a browser's hiccups
  // are longer than a desktop's and are caught up.
  int stallIntervals = 5;
  // Waits shorter than this are not slept: a browser's shortest sleep lasts several
  // milliseconds.
  double shortestSleepMs = 0.02;
};

// What a live backend counted, for --stats and the page's figures.
struct LiveStats {
  std::uint64_t passes = 0;    // match passes paced
  std::uint64_t stalls = 0;    // times the pass clock restarted after falling behind
  std::uint64_t pauses = 0;    // times a match was paused
  std::uint64_t presents = 0;  // pictures shown, notices included
  IntervalRecord intervals;    // between match passes, in ms
  IntervalRecord showTimes;    // how long each picture took to show, in ms
};

class LiveBackend : public Backend {
 public:
  LiveBackend(const WindowOptions& options, const DeviceTraits& traits);

  // Takes the device's events, shows the finished frame if it changed and a frame of the
  // display is free, naps when a screen waiting for a key has nothing to do, and puts what
  // was typed into the key queue.
  void BeforePoll(const PollInfo& poll) final;
  // Holds the match to its speed, and holds it still while it is paused.
  void PacePass() final;
  // Holds the opening wipe to its pace, showing its progress.
  void PaceWipe() final;

  // Shows `lines` in a notice over the picture on show, and keeps taking the device's events.
  // Called often while network play waits for the other machine.
  void ShowNotice(const std::vector<std::string>& lines);
  // Takes the notice away again: the game's picture comes back.
  void HideNotice();
  // Whether Escape was pressed while a notice showed, forgetting it once asked. That Escape is
  // the player's answer to the notice (give up waiting), never a key for the game. Called by
  // network play's waiting screen.
  bool TakeNoticeEscape() { return std::exchange(noticeEscape_, false); }
  // Whether what the player types reaches the game; off while a demo plays in the window, so
  // that only the script types. Called by the command line.
  void SetTypingEnabled(bool enabled) { typing_ = enabled; }

  // Whether a match is held by a pause: lost focus or the Pause key; for tests and devices.
  bool Paused() const;
  // Whether the keys typed now go to a match; for tests and devices.
  bool InMatch() const { return IsMatchTime(poll_.screen); }
  // The picture on show now, a notice included; for tests and screenshots.
  const Frame& OnShow() const { return overlayShown_ ? overlay_ : shown_; }
  // The game's own picture last shown, without notices; for screenshots.
  const Frame& Shown() const { return shown_; }
  // How many pictures were shown; for tests.
  std::uint64_t Presents() const { return stats_.presents; }
  // What was counted so far.
  const LiveStats& Stats() const { return stats_; }
  // Starts the pass intervals and the count of presents afresh; for measurements.
  void ClearStats();
  // The options the backend plays with.
  const WindowOptions& Options() const { return options_; }

 protected:
  // Called by the device for each key press: the match's rule decides what reaches the game.
  void Press(const KeyPress& press);
  // Called by the device for a key the game gets as it is (a pad's key, a text input).
  void Type(std::string keyText);
  // Called by the device when it gains or loses the player's keyboard.
  void FocusChanged(bool focused);
  // Called by the device when the player presses the pause key.
  void PauseKeyPressed();
  // Called by the device when the player changes whether a match pauses while the device does
  // not have the keyboard (the page's settings).
  void SetPauseOnFocusLoss(bool pause) { options_.pauseOnFocusLoss = pause; }
  // Called by the device when it is hidden (a tab in the background) or shown again: nothing
  // moves while it is hidden.
  void HiddenChanged(bool hidden) { hidden_ = hidden; }
  // The display's frames: see PresentGate.
  PresentGate& Gate() { return gate_; }
  // What the last poll said of the game.
  const PollInfo& LastPoll() const { return poll_; }

  // The device's glue.
  // A steady clock in milliseconds.
  virtual double NowMs() = 0;
  // Sleeps `ms` milliseconds (0: only lets the device's own events run, where they come only
  // then).
  virtual void SleepFor(double ms) = 0;
  // Handles every event that is waiting; returns whether there was any.
  virtual bool PumpEvents() = 0;
  // Naps up to `ms` milliseconds, handling whatever event comes meanwhile.
  virtual void WaitForEvents(double ms) = 0;
  // Whether there is anywhere to show a picture now.
  virtual bool CanShow() = 0;
  // Whether what the device shows was lost and must be drawn again whole.
  virtual bool NeedsRedraw() { return false; }
  // Shows `frame`; only `changed` differs from what the device shows now.
  virtual void Show(const Frame& frame, const std::vector<ScreenRect>& changed) = 0;
  // After the events of a pass or a poll: the mouse cursor follows the screen.
  virtual void AfterEvents() {}
  // At every poll, after the events: a key the device types for what is held (game
  // controllers), given whether the queue is empty; "" for none.
  virtual std::string HeldKey(const PollInfo&, bool /*queueEmpty*/) { return {}; }
  // A pause began or ended; the page says so to screen readers.
  virtual void PauseShown(bool) {}

 private:
  bool Present(double now);
  void ShowOverlay(const Frame& frame);
  // Waits while the device is hidden, and while the match is paused when `pausable`;
  // afterwards `clock` starts again from now. Returns whether it waited.
  bool HoldWhilePaused(bool pausable, DeadlineClock& clock);
  // Sleeps until `due` when it is ahead of `now`, or only lets the device's events run when
  // the game has kept going for long; returns the time afterwards.
  double SleepUntil(double due, double now);
  void TypeKeys();

  WindowOptions options_;
  DeviceTraits traits_;
  PollInfo poll_;
  bool typing_ = true;
  std::deque<std::string> typed_;  // typed since the last poll, for the next one
  bool news_ = false;              // a key came since the last poll

  DeadlineClock passClock_;
  DeadlineClock wipeClock_;
  double lastPassAt_ = 0;        // when the last match pass began
  bool pacedSincePoll_ = false;  // PacePass or PaceWipe ran since the last poll
  double lastPollEnd_ = -1e9;
  double lastNews_ = 0;   // when a key or a picture last came
  double lastSleep_ = 0;  // when the game last gave the device the thread

  bool focusLost_ = false;
  bool pauseKey_ = false;
  bool hidden_ = false;

  PresentGate gate_;
  Frame shown_;                                        // the game's picture on show
  bool shownAny_ = false;                              // the device has had a whole picture
  std::uint64_t shownChanges_ = ~std::uint64_t{0};     // display.changes when last compared
  std::uint64_t completeChanges_ = ~std::uint64_t{0};  // display.changes when last complete
  Frame overlay_;                                      // shown_ with a notice over it
  bool overlayShown_ = false;
  bool noticeUp_ = false;      // a notice of ShowNotice is up
  bool noticeEscape_ = false;  // and Escape was pressed under it
  LiveStats stats_;
};

}  // namespace velmora
