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
#include "platform/common/atomic_file.h"
#include "platform/common/end_signals.h"
#include "platform/common/png_file.h"
#include "platform/posix/local_clock.h"
#include "platform/sdl/gpu_probe.h"
#include "platform/sdl/key_map.h"
#include "platform/sdl/notice.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/pads.h"
#include "platform/sdl/presenter.h"

namespace velmora {

namespace {

// The opening wipe moves its lines out by one column 320 times a second: its 160 steps take
// half a second.
constexpr double kWipeStepsPerSecond = 320;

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

std::string NoDisplayReason() {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) return "there is no display (DISPLAY is not set)";
  return "there is no display (SDL reached none and fell back to its invisible driver)";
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
    : options_(options),
      presenter_(std::make_unique<Presenter>(options)),
      pads_(std::make_unique<Pads>(options.stats)),
      keyFilter_(options.keyRepeat),
      passClock_(options.speed, SDL_GetPerformanceFrequency()),
      wipeClock_(kWipeStepsPerSecond, SDL_GetPerformanceFrequency()),
      ticksPerSecond_(SDL_GetPerformanceFrequency()) {}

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
    *error = NoDisplayReason();
    return false;
  }
  if (ShouldProbeGpu(options_)) presenter_->SetGpuProbe(ProbeGpu());
  // The game ends on Ctrl+C, SIGTERM, SIGHUP and SIGQUIT through handlers of its own, below.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("there is no display (") + SDL_GetError() + ")";
    return false;
  }
  sdlStarted_ = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!DriverShowsWindows(driver ? driver : "", std::getenv("SDL_VIDEODRIVER"))) {
    *error = NoDisplayReason();
    SDL_Quit();
    sdlStarted_ = false;
    return false;
  }
  if (!presenter_->Open(error)) {
    SDL_Quit();
    sdlStarted_ = false;
    return false;
  }
  opened_ = true;
  // The game has no use for the mouse's buttons and wheel; its motion only shows the cursor.
  SDL_EventState(SDL_MOUSEBUTTONDOWN, SDL_IGNORE);
  SDL_EventState(SDL_MOUSEBUTTONUP, SDL_IGNORE);
  SDL_EventState(SDL_MOUSEWHEEL, SDL_IGNORE);
  pads_->Start();
  refreshHz_ = presenter_->RefreshHz();
  refresh_.SetRate(refreshHz_, ticksPerSecond_);

  endSignals_ = std::make_unique<EndSignals>();

  // Wake from the pacing sleeps within a few microseconds of when asked rather than the
  // default 50: the pass intervals stay even without napping towards each deadline.
  prctl(PR_SET_TIMERSLACK, 5000UL, 0UL, 0UL, 0UL);
  openedAt_ = NowTicks();
  if (options_.stats) {
    std::fprintf(stderr, "velmora: renderer %s\n", presenter_->RendererNote().c_str());
  }
  return true;
}

void SdlBackend::EndIfAsked() {
  // The player ended the game from outside the window, as good as closing it.
  if (PendingEndSignal()) EndProgram(0);
}

bool SdlBackend::HandleEvents() {
  bool any = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    any = true;
    HandleEvent(event);
  }
  EndIfAsked();
  return any;
}

void SdlBackend::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      EndProgram(0);
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) EndProgram(0);
      // Play stops while another window has the keyboard, and goes on when it comes back.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && options_.pauseOnFocusLoss) {
        focusPaused_ = true;
      }
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focusPaused_ = false;
      presenter_->OnWindowEvent(event.window);
      if (presenter_->RefreshHz() != refreshHz_) {
        refreshHz_ = presenter_->RefreshHz();
        refresh_.SetRate(refreshHz_, ticksPerSecond_);
      }
      break;
    case SDL_KEYDOWN:
      HandleKey(keyFilter_.KeyDown(event.key.keysym, event.key.repeat != 0, inMatch_));
      break;
    case SDL_KEYUP:
      keyFilter_.KeyUp();
      break;
    case SDL_TEXTINPUT:
      for (std::string& key : keyFilter_.TextInput(event.text.text)) Type(std::move(key));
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
      // A paused match takes nothing from the pads either.
      pads_->HandleEvent(event, pacedSincePoll_, typing_ && !Paused());
      break;
  }
}

