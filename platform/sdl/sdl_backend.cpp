#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "core/keyboard.h"
#include "core/screen.h"
#include "core/shown_text.h"
#include "platform/common/atomic_file.h"
#include "platform/common/end_signals.h"
#include "platform/common/png_file.h"
#include "platform/interactive/notice.h"
#include "platform/posix/local_clock.h"
#include "platform/sdl/gpu_probe.h"
#include "platform/sdl/key_map.h"
#include "platform/sdl/pads.h"
#include "platform/sdl/presenter.h"
#include "platform/sdl/stderr_capture.h"

namespace velmora {

namespace {

// During a match the mouse cursor hides once it has rested this long over the window.
constexpr double kCursorRestSeconds = 1.0;

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (SDL_tolower(static_cast<unsigned char>(a[i])) !=
        SDL_tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Why no window opened: the display named that does not answer, and what SDL said of it
// (`sdlError`, may be empty).
std::string NoDisplayReason(const std::string& sdlError) {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) return "there is no display (DISPLAY is not set)";
  std::string named;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (!Set(variable)) continue;
    named += std::string(named.empty() ? "" : " or ") + variable + "=" +
             ShownPath(std::getenv(variable));
  }
  return "no display answers at " + named +
         (sdlError.empty() ? " (SDL fell back to its invisible driver)"
                           : " (SDL: " + sdlError + ")");
}

// Whether there may be a GPU to find: not when no renderer is to be chosen, nor on SDL's
// invisible drivers, nor without a display to ask.
bool ShouldProbeGpu(const WindowOptions& options) {
  if (!options.renderer.empty()) return false;
  if (const char* requested = std::getenv("SDL_VIDEODRIVER")) {
    if (DriverShowsWindows("dummy", requested) || DriverShowsWindows("offscreen", requested)) {
      return false;
    }
  }
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

// Waits up to `ms` milliseconds for an event and takes it. SDL's own blocking wait is not used:
// on X11 it wakes itself by sending an event to the window over a second display connection,
// and when the window closes while that event is on its way, the server answers BadWindow on
// that connection, which Xlib's default handler turns into exit status 1 as SDL shuts down.
bool WaitForEvent(SDL_Event* event, int ms) {
  if (SDL_PollEvent(event)) return true;
  SDL_Delay(static_cast<Uint32>(ms));
  return SDL_PollEvent(event) != 0;
}

}  // namespace

bool DriverShowsWindows(std::string_view driver, const char* requested) {
  if (driver.empty()) return false;
  if (!SameName(driver, "offscreen") && !SameName(driver, "dummy") && !SameName(driver, "evdev")) {
    return true;
  }
  // SDL_VIDEODRIVER may list several drivers, separated by commas.
  std::string_view list = requested ? requested : "";
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view name = list.substr(0, comma);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (SameName(name, driver)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

SdlBackend::SdlBackend(const WindowOptions& options)
    : LiveBackend(options, DeviceTraits{}),
      presenter_(std::make_unique<Presenter>(options)),
      pads_(std::make_unique<Pads>(options.stats, options.pads)),
      keyFilter_(options.keyRepeat),
      replaced_(KeyActions().size(), false),
      ticksPerSecond_(SDL_GetPerformanceFrequency()) {
  // The names were checked as the settings were read; one SDL does not know is left out here.
  for (const KeyBinding& binding : options.keys) {
    const int action = FindKeyAction(binding.action);
    NamedKey key;
    std::string problem;
    if (action < 0 || !ReadKeyName(binding.key, &key, &problem)) continue;
    bound_.push_back({key, action});
    replaced_[static_cast<std::size_t>(action)] = true;
  }
}

SdlBackend::~SdlBackend() {
  presenter_.reset();
  pads_.reset();
  endSignals_.reset();
  if (sdlStarted_) SDL_Quit();
}

bool SdlBackend::Open(std::string* error) {
  if (opened_) return true;
  // With no display named at all, say so at once rather than let SDL try each driver in turn
  // (and print its own complaints) before it settles on an invisible one.
  if (!Set("SDL_VIDEODRIVER") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    *error = NoDisplayReason("");
    return false;
  }
  // What the libraries under SDL print meanwhile waits until it is known whether the window
  // opens (stderr_capture.h); the GPU probe's process writes there too.
  StderrCapture capture;
  auto fail = [&](std::string why) {
    *error = std::move(why);
    if (sdlStarted_) SDL_Quit();
    sdlStarted_ = false;
    startUpMessages_ = capture.Finish();
    return false;
  };
  if (ShouldProbeGpu(Options())) presenter_->SetGpuProbe(ProbeGpu());
  // The game ends on Ctrl+C, SIGTERM, SIGHUP and SIGQUIT through handlers of its own, below.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(NoDisplayReason(SDL_GetError()));
  sdlStarted_ = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!DriverShowsWindows(driver ? driver : "", std::getenv("SDL_VIDEODRIVER"))) {
    return fail(NoDisplayReason(""));
  }
  std::string why;
  if (!presenter_->Open(&why)) return fail(why);
  // The window is up: what was said on the way goes out as it came.
  const std::string said = capture.Finish();
  std::fwrite(said.data(), 1, said.size(), stderr);
  opened_ = true;
  // The game has no use for the mouse's buttons and wheel; its motion only shows the cursor.
  SDL_EventState(SDL_MOUSEBUTTONDOWN, SDL_IGNORE);
  SDL_EventState(SDL_MOUSEBUTTONUP, SDL_IGNORE);
  SDL_EventState(SDL_MOUSEWHEEL, SDL_IGNORE);
  pads_->Start();
  refreshHz_ = presenter_->RefreshHz();
  Gate().SetRate(refreshHz_);

  endSignals_ = std::make_unique<EndSignals>();

  // Wake from the pacing sleeps within a few microseconds of when asked rather than the
  // default 50: the pass intervals stay even without napping towards each deadline.
  prctl(PR_SET_TIMERSLACK, 5000UL, 0UL, 0UL, 0UL);
  openedAt_ = NowTicks();
  return true;
}

void SdlBackend::EndIfAsked() {
  // The player ended the game from outside the window, as good as closing it.
  if (PendingEndSignal()) EndProgram(0);
}

bool SdlBackend::PumpEvents() {
  bool any = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    any = true;
    HandleEvent(event);
  }
  EndIfAsked();
  return any;
}

void SdlBackend::WaitForEvents(double ms) {
  // The event is taken here, not left queued: a peek would leave SDL's end-of-poll marker in
  // front of whatever arrives next, and the next poll would miss that.
  SDL_Event event;
  if (WaitForEvent(&event, static_cast<int>(ms + 0.5))) {
    HandleEvent(event);
    PumpEvents();
  }
  EndIfAsked();
}

double SdlBackend::NowMs() {
  return static_cast<double>(NowTicks()) * 1000.0 / static_cast<double>(ticksPerSecond_);
}

void SdlBackend::SleepFor(double ms) {
  if (ms <= 0) return;
  velmora::SleepUntil(NowTicks() +
                      static_cast<Ticks>(ms * static_cast<double>(ticksPerSecond_) / 1000.0));
}

bool SdlBackend::CanShow() {
  return presenter_->IsOpen();
}

bool SdlBackend::NeedsRedraw() {
  return presenter_->Stale();
}

void SdlBackend::Show(const Frame& frame, const std::vector<ScreenRect>&) {
  // The window uploads the whole picture: one small texture.
  presenter_->Show(frame);
}

std::string SdlBackend::HeldKey(const PollInfo& poll, bool queueEmpty) {
  // A paused match takes nothing from the pads or held keys either.
  std::string key = pads_->AtPoll(poll, queueEmpty && !Paused());
  std::string held = held_.AtPoll(poll, queueEmpty && key.empty() && !Paused());
  return key.empty() ? held : key;
}

bool SdlBackend::TakeActionKey(const SDL_KeyboardEvent& event) {
  const SDL_Keysym& keysym = event.keysym;
  const GameScreen screen = LastPoll().screen;
  int action = -1;
  for (const Bound& bound : bound_) {
    const bool same = bound.key.scancode != SDL_SCANCODE_UNKNOWN
                          ? bound.key.scancode == keysym.scancode
                          : bound.key.keycode == keysym.sym;
    if (same && KeyActionActive(bound.action, screen)) {
      action = bound.action;
      break;
    }
  }
  const bool holding = Options().holdToMove && IsMatchTime(screen);
  if (action < 0 && holding) {
    // The default direction keys, where the player kept them.
    const char* name = keysym.sym == SDLK_a                   ? "player1.up"
                       : keysym.sym == SDLK_z                 ? "player1.down"
                       : keysym.scancode == SDL_SCANCODE_UP   ? "player2.up"
                       : keysym.scancode == SDL_SCANCODE_DOWN ? "player2.down"
                                                              : "";
    const int found = FindKeyAction(name);
    if (found >= 0 && !replaced_[static_cast<std::size_t>(found)]) action = found;
  }
  if (action < 0) return false;
  keyFilter_.DropText();
  const KeyActionInfo& info = KeyActions()[static_cast<std::size_t>(action)];
  if (holding && info.direction != 0) {
    if (!event.repeat) held_.Down(keysym.scancode, info.player, info.direction);
    return true;
  }
  KeyPress press;
  press.text = info.text;
  press.repeat = event.repeat != 0;
  Press(press);
  return true;
}

void SdlBackend::TypeFromKeyboard(std::string text) {
  if (DefaultReplaced(text, LastPoll().screen, replaced_)) return;
  Type(std::move(text));
}

void SdlBackend::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      EndProgram(0);
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) EndProgram(0);
      // A key let go in another window never comes back up here.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) held_.Clear();
      // Play stops while another window has the keyboard, and goes on when it comes back.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) FocusChanged(false);
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) FocusChanged(true);
      presenter_->OnWindowEvent(event.window);
      if (presenter_->RefreshHz() != refreshHz_) {
        refreshHz_ = presenter_->RefreshHz();
        Gate().SetRate(refreshHz_);
      }
      break;
    case SDL_KEYDOWN:
      if (TakeActionKey(event.key)) break;
      HandleKey(keyFilter_.KeyDown(event.key.keysym, event.key.repeat != 0, LastPoll().screen));
      break;
    case SDL_KEYUP:
      keyFilter_.KeyUp();
      held_.Up(event.key.keysym.scancode);
      break;
    case SDL_TEXTINPUT:
      for (std::string& key : keyFilter_.TextInput(event.text.text)) {
        TypeFromKeyboard(std::move(key));
      }
      break;
    case SDL_MOUSEMOTION:
      lastMouseMove_ = NowTicks();
      break;
    case SDL_RENDER_TARGETS_RESET:
      presenter_->OnRenderReset(false);
      break;
    case SDL_RENDER_DEVICE_RESET:
      presenter_->OnRenderReset(true);
      break;
    default:
      if (std::string typed = pads_->HandleEvent(event, LastPoll()); !typed.empty()) {
        Type(std::move(typed));
      }
      break;
  }
}

