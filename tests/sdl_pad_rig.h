#pragma once
// Virtual game controllers and a rig that works them while the real game runs in the window
// backend on SDL's dummy driver.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/game_state.h"
#include "core/platform.h"
#include "core/recorder.h"
#include "platform/headless/headless_backend.h"
#include "platform/sdl/sdl_backend.h"

namespace velmora::testing {

// A pad attached in-process. With every button and axis declared, SDL maps it as a game
// controller whose buttons and axes are numbered as SDL's controller buttons and axes.
class VirtualPad {
 public:
  explicit VirtualPad(bool mapped = true, const char* name = "Test pad") {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.name = name;
    if (mapped) {
      desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
      desc.naxes = SDL_CONTROLLER_AXIS_MAX;
      desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
      desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
      desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    } else {
      // A joystick of no known kind, with a few buttons: SDL has no mapping for it.
      desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
      desc.naxes = 2;
      desc.nbuttons = 3;
    }
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
    id_ = SDL_JoystickInstanceID(joystick_);
  }
  ~VirtualPad() { Unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  // SDL's instance id of the pad, as its events carry it.
  int Id() const { return id_; }
  void Press(SDL_GameControllerButton button) { Set(button, SDL_PRESSED); }
  void Release(SDL_GameControllerButton button) { Set(button, SDL_RELEASED); }
  // Puts the left stick's vertical axis at `value` (negative is up).
  void StickY(int value) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY,
                                         static_cast<Sint16>(value)),
              0)
        << SDL_GetError();
  }
  // Pulls the pad out.
  void Unplug() {
    if (!joystick_) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
  }

 private:
  void Set(SDL_GameControllerButton button, Uint8 state) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick_, button, state), 0) << SDL_GetError();
  }
  SDL_Joystick* joystick_ = nullptr;
  int id_ = -1;
};

// Runs the game on the window backend and works the pads as it goes. A plan is a list of steps;
// before each poll, every next step whose condition holds is carried out, in order, before the
// window takes its events, so what a step does to a pad is seen at that very poll. Once a plan is
// done the game ends at the next poll (ProgramEnd 0); with no plan, the rig only passes through. A
// step whose condition does not come within 30 seconds fails the test and ends the game.
class PadRig : public Backend {
 public:
  explicit PadRig(SdlBackend& window) : window_(window) {}

  // Adds a step: at the first poll at which `when` holds, `act` runs.
  void Then(std::string what, std::function<bool()> when, std::function<void()> act) {
    steps_.push_back({std::move(what), std::move(when), std::move(act), false});
    planned_ = true;
  }
  // Adds a step that presses `button` on `pad` when `when` holds, and one that lets it go at the
  // next poll; each at a later poll than the step before it, since SDL sees no press that is let
  // go before it looks.
  void Tap(std::string what, std::function<bool()> when, VirtualPad& pad,
           SDL_GameControllerButton button) {
    Then(what, std::move(when), [&pad, button] { pad.Press(button); });
    steps_.back().laterPoll = true;  // a press let go at the same poll would not be seen
    Then(
        what + " (let go)", [] { return true; }, [&pad, button] { pad.Release(button); });
    steps_.back().laterPoll = true;
  }
  // Whether the poll now is a match pass's.
  bool InPass() const { return inPass_; }
  // Match passes so far; the first pass is number 1.
  int Passes() const { return passes_; }
  // A condition: the poll of match pass `n`, or a later one.
  std::function<bool()> AtPass(int n) {
    return [this, n] { return inPass_ && passes_ >= n; };
  }
  // Whether the plan is done.
  bool Done() const { return steps_.empty(); }

  // Called at the top of every match pass, with the state the passes before it left.
  std::function<void()> onPass;

  void BeforePoll(const PollInfo& poll) override {
    inPass_ = passBegun_;
    passBegun_ = false;
    const auto now = std::chrono::steady_clock::now();
    if (stepSince_ == std::chrono::steady_clock::time_point{}) stepSince_ = now;
    bool ran = false;
    while (!steps_.empty() && !(ran && steps_.front().laterPoll) && steps_.front().when()) {
      steps_.front().act();
      steps_.pop_front();
      stepSince_ = now;
      ran = true;
    }
    if (steps_.empty() && planned_) {
      if (ended_) EndProgram(0);
      ended_ = true;  // the last step's events are seen at this poll; the game ends at the next
    } else if (now - stepSince_ > std::chrono::seconds(30)) {
      ADD_FAILURE() << "the game never came to: " << steps_.front().what;
      EndProgram(99);
    }
    window_.BeforePoll(poll);
  }
  void PacePass() override {
    if (onPass) onPass();
    window_.PacePass();
    ++passes_;
    passBegun_ = true;
  }
  void PaceWipe() override { window_.PaceWipe(); }
  double ClockSeconds() override { return window_.ClockSeconds(); }
  void ModeChanged() override { window_.ModeChanged(); }
  void TextScreenCleared() override { window_.TextScreenCleared(); }
  void WriteText(std::string_view text) override { window_.WriteText(text); }
  void Shutdown() override { window_.Shutdown(); }

 private:
  struct Step {
    std::string what;
    std::function<bool()> when;
    std::function<void()> act;
    bool laterPoll;  // not at the poll at which the step before it ran
  };
  SdlBackend& window_;
  std::deque<Step> steps_;
  std::chrono::steady_clock::time_point stepSince_{};
  bool passBegun_ = false;  // PacePass ran since the last poll
  bool inPass_ = false;     // the poll now, or the latest, is a match pass's
  bool planned_ = false;    // a plan was given: the game ends when it is done
  bool ended_ = false;
  int passes_ = 0;
};

// Hears every key the game polls, with the match pass it came in (0 outside a pass).
class KeyLog : public InputListener {
 public:
  explicit KeyLog(const PadRig& rig) : rig_(rig) {}
  void Polled(const std::string& key) override {
    if (!key.empty()) keys.emplace_back(rig_.InPass() ? rig_.Passes() : 0, key);
  }
  void ClockRead(double) override {}
  std::vector<std::pair<int, std::string>> keys;

 private:
  const PadRig& rig_;
};

// The headless backend, noting every state member at the top of every match pass.
class TracingHeadless : public HeadlessBackend {
 public:
  TracingHeadless(Script script, std::vector<std::vector<float>>& trace)
      : HeadlessBackend(std::move(script)), trace_(trace) {}
  void PacePass() override {
    trace_.push_back(StateNow());
    HeadlessBackend::PacePass();
  }
  static std::vector<float> StateNow() {
    std::vector<float> values;
    for (const StateField& field : StateFields()) values.push_back(gs.*field.member);
    return values;
  }

 private:
  std::vector<std::vector<float>>& trace_;
};

}  // namespace velmora::testing