void SdlBackend::Type(std::string key) {
  // A paused match takes no keys: nothing typed then reaches it afterwards either.
  if (typing_ && !Paused()) keyQueue.Push(std::move(key));
}

void SdlBackend::HandleKey(const KeyAction& action) {
  switch (action.kind) {
    case KeyAction::Kind::kKey:
      Type(action.text);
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
      // Only a match pauses; the other screens wait for a key anyway. Where the game may not
      // stop (network play), the key does nothing at all, so no half-paused window drops keys.
      if (inMatch_ && options_.pauseKey) keyPaused_ = !keyPaused_;
      break;
    case KeyAction::Kind::kNone:
      break;
  }
}

void SdlBackend::UpdateCursor() {
  // Over a match the cursor is in the way: it hides there (and in fullscreen) until the mouse
  // moves, and shows on every other screen.
  const bool moved = lastMouseMove_ != 0 && static_cast<double>(NowTicks() - lastMouseMove_) <
                                                kCursorRestSeconds * ticksPerSecond_;
  const bool show = moved || (!inMatch_ && !presenter_->Fullscreen());
  if (show == cursorShown_) return;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  cursorShown_ = show;
}

bool SdlBackend::PresentIfDue() {
  if (!presenter_->IsOpen()) return false;
  const bool changed = display.changes != shownChanges_;
  // After a pause the picture without the notice goes up again, changed or not.
  const bool redraw = presenter_->Stale() || noticeShown_;
  if (!changed && !redraw) return false;
  Ticks now = NowTicks();
  if (!refresh_.Due(now)) return false;
  if (changed) {
    // The menus reprint the same text on every pass: only a picture that really differs
    // from the one on show is worth presenting.
    // The comparison uses up the refresh slot, so it too runs at most once per refresh.
    shownChanges_ = display.changes;
    if (SameAsDisplay(shown_)) {
      if (!redraw) {
        refresh_.Presented(now);
        return false;
      }
    } else {
      CaptureDisplay(&shown_);
    }
  }
  presenter_->Show(shown_);
  noticeShown_ = false;
  presentTimes_.Add(static_cast<double>(NowTicks() - now) * 1000.0 /
                    static_cast<double>(ticksPerSecond_));
  refresh_.Presented(now);
  ++presents_;
  return true;
}

// How the window knows that a match runs, which it needs to drop auto-repeat, to serve with the
// backslash keys and to pause: the game's routines do not say, and need not. The match loop is
// the only loop that paces itself, calling PacePass once at the top of every pass and then
// polling the keyboard once. So a poll that comes after a PacePass is a match pass's poll; a
// poll that comes straight after another poll belongs to a screen that waits for a key (the
// menus, the exit question, the round's end). The keys handled in PacePass, and in the opening
// wipe that leads into the match, go to the match too.
void SdlBackend::BeforePoll() {
  const Ticks start = NowTicks();
  inMatch_ = passSincePoll_;
  passSincePoll_ = false;
  bool news = HandleEvents();
  UpdateCursor();
  news = PresentIfDue() || news;
  // A screen waiting for a key polls in a tight loop. When nothing at all happened since a
  // poll less than a millisecond ago, nap a millisecond, or 10 ms once the screen has been idle
  // for a quarter of a second, and take what arrived: a key still shows within the next
  // refresh, and an idle menu costs next to nothing. Paced loops keep their own time.
  if (news || pacedSincePoll_) lastNews_ = start;
  if (!news && !pacedSincePoll_ && lastPollEnd_ != 0 &&
      start - lastPollEnd_ < ticksPerSecond_ / 1000) {
    const bool longIdle = start - lastNews_ > ticksPerSecond_ / 4;
    // The event is taken here, not left queued: a peek would leave SDL's end-of-poll marker
    // in front of whatever arrives next, and the next poll would miss that.
    SDL_Event event;
    if (WaitForEvent(&event, longIdle ? 10 : 1)) {
      HandleEvent(event);
      HandleEvents();
    }
    EndIfAsked();
  }
  pads_->AtPoll(pacedSincePoll_, typing_ && !Paused());
  pacedSincePoll_ = false;
  lastPollEnd_ = NowTicks();
}

