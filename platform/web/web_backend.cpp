#include "platform/web/web_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/keyboard.h"
#include "platform/posix/local_clock.h"
#include "platform/web/web_keys.h"
#include "platform/web/web_picture.h"

namespace velmora {

namespace {

constexpr double kPassesPerSecond = 140;
// The opening wipe moves its lines out by one column 320 times a second: its 160 steps take
// half a second.
constexpr double kWipeStepsPerSecond = 320;
// A screen that has seen nothing happen for this long polls less often.
constexpr double kLongIdleMs = 250;
// How long a poll sleeps once the screen is idle: a key still shows within one frame.
constexpr int kIdleSleepMs = 10;
// A paced loop that is behind its deadlines still gives the browser the thread this often, so
// that keys and animation frames are not starved.
constexpr double kMaxBusyMs = 12;

double NowMs() {
  return emscripten_get_now();
}

EM_BOOL OnKeyDownEvent(int, const EmscriptenKeyboardEvent* event, void* backend) {
  bool handled = false;
  static_cast<WebBackend*>(backend)->OnKeyDown(*event, &handled);
  return handled;
}

EM_BOOL OnBlurEvent(int, const EmscriptenFocusEvent*, void* backend) {
  static_cast<WebBackend*>(backend)->OnFocusChange(false);
  return false;
}

EM_BOOL OnFocusEvent(int, const EmscriptenFocusEvent*, void* backend) {
  static_cast<WebBackend*>(backend)->OnFocusChange(true);
  return false;
}

EM_BOOL OnVisibilityEvent(int, const EmscriptenVisibilityChangeEvent* event, void* backend) {
  static_cast<WebBackend*>(backend)->OnVisibilityChange(event->hidden != 0);
  return false;
}

// Sleeps `ms` milliseconds, giving the browser the thread: its events and animation frames run
// meanwhile. Nested timeouts are clamped to 4 ms by the browser, so short sleeps last longer.
void Sleep(double ms) {
  emscripten_sleep(static_cast<unsigned>(std::max(0.0, std::round(ms))));
}

}  // namespace

WebBackend::WebBackend() : passClock_(kPassesPerSecond), wipeClock_(kWipeStepsPerSecond) {
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, this, true, OnKeyDownEvent);
  // The window's own focus events only (no capture): a button of the page taking the focus
  // from the game is no reason to pause.
  emscripten_set_blur_callback(window, this, false, OnBlurEvent);
  emscripten_set_focus_callback(window, this, false, OnFocusEvent);
  emscripten_set_visibilitychange_callback(this, true, OnVisibilityEvent);
  EmscriptenVisibilityChangeEvent visibility{};
  if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS) {
    hidden_ = visibility.hidden != 0;
  }
  focused_ = EM_ASM_INT({ return document.hasFocus() ? 1 : 0; }) != 0;
  // The page measures the display's frames and tells them to the game once it runs.
  EM_ASM({ Module.velmoraPage.measureFrames(); });
  lastYield_ = lastNews_ = NowMs();
}

WebBackend::~WebBackend() {
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, nullptr, true, nullptr);
  emscripten_set_blur_callback(window, nullptr, false, nullptr);
  emscripten_set_focus_callback(window, nullptr, false, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, true, nullptr);
}

bool WebBackend::InMatch() const {
  return pacedSincePoll_ || inMatch_;
}

void WebBackend::OnKeyDown(const EmscriptenKeyboardEvent& event, bool* handled) {
  WebKeyEvent key{event.key,           event.code,         event.ctrlKey != 0, event.altKey != 0,
                  event.shiftKey != 0, event.metaKey != 0, event.repeat != 0};
  const WebKeyAction action = TranslateWebKey(key, InMatch());
  *handled = action.kind != WebKeyAction::Kind::kBrowser;
  switch (action.kind) {
    case WebKeyAction::Kind::kKey:
      // While the match is paused nothing enters the queue.
      if (!(InMatch() && Paused())) keyQueue.Push(action.text);
      lastNews_ = NowMs();
      break;
    case WebKeyAction::Kind::kToggleFullscreen:
      // Inside the key's own event, so the browser lets the page go fullscreen.
      EM_ASM({ Module.velmoraPage.toggleFullscreen(); });
      break;
    case WebKeyAction::Kind::kTogglePause:
      pauseKey_ = !pauseKey_;
      break;
    case WebKeyAction::Kind::kSwallow:
    case WebKeyAction::Kind::kBrowser:
      break;
  }
}

void WebBackend::OnFocusChange(bool focused) {
  focused_ = focused;
}

void WebBackend::OnVisibilityChange(bool hidden) {
  hidden_ = hidden;
}

bool WebBackend::Paused() const {
  return !focused_ || pauseKey_;
}

void WebBackend::SetFrames(double periodMs, double originMs) {
  if (frames_.SetFrames(periodMs, originMs)) ++frameClocks_;
}

