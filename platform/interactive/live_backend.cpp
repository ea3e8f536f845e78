#include "platform/interactive/live_backend.h"

#include <utility>

#include "core/keyboard.h"
#include "core/screen.h"
#include "platform/interactive/notice.h"

namespace velmora {

namespace {

// A screen that has seen nothing happen for this long polls less often.
constexpr double kLongIdleMs = 250;
// How long a poll naps on a screen waiting for a key: a key still shows within a frame, and an
// idle menu costs next to nothing.
constexpr double kNapMs = 1;
constexpr double kIdleNapMs = 10;
// A paced loop that is behind its deadlines still gives the device the thread this often, so
// that keys and frames are not starved.
constexpr double kMaxBusyMs = 12;

}  // namespace

LiveBackend::LiveBackend(const WindowOptions& options, const DeviceTraits& traits)
    : options_(options),
      traits_(traits),
      passClock_(options.speed, traits.stallIntervals),
      wipeClock_(kWipeStepsPerSecond, traits.stallIntervals) {}

bool LiveBackend::Paused() const {
  return (focusLost_ && options_.pauseOnFocusLoss) || pauseKey_;
}

void LiveBackend::Press(const KeyPress& press) {
  std::string text = MatchKeyRule(press, poll_.screen, options_.keyRepeat);
  if (!text.empty()) Type(std::move(text));
}

void LiveBackend::Type(std::string keyText) {
  news_ = true;
  if (noticeUp_ && keyText == key::kEscape) {
    noticeEscape_ = true;
    return;
  }
  // A paused match takes no keys: nothing typed then reaches it afterwards either.
  if (!typing_ || (InMatch() && Paused())) return;
  // No more than the key queue could take is kept: a key held down through a long wait (the
  // other machine's) repeats many times.
  if (typed_.size() >= KeyQueue::kCapacity) return;
  typed_.push_back(std::move(keyText));
}

void LiveBackend::FocusChanged(bool focused) {
  focusLost_ = !focused;
}

void LiveBackend::PauseKeyPressed() {
  // Only a match pauses; the other screens wait for a key anyway. Where the game may not stop
  // (network play), the key does nothing at all, so no half-paused game drops keys.
  if (InMatch() && options_.pauseKey) pauseKey_ = !pauseKey_;
}

void LiveBackend::ClearStats() {
  stats_.intervals.Clear();
  stats_.presents = 0;
}

void LiveBackend::TypeKeys() {
  // The key queue drops what does not fit, as a PC's did.
  while (!typed_.empty()) {
    keyQueue.Push(std::move(typed_.front()));
    typed_.pop_front();
  }
}

bool LiveBackend::Present(double now) {
  if (!CanShow()) return false;
  const bool changed = display.changes != shownChanges_;
  // After a notice, or when the device lost its picture, the game's picture goes up again
  // whole, changed or not.
  const bool redraw = overlayShown_ || NeedsRedraw();
  if (!changed && !redraw) return false;
  // Only a frame the game has finished drawing is shown: a match pass begins by waiting for its
  // deadline, and the drawing of a new match (its palette) may not be done then.
  if (changed && display.changes != completeChanges_) return false;
  // At most once in each of the display's frames; a later poll shows what this one could not.
  if (!gate_.IsOpen(now)) return false;
  std::vector<ScreenRect> rects;
  if (changed) {
    shownChanges_ = display.changes;
    if (!shownAny_ || display.palette != shown_.palette) {
      rects.push_back(kWholeScreen);
    } else {
      rects = ChangedRects(shown_.pixels, display.pixels);
    }
    // The menus reprint the same text on every pass: only a picture that really differs from
    // the one on show is worth showing. The comparison uses up the frame too, so it runs at
    // most once in each.
    if (rects.empty() && !redraw) {
      gate_.Use(now);
      return false;
    }
    CaptureDisplay(&shown_);
  }
  if (redraw) rects.assign(1, kWholeScreen);
  Show(shown_, rects);
  stats_.showTimes.Add(NowMs() - now);
  shownAny_ = true;
  overlayShown_ = false;
  gate_.Use(now);
  ++stats_.presents;
  lastNews_ = now;
  return true;
}

void LiveBackend::ShowOverlay(const Frame& frame) {
  overlay_ = frame;
  Show(overlay_, {kWholeScreen});
  overlayShown_ = true;
  ++stats_.presents;
}

void LiveBackend::BeforePoll(const PollInfo& poll) {
  poll_ = poll;
  completeChanges_ = display.changes;
  // A match pass polls right after it began: its start time is near enough for the frame, and
  // the clock need not be read again.
  const bool pass = pacedSincePoll_;
  const double start = pass ? lastPassAt_ : NowMs();
  if (!pass && poll.screen == GameScreen::kMatch) {
    // A match pass whose pace is kept elsewhere (network play paces both machines alike):
    // counted all the same, for --stats.
    if (stats_.passes > 0) stats_.intervals.Add(start - lastPassAt_);
    lastPassAt_ = start;
    ++stats_.passes;
  }
  bool news = PumpEvents();
  AfterEvents();
  news = Present(start) || news || news_;
  news_ = false;
  double end = start;
  if (!pass) {
    // A screen waiting for a key polls in a tight loop. When nothing at all happened since a
    // poll just before, nap, longer once the screen has been idle a while, and take what
    // arrived meanwhile. A device whose events come only while it sleeps also gets the thread
    // now and then when the game keeps it busy.
    if (news) lastNews_ = start;
    if (!news && start - lastPollEnd_ < kNapMs) {
      WaitForEvents(start - lastNews_ > kLongIdleMs ? kIdleNapMs : kNapMs);
      end = lastSleep_ = NowMs();
    } else if (start - lastSleep_ > kMaxBusyMs) {
      SleepFor(0);
      end = lastSleep_ = NowMs();
    }
  }
  std::string held = HeldKey(poll, keyQueue.Size() == 0 && typed_.empty());
  if (!held.empty()) Type(std::move(held));
  TypeKeys();
  pacedSincePoll_ = false;
  lastPollEnd_ = end;
}

bool LiveBackend::HoldWhilePaused(bool pausable, DeadlineClock& clock) {
  if (!hidden_ && !(pausable && Paused())) return false;
  bool paused = false;
  while (hidden_ || (pausable && Paused())) {
    const bool showPaused = pausable && Paused() && !hidden_;
    if (showPaused && !paused) ++stats_.pauses;
    if (showPaused != paused) PauseShown(showPaused);
    if (showPaused && (!paused || !overlayShown_ || NeedsRedraw()) && CanShow()) {
      // Between two passes the frame is complete: the notice goes over the latest of them.
      if (display.changes == completeChanges_) {
        CaptureDisplay(&shown_);
        shownChanges_ = display.changes;
        shownAny_ = true;
      }
      ShowOverlay(NoticeFrame(shown_, {"Paused"}));
    }
    paused = showPaused;
    // A hidden page gets a timer a second at best anyway.
    WaitForEvents(hidden_ ? 100 : 20);
    PumpEvents();
    AfterEvents();
  }
  if (paused) PauseShown(false);
  // Play goes on from now, with no burst of passes to make up for the time held.
  clock.Restart();
  return true;
}

double LiveBackend::SleepUntil(double due, double now) {
  if (due - now >= traits_.shortestSleepMs) {
    SleepFor(due - now);
  } else if (now - lastSleep_ > kMaxBusyMs) {
    SleepFor(0);
  } else {
    return now;
  }
  lastSleep_ = NowMs();
  return lastSleep_;
}

void LiveBackend::PacePass() {
  poll_.screen = GameScreen::kMatch;
  pacedSincePoll_ = true;
  PumpEvents();
  AfterEvents();
  const bool held = HoldWhilePaused(true, passClock_);
  bool restarted = false;
  const double now = NowMs();
  const double start = SleepUntil(passClock_.Next(now, &restarted), now);
  if (!restarted) {
    stats_.intervals.Add(start - lastPassAt_);
  } else if (stats_.passes > 0 && !held) {
    ++stats_.stalls;
  }
  lastPassAt_ = start;
  ++stats_.passes;
}

void LiveBackend::PaceWipe() {
  poll_.screen = GameScreen::kWipe;
  pacedSincePoll_ = true;
  completeChanges_ = display.changes;
  PumpEvents();
  AfterEvents();
  Present(NowMs());
  // Only a hidden page holds the wipe; a pause waits for the match's first pass.
  HoldWhilePaused(false, wipeClock_);
  bool restarted = false;
  const double now = NowMs();
  SleepUntil(wipeClock_.Next(now, &restarted), now);
}

void LiveBackend::ShowNotice(const std::vector<std::string>& lines) {
  noticeUp_ = true;
  PumpEvents();
  if (!CanShow()) return;
  const double now = NowMs();
  if (!gate_.IsOpen(now)) return;
  ShowOverlay(NoticeFrame(shown_, lines));
  gate_.Use(now);
}

void LiveBackend::HideNotice() {
  noticeUp_ = false;
  noticeEscape_ = false;
  if (!overlayShown_) return;
  overlayShown_ = false;
  if (CanShow()) Show(shown_, {kWholeScreen});
}

}  // namespace velmora
