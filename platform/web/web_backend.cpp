#include "platform/web/web_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/posix/local_clock.h"
#include "platform/web/web_keys.h"

namespace velmora {

namespace {

// A browser's hiccups (a collection, a busy tab) last longer than a desktop's and are caught
// up; its shortest sleep lasts several milliseconds, so waits under half of one are not slept.
constexpr DeviceTraits kBrowser{15, 0.5};

EM_BOOL OnKeyDownEvent(int, const EmscriptenKeyboardEvent* event, void* backend) {
  bool handled = false;
  static_cast<WebBackend*>(backend)->OnKeyDown(*event, &handled);
  return handled;
}

EM_BOOL OnKeyUpEvent(int, const EmscriptenKeyboardEvent* event, void* backend) {
  static_cast<WebBackend*>(backend)->OnKeyUp(*event);
  return false;
}

EM_BOOL OnBlurEvent(int, const EmscriptenFocusEvent*, void* backend) {
  static_cast<WebBackend*>(backend)->OnWindowFocus(false);
  return false;
}

EM_BOOL OnFocusEvent(int, const EmscriptenFocusEvent*, void* backend) {
  static_cast<WebBackend*>(backend)->OnWindowFocus(true);
  return false;
}

EM_BOOL OnGameBlurEvent(int, const EmscriptenFocusEvent*, void* backend) {
  static_cast<WebBackend*>(backend)->OnGameFocus(false);
  return false;
}

EM_BOOL OnGameFocusEvent(int, const EmscriptenFocusEvent*, void* backend) {
  static_cast<WebBackend*>(backend)->OnGameFocus(true);
  return false;
}

// The game's part of the page: it takes the keyboard while it has the focus.
constexpr const char* kGame = "#game";

EM_BOOL OnVisibilityEvent(int, const EmscriptenVisibilityChangeEvent* event, void* backend) {
  static_cast<WebBackend*>(backend)->OnVisibilityChange(event->hidden != 0);
  return false;
}

}  // namespace

WebBackend::WebBackend() : LiveBackend(WindowOptions{}, kBrowser) {
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  // Keys reach the game only while its part of the page has the focus; Tab takes the focus on
  // to the page's buttons, and the keys are then theirs.
  emscripten_set_keydown_callback(kGame, this, false, OnKeyDownEvent);
  emscripten_set_keyup_callback(kGame, this, false, OnKeyUpEvent);
  // The window's own focus events (no capture), and the game's: the game has the keyboard
  // while both have the focus. A click on a button of the page leaves the focus where it was.
  emscripten_set_blur_callback(window, this, false, OnBlurEvent);
  emscripten_set_focus_callback(window, this, false, OnFocusEvent);
  emscripten_set_blur_callback(kGame, this, false, OnGameBlurEvent);
  emscripten_set_focus_callback(kGame, this, false, OnGameFocusEvent);
  emscripten_set_visibilitychange_callback(this, true, OnVisibilityEvent);
  EmscriptenVisibilityChangeEvent visibility{};
  if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS) {
    HiddenChanged(visibility.hidden != 0);
  }
  windowFocus_ = EM_ASM_INT({ return document.hasFocus() ? 1 : 0; }) != 0;
  gameFocus_ = EM_ASM_INT({ return document.activeElement.id == 'game' ? 1 : 0; }) != 0;
  FocusChanged(windowFocus_ && gameFocus_);
  // The page measures the display's frames and tells them to the game once it runs.
  EM_ASM({ Module.velmoraPage.measureFrames(); });
}

WebBackend::~WebBackend() {
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(kGame, nullptr, false, nullptr);
  emscripten_set_keyup_callback(kGame, nullptr, false, nullptr);
  emscripten_set_blur_callback(window, nullptr, false, nullptr);
  emscripten_set_focus_callback(window, nullptr, false, nullptr);
  emscripten_set_blur_callback(kGame, nullptr, false, nullptr);
  emscripten_set_focus_callback(kGame, nullptr, false, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, true, nullptr);
}

void WebBackend::UseSettings(const std::vector<WebKeyBinding>& keys, bool holdToMove,
                             bool pauseOnFocusLoss) {
  keys_.Set(keys, holdToMove);
  SetPauseOnFocusLoss(pauseOnFocusLoss);
}

void WebBackend::OnKeyDown(const EmscriptenKeyboardEvent& event, bool* handled) {
  WebKeyEvent key{event.key,           event.code,         event.ctrlKey != 0, event.altKey != 0,
                  event.shiftKey != 0, event.metaKey != 0, event.repeat != 0};
  const WebKeyAction action = keys_.KeyDown(key, LastPoll().screen);
  *handled = action.kind != WebKeyAction::Kind::kBrowser;
  switch (action.kind) {
    case WebKeyAction::Kind::kKey:
      Press(action.press);
      break;
    case WebKeyAction::Kind::kToggleFullscreen:
      // Inside the key's own event, so the browser lets the page go fullscreen.
      EM_ASM({ Module.velmoraPage.toggleFullscreen(); });
      break;
    case WebKeyAction::Kind::kPause:
      PauseKeyPressed();
      break;
    case WebKeyAction::Kind::kSwallow:
    case WebKeyAction::Kind::kBrowser:
      break;
  }
}

void WebBackend::OnKeyUp(const EmscriptenKeyboardEvent& event) {
  keys_.KeyUp(event.code);
}

