#include "platform/sdl/pads.h"

#include <SDL.h>

#include <cstdio>
#include <string_view>

#include "core/game_state.h"
#include "core/keyboard.h"
#include "core/screen.h"

namespace velmora {

namespace {

// The exit question's text and where it stands, as the match prints it.
constexpr int kQuestionRow = 12;
constexpr int kQuestionColumn = 8;
constexpr std::string_view kQuestion = "Exit to main menu? (Y/N)";

bool QuestionShown() {
  for (std::size_t i = 0; i < kQuestion.size(); ++i) {
    if (ReadCell(kQuestionRow, kQuestionColumn + static_cast<int>(i)) !=
        static_cast<unsigned char>(kQuestion[i])) {
      return false;
    }
  }
  return true;
}

bool Control(Uint8 button, PadControl* control) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      *control = PadControl::kA;
      return true;
    case SDL_CONTROLLER_BUTTON_B:
      *control = PadControl::kB;
      return true;
    case SDL_CONTROLLER_BUTTON_START:
      *control = PadControl::kStart;
      return true;
    case SDL_CONTROLLER_BUTTON_BACK:
      *control = PadControl::kBack;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      *control = PadControl::kDpadUp;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      *control = PadControl::kDpadDown;
      return true;
    default:
      return false;
  }
}

}  // namespace

PadScreen PadScreenNow(bool matchRunning) {
  if (matchRunning) return PadScreen::kMatch;
  if (display.mode == ScreenMode::kGraphics && QuestionShown()) return PadScreen::kQuestion;
  return PadScreen::kMenu;
}

Pads::~Pads() {
  for (auto& [id, controller] : open_) SDL_GameControllerClose(controller);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Pads::Start() {
  if (started_) return;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    Note(std::string("game controllers are not available: ") + SDL_GetError());
    return;
  }
  started_ = true;
}

void Pads::Note(const std::string& note) {
  notes_.push_back(note);
  if (stats_) std::fprintf(stderr, "velmora: %s\n", note.c_str());
}

void Pads::ShowPlace(int id) {
  // Pads with player lights show which player they are.
  auto found = open_.find(id);
  if (found != open_.end()) SDL_GameControllerSetPlayerIndex(found->second, keys_.Place(id) - 1);
}

void Pads::Added(int deviceIndex) {
  // SDL announces a pad present at start-up both for the joystick and for the controller
  // subsystem, so the same pad may come twice.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (id < 0 || open_.count(id)) return;
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (!controller) {
    Note(std::string("a game controller could not be opened: ") + SDL_GetError());
    return;
  }
  open_[id] = controller;
  keys_.Connect(id);
  ShowPlace(id);
}

void Pads::Removed(int id) {
  auto found = open_.find(id);
  if (found == open_.end()) return;
  SDL_GameControllerClose(found->second);
  open_.erase(found);
  const int heir = keys_.Disconnect(id);
  if (heir >= 0) ShowPlace(heir);
}

void Pads::JoystickAdded(int deviceIndex) {
  if (SDL_IsGameController(deviceIndex)) return;
  const char* name = SDL_JoystickNameForIndex(deviceIndex);
  Note(std::string("the game controller \"") + (name ? name : "unnamed") +
       "\" is not used: SDL has no mapping for its buttons");
}

void Pads::HandleEvent(const SDL_Event& event, bool matchRunning, bool typing) {
  std::string typed;
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      Added(event.cdevice.which);
      return;
    case SDL_CONTROLLERDEVICEREMOVED:
      Removed(event.cdevice.which);
      return;
    case SDL_JOYDEVICEADDED:
      JoystickAdded(event.jdevice.which);
      return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      PadControl control;
      if (!Control(event.cbutton.button, &control)) return;
      typed = keys_.Control(event.cbutton.which, control, event.type == SDL_CONTROLLERBUTTONDOWN,
                            PadScreenNow(matchRunning), gs.playerCount);
      break;
    }
    case SDL_CONTROLLERAXISMOTION:
      if (event.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY) return;
      typed = keys_.StickY(event.caxis.which, event.caxis.value, PadScreenNow(matchRunning));
      break;
    default:
      return;
  }
  if (typing && !typed.empty()) keyQueue.Push(std::move(typed));
}

void Pads::AtPoll(bool matchPass, bool typing) {
  std::string typed =
      keys_.AtPoll(matchPass, typing && keyQueue.Size() == 0, gs.playerCount, gs.p1Move, gs.p2Move);
  if (!typed.empty()) keyQueue.Push(std::move(typed));
}

}  // namespace velmora