void SdlBackend::HandleKey(const KeyAction& action) {
  switch (action.kind) {
    case KeyAction::Kind::kKey:
      TypeFromKeyboard(action.text);
      break;
    case KeyAction::Kind::kToggleFullscreen:
      presenter_->ToggleFullscreen();
      break;
    case KeyAction::Kind::kScreenshot:
      SaveScreenshot();
      break;
    case KeyAction::Kind::kQuit:
      EndProgram(0);
    case KeyAction::Kind::kPause:
      PauseKeyPressed();
      break;
    case KeyAction::Kind::kNone:
      break;
  }
}

void SdlBackend::AfterEvents() {
  // Over a match the cursor is in the way: it hides there (and in fullscreen) until the mouse
  // moves, and shows on every other screen.
  const bool moved = lastMouseMove_ != 0 && static_cast<double>(NowTicks() - lastMouseMove_) <
                                                kCursorRestSeconds * ticksPerSecond_;
  const bool show = moved || (!InMatch() && !presenter_->Fullscreen());
  if (show == cursorShown_) return;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  cursorShown_ = show;
}

double SdlBackend::ClockSeconds() {
  return LocalSecondsSinceMidnight();
}

void SdlBackend::ModeChanged() {
  // The farewell prints on the terminal; the window stays to show it too (HoldTextScreen).
  if (display.mode == ScreenMode::kText) return;
  if (opened_ && !presenter_->IsOpen()) {
    std::string error;
    if (!presenter_->Open(&error)) FatalError("cannot open the window again: " + error);
  }
}