void SdlBackend::PacePass() {
  pacedSincePoll_ = true;
  passSincePoll_ = true;
  inMatch_ = true;
  HandleEvents();
  UpdateCursor();
  bool resumed = false;
  if (Paused()) {
    WaitWhilePaused();
    resumed = true;
  }
  bool restarted = false;
  SleepUntil(passClock_.Next(NowTicks(), &restarted));
  const Ticks now = NowTicks();
  if (!restarted) {
    intervals_.Add(static_cast<double>(now - lastPass_) * 1000.0 /
                   static_cast<double>(ticksPerSecond_));
  } else if (passes_ > 0 && !resumed) {
    ++stalls_;
  }
  lastPass_ = now;
  ++passes_;
}

void SdlBackend::WaitWhilePaused() {
  // Between two passes: the game's state stands still, and the frame on show is complete.
  ++pauses_;
  while (Paused()) {
    if (!noticeShown_ || presenter_->Stale()) ShowPaused();
    SDL_Event event;
    if (WaitForEvent(&event, 20)) {
      HandleEvent(event);
      HandleEvents();
    }
    UpdateCursor();
    EndIfAsked();
  }
  // Play goes on from now, with no burst of passes to make up for the time paused.
  passClock_.Restart();
}

void SdlBackend::ShowPaused() {
  if (!presenter_->IsOpen()) return;
  CaptureDisplay(&paused_);
  DrawPausedNotice(&paused_);
  presenter_->Show(paused_);
  noticeShown_ = true;
  shownChanges_ = ~std::uint64_t{0};  // the next present compares the display again
  ++presents_;
}

void SdlBackend::PaceWipe() {
  pacedSincePoll_ = true;
  inMatch_ = true;
  HandleEvents();
  UpdateCursor();
  PresentIfDue();
  bool restarted = false;
  SleepUntil(wipeClock_.Next(NowTicks(), &restarted));
}

double SdlBackend::ClockSeconds() {
  return LocalSecondsSinceMidnight();
}

void SdlBackend::ModeChanged() {
  if (display.mode == ScreenMode::kText) {
    presenter_->Close();  // the farewell prints on the terminal, with no window in front of it
    return;
  }
  if (opened_ && !presenter_->IsOpen()) {
    std::string error;
    if (!presenter_->Open(&error)) FatalError("cannot open the window again: " + error);
  }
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

void SdlBackend::ShowNotice(const std::vector<std::string>& lines) {
  HandleEvents();
  if (!presenter_->IsOpen()) return;
  const Ticks now = NowTicks();
  if (!refresh_.Due(now)) return;
  presenter_->Show(NoticeFrame(shown_, lines));
  refresh_.Presented(now);
  ++presents_;
  netNoticeShown_ = true;
}

void SdlBackend::HideNotice() {
  if (!netNoticeShown_) return;
  netNoticeShown_ = false;
  if (presenter_->IsOpen()) presenter_->Show(shown_);
}

void SdlBackend::SaveScreenshot() {
  int width = 0, height = 0;
  ScreenshotSize(options_, &width, &height);
  // With --integer the screenshot has whole pixels too: nearest scaling at 5 x 6 or 4 x 4.
  std::vector<std::uint8_t> rgb =
      ScaleFrameRgb(shown_, 4, width, height, options_.smooth && !options_.integerScale);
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
  const double pacedSeconds = intervals_.TotalMs() / 1000.0;
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(2);
  out << "velmora: renderer " << presenter_->RendererNote() << "\n";
  out << "velmora: passes " << passes_ << " at "
      << (pacedSeconds > 0 ? static_cast<double>(intervals_.Count()) / pacedSeconds : 0.0)
      << "/s (asked " << options_.speed << "), interval median " << intervals_.PercentileMs(0.5)
      << " ms, p1 " << intervals_.PercentileMs(0.01) << " ms, p99 " << intervals_.PercentileMs(0.99)
      << " ms (target " << 1000.0 / options_.speed << " ms), " << stalls_
      << " restarts after stalls, " << pauses_ << " pauses\n";
  out << "velmora: presents " << presents_ << " in " << seconds << " s, "
      << (seconds > 0 ? static_cast<double>(presents_) / seconds : 0.0) << "/s (refresh "
      << refreshHz_ << " Hz), each taking median " << presentTimes_.PercentileMs(0.5) << " ms, p99 "
      << presentTimes_.PercentileMs(0.99) << " ms\n";
  out << "velmora: cpu " << cpu << " s";
  if (seconds > 0) out << ", " << 100.0 * cpu / seconds << "% of one core";
  out << "\n";
  return out.str();
}

}  // namespace velmora