void WebBackend::Present(double now) {
  if (display.changes == shownChanges_) return;
  // Only a frame the game has finished drawing is shown: a match pass begins by waiting for
  // its deadline, and the drawing of a new match (its palette) may not be done then.
  if (display.changes != completeChanges_) return;
  // At most once in each of the display's frames; a later poll shows what this one could not.
  if (!frames_.IsOpen(now)) return;
  shownChanges_ = display.changes;
  std::vector<ScreenRect> rects;
  if (!shownAny_ || display.palette != shownPalette_) {
    rects.push_back({0, 0, kScreenWidth, kScreenHeight});
  } else {
    rects = ChangedRects(shownPixels_, display.pixels);
  }
  // The menus reprint the same text on every pass: only a picture that really differs from the
  // one on show is drawn.
  if (rects.empty()) return;
  frames_.Use(now);
  shownAny_ = true;
  shownPixels_ = display.pixels;
  shownPalette_ = display.palette;
  std::array<std::uint32_t, kPaletteSize> lookup{};
  for (int i = 0; i < kPaletteSize; ++i) {
    const Rgb6& c = display.palette[i];
    auto expand = [](std::uint8_t v) { return static_cast<std::uint32_t>((v * 255 + 31) / 63); };
    // Canvas pixels are R, G, B, A bytes in memory order: little-endian A B G R words.
    lookup[i] = expand(c.r) | expand(c.g) << 8 | expand(c.b) << 16 | 0xFF000000u;
  }
  for (const ScreenRect& rect : rects) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y * kScreenWidth);
      for (int x = rect.x; x < rect.x + rect.width; ++x) {
        rgba_[row + static_cast<std::size_t>(x)] = lookup[shownPixels_[row + x]];
      }
    }
  }
  static_assert(sizeof(ScreenRect) == 4 * sizeof(int), "the page reads rectangles as 4 ints");
  // The bars around the picture take palette entry 0, as 0xRRGGBB.
  const std::uint32_t bars =
      (lookup[0] & 0xFF) << 16 | (lookup[0] & 0xFF00) | (lookup[0] >> 16 & 0xFF);
  EM_ASM({ Module.velmoraPage.present(HEAPU8, HEAP32, $0, $1, $2, $3); }, rgba_.data(),
         rects.data(), rects.size(), bars);
  ++presents_;
  lastNews_ = now;
}

void WebBackend::Yield(double ms) {
  Sleep(ms);
  lastYield_ = NowMs();
}

void WebBackend::BeforePoll() {
  completeChanges_ = display.changes;
  // A match pass polls right after it began: its start time is near enough for the frame.
  const double now = pacedSincePoll_ ? lastPassAt_ : NowMs();
  Present(now);
  if (pacedSincePoll_) {
    // A match pass: its pace gave the browser the thread already.
    pacedSincePoll_ = false;
    inMatch_ = true;
    return;
  }
  // A screen waiting for a key: give the browser the thread on every poll, so its keys arrive.
  inMatch_ = false;
  Yield(now - lastNews_ > kLongIdleMs ? kIdleSleepMs : 0);
}

void WebBackend::HoldWhilePaused(bool pausable, PassClock& clock) {
  bool held = false, overlay = false;
  while (hidden_ || (pausable && Paused())) {
    held = true;
    const bool showOverlay = pausable && Paused();
    if (showOverlay != overlay) {
      overlay = showOverlay;
      EM_ASM({ Module.velmoraPage.showPaused($0 != 0); }, overlay);
    }
    // The last complete picture before the pause may still be waiting for its frame.
    Present(NowMs());
    // A hidden tab gets a timeout a second at best anyway.
    Yield(hidden_ ? 100 : kIdleSleepMs);
  }
  if (overlay) EM_ASM({ Module.velmoraPage.showPaused(false); });
  if (held) clock.Restart();
}

double WebBackend::SleepUntil(double due, double now) {
  if (due - now >= 0.5) {
    Yield(due - now);
  } else if (now - lastYield_ > kMaxBusyMs) {
    Yield(0);
  } else {
    return now;
  }
  return lastYield_;
}

void WebBackend::PacePass() {
  pacedSincePoll_ = true;
  HoldWhilePaused(true, passClock_);
  bool restarted = false;
  const double now = NowMs();
  const double start = SleepUntil(passClock_.Next(now, &restarted), now);
  if (!restarted) intervals_.Add(start - lastPassAt_);
  lastPassAt_ = start;
}

void WebBackend::PaceWipe() {
  completeChanges_ = display.changes;
  Present(NowMs());
  HoldWhilePaused(false, wipeClock_);
  bool restarted = false;
  const double now = NowMs();
  SleepUntil(wipeClock_.Next(now, &restarted), now);
}

double WebBackend::ClockSeconds() {
  return LocalSecondsSinceMidnight();
}

void WebBackend::ModeChanged() {
  EM_ASM({ Module.velmoraPage.showTextScreen($0 != 0); }, display.mode == ScreenMode::kText);
}

void WebBackend::TextScreenCleared() {
  EM_ASM({ Module.velmoraPage.clearText(); });
}

void WebBackend::WriteText(std::string_view text) {
  EM_ASM({ Module.velmoraPage.writeText(HEAPU8, $0, $1); }, text.data(), text.size());
}

std::string WebBackend::StatsJson() const {
  char text[400];
  std::snprintf(text, sizeof text,
                "{\"passes\":%zu,\"perSecond\":%.3f,\"medianMs\":%.3f,\"p99Ms\":%.3f,"
                "\"p999Ms\":%.3f,\"maxMs\":%.3f,\"targetMs\":%.3f,\"presents\":%llu,"
                "\"frameMs\":%.4f,\"frameClocks\":%llu}",
                intervals_.Count(), intervals_.PerSecond(), intervals_.PercentileMs(0.5),
                intervals_.PercentileMs(0.99), intervals_.PercentileMs(0.999),
                intervals_.PercentileMs(1.0), 1000.0 / kPassesPerSecond,
                static_cast<unsigned long long>(presents_), frames_.PeriodMs(),
                static_cast<unsigned long long>(frameClocks_));
  return text;
}

}  // namespace velmora