void SdlBackend::HoldUntilKey(double ms, const std::function<void()>& draw) {
  draw();
  const double until = NowMs() + ms;
  SDL_Event event;
  bool ended = false;
  while (!ended && NowMs() < until && !PendingEndSignal()) {
    if (!WaitForEvent(&event, 10)) continue;
    switch (event.type) {
      case SDL_QUIT:
      case SDL_KEYDOWN:
      case SDL_CONTROLLERBUTTONDOWN:
        ended = event.type != SDL_KEYDOWN || event.key.repeat == 0;
        break;
      case SDL_WINDOWEVENT:
        ended = event.window.event == SDL_WINDOWEVENT_CLOSE;
        // Uncovered or resized: drawn again.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          draw();
        }
        break;
      default:
        break;
    }
  }
}

bool SdlBackend::HoldTextScreen(double ms) {
  if (!presenter_->IsOpen()) return false;
  textShown_ = display.textLines;
  HoldUntilKey(ms, [this] { presenter_->ShowText(textShown_); });
  presenter_->Close();
  return true;
}

void SdlBackend::HoldNotice(const std::vector<std::string>& lines, double ms) {
  if (!presenter_->IsOpen()) return;
  noticeShown_ = lines;
  const Frame frame = NoticeFrame(Shown(), lines);
  HoldUntilKey(ms, [&] { presenter_->Show(frame); });
}