void WebBackend::OnWindowFocus(bool focused) {
  windowFocus_ = focused;
  if (!focused) keys_.LetGo();
  FocusChanged(windowFocus_ && gameFocus_);
}

void WebBackend::OnGameFocus(bool focused) {
  gameFocus_ = focused;
  if (!focused) keys_.LetGo();
  FocusChanged(windowFocus_ && gameFocus_);
}

void WebBackend::OnTouch(std::string_view button) {
  std::string text = TouchKeyText(button);
  if (!text.empty()) Type(std::move(text));
}

void WebBackend::AfterEvents() {
  const GameScreen screen = LastPoll().screen;
  if (screen == toldScreen_) return;
  toldScreen_ = screen;
  EM_ASM({ Module.velmoraPage.screenIs(UTF8ToString($0)); }, ScreenName(screen));
}

std::string WebBackend::HeldKey(const PollInfo& poll, bool queueEmpty) {
  // Per pad: its index, A, B, Start, Back, D-pad up and down (0 or 1), the left stick's Y.
  constexpr int kFields = 8;
  constexpr int kMostPads = 8;
  std::array<int, kFields * kMostPads> read{};
  const int count =
      EM_ASM_INT({ return Module.velmoraPage.readPads(HEAP32, $0, $1); }, read.data(), kMostPads);
  std::vector<WebPadState> pads;
  for (int i = 0; i < count && i < kMostPads; ++i) {
    const int* field = &read[static_cast<std::size_t>(i * kFields)];
    WebPadState pad;
    pad.index = field[0];
    for (std::size_t b = 0; b < pad.buttons.size(); ++b) pad.buttons[b] = field[1 + b] != 0;
    pad.stickY = field[7];
    pads.push_back(pad);
  }
  const std::vector<std::string> typed = pads_.Read(pads, poll, windowFocus_ && gameFocus_);
  for (const std::string& key : typed) Type(key);
  std::string key = pads_.AtPoll(poll, queueEmpty && typed.empty());
  // A paused match takes nothing from held keys.
  std::string held = keys_.AtPoll(poll, queueEmpty && typed.empty() && key.empty() && !Paused());
  return key.empty() ? held : key;
}

void WebBackend::SetFrames(double periodMs, double originMs) {
  if (Gate().SetFrames(periodMs, originMs)) ++frameClocks_;
}

double WebBackend::NowMs() {
  return emscripten_get_now();
}

void WebBackend::SleepFor(double ms) {
  // The browser's events and animation frames run meanwhile. Nested timeouts are clamped to
  // 4 ms by the browser, so short sleeps last longer.
  emscripten_sleep(static_cast<unsigned>(std::max(0.0, std::round(ms))));
}

void WebBackend::Show(const Frame& frame, const std::vector<ScreenRect>& changed) {
  std::array<std::uint32_t, kPaletteSize> lookup{};
  for (int i = 0; i < kPaletteSize; ++i) {
    const Rgb6& c = frame.palette[i];
    auto expand = [](std::uint8_t v) { return static_cast<std::uint32_t>((v * 255 + 31) / 63); };
    // Canvas pixels are R, G, B, A bytes in memory order: little-endian A B G R words.
    lookup[i] = expand(c.r) | expand(c.g) << 8 | expand(c.b) << 16 | 0xFF000000u;
  }
  for (const ScreenRect& rect : changed) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y * kScreenWidth);
      for (int x = rect.x; x < rect.x + rect.width; ++x) {
        rgba_[row + static_cast<std::size_t>(x)] = lookup[frame.pixels[row + x]];
      }
    }
  }
  static_assert(sizeof(ScreenRect) == 4 * sizeof(int), "the page reads rectangles as 4 ints");
  // The bars around the picture take palette entry 0, as 0xRRGGBB.
  const std::uint32_t bars =
      (lookup[0] & 0xFF) << 16 | (lookup[0] & 0xFF00) | (lookup[0] >> 16 & 0xFF);
  EM_ASM({ Module.velmoraPage.present(HEAPU8, HEAP32, $0, $1, $2, $3); }, rgba_.data(),
         changed.data(), changed.size(), bars);
}

void WebBackend::PauseShown(bool paused) {
  // The notice is in the picture; the page also says it to screen readers.
  EM_ASM({ Module.velmoraPage.showPaused($0 != 0); }, paused);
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

std::string WebBackend::StatsJson() {
  const LiveStats& stats = Stats();
  const IntervalRecord& intervals = stats.intervals;
  char text[400];
  std::snprintf(text, sizeof text,
                "{\"passes\":%llu,\"perSecond\":%.3f,\"medianMs\":%.3f,\"p99Ms\":%.3f,"
                "\"p999Ms\":%.3f,\"maxMs\":%.3f,\"targetMs\":%.3f,\"presents\":%llu,"
                "\"frameMs\":%.4f,\"frameClocks\":%llu}",
                static_cast<unsigned long long>(intervals.Count()), intervals.PerSecond(),
                intervals.PercentileMs(0.5), intervals.PercentileMs(0.99),
                intervals.PercentileMs(0.999), intervals.PercentileMs(1.0),
                1000.0 / Options().speed, static_cast<unsigned long long>(stats.presents),
                Gate().PeriodMs(), static_cast<unsigned long long>(frameClocks_));
  return text;
}

}  // namespace velmora