void SdlBackend::TextScreenCleared() {
  // While the window is up it is the screen, and the terminal is left alone.
  if (presenter_->IsOpen() || !isatty(STDOUT_FILENO)) return;
  std::fputs("\x1b[H\x1b[2J", stdout);
  std::fflush(stdout);
}

void SdlBackend::WriteText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void SdlBackend::Shutdown() {
  presenter_->Close();
}

void SdlBackend::SaveScreenshot() {
  int width = 0, height = 0;
  ScreenshotSize(Options(), &width, &height);
  // With --integer the screenshot has whole pixels too: nearest scaling at 5 x 6 or 4 x 4.
  std::vector<std::uint8_t> rgb =
      ScaleFrameRgb(Shown(), 4, width, height, Options().smooth && !Options().integerScale);
  const std::time_t now = std::time(nullptr);
  std::string png, name, error;
  // A screenshot never replaces a file: one taken in the same second gets the next free name.
  if (EncodePng(width, height, rgb, &png, &error) &&
      WriteNewFile([now](int attempt) { return ScreenshotName(now, attempt); }, png, &name,
                   &error)) {
    std::fprintf(stderr, "velmora: screenshot saved to %s\n", name.c_str());
  } else {
    std::fprintf(stderr, "velmora: screenshot not saved: %s\n", error.c_str());
  }
}

std::string SdlBackend::StatsReport() const {
  const double seconds =
      opened_ ? static_cast<double>(NowTicks() - openedAt_) / static_cast<double>(ticksPerSecond_)
              : 0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  const LiveStats& stats = Stats();
  const int speed = Options().speed;
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(2);
  out << "velmora: renderer " << presenter_->RendererNote() << "\n";
  out << "velmora: passes " << stats.passes << " at " << stats.intervals.PerSecond() << "/s (asked "
      << speed << "), interval median " << stats.intervals.PercentileMs(0.5) << " ms, p1 "
      << stats.intervals.PercentileMs(0.01) << " ms, p99 " << stats.intervals.PercentileMs(0.99)
      << " ms (target " << 1000.0 / speed << " ms), " << stats.stalls << " restarts after stalls, "
      << stats.pauses << " pauses\n";
  out << "velmora: presents " << stats.presents << " in " << seconds << " s, "
      << (seconds > 0 ? static_cast<double>(stats.presents) / seconds : 0.0) << "/s (refresh "
      << refreshHz_ << " Hz), each taking median " << stats.showTimes.PercentileMs(0.5)
      << " ms, p99 " << stats.showTimes.PercentileMs(0.99) << " ms\n";
  out << "velmora: cpu " << cpu << " s";
  if (seconds > 0) out << ", " << 100.0 * cpu / seconds << "% of one core";
  out << "\n";
  return out.str();
}

}  // namespace velmora
