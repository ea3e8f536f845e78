/*
 * Turns SDL controller events into key texts. HandleEvent opens and closes pads and passes buttons
 * and the left stick's vertical axis to PadKeys, whose answer it returns; AtPoll asks PadKeys
 * again once the events are done. The open controllers and PadKeys go by the same SDL instance id,
 * so Added and Removed must change both together.
 */
#include "platform/sdl/pads.h"

#include <SDL.h>

#include <cstdio>

#include "platform/interactive/key_actions.h"

namespace velmora {

namespace {

// The pad's control for SDL's button `button`, found by SDL's name for it.
bool Control(Uint8 button, PadControl* control) {
  const char* name =
      SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
  // SDL gives a null name for a button it does not know, so that is tested before the lookup.
  return name && FindPadControl(name, control);
}

// The player's own buttons, as PadKeys takes them.
std::vector<PadBinding> Bindings(const std::vector<KeyBinding>& buttons) {
  std::vector<PadBinding> bound;
  for (const KeyBinding& binding : buttons) {
    PadControl control;
    const int action = FindKeyAction(binding.action);
    // A binding whose action or button is unknown is skipped without a note.
    if (action >= 0 && FindPadControl(binding.key, &control)) bound.push_back({action, control});
  }
  return bound;
}

}  // namespace

Pads::Pads(bool stats, const std::vector<KeyBinding>& buttons)
    : stats_(stats), keys_(Bindings(buttons)) {}

Pads::~Pads() {
  // Controllers are closed before their subsystem shuts down, since their handles do not outlive
  // it.
  for (auto& [id, controller] : open_) SDL_GameControllerClose(controller);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Pads::Start() {
  if (started_) return;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    // A failed start leaves started_ false, so a later call tries again.
    Note(std::string("game controllers are not available: ") + SDL_GetError());
    return;
  }
  started_ = true;
}

void Pads::Note(const std::string& note) {
  // The note is kept even when stats_ is off; just the printing depends on it.
  notes_.push_back(note);
  if (stats_) std::fprintf(stderr, "velmora: %s\n", note.c_str());
}

void Pads::ShowPlace(int id) {
  // Pads with player lights show which player they are.
  auto found = open_.find(id);
  // SDL counts players from 0: place 1 becomes index 0, and a spare's place 0 becomes -1, which
  // means no player.
  if (found != open_.end()) SDL_GameControllerSetPlayerIndex(found->second, keys_.Place(id) - 1);
}

void Pads::Added(int deviceIndex) {
  // SDL announces a pad present at start-up both for the joystick and for the controller
  // subsystem, so the same pad may come twice.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  // The instance id stays the same while a pad is connected, unlike the device index, so it
  // reveals a second announcement. A negative id means the index names no device.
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
  // When Disconnect names another pad, that pad's light is set again from its current place.
  if (heir >= 0) ShowPlace(heir);
}

void Pads::JoystickAdded(int deviceIndex) {
  // A pad with a mapping also arrives as a controller event, which opens it, so only unmapped ones
  // get a note.
  if (SDL_IsGameController(deviceIndex)) return;
  const char* name = SDL_JoystickNameForIndex(deviceIndex);
  Note(std::string("the game controller \"") + (name ? name : "unnamed") +
       "\" is not used: SDL has no mapping for its buttons");
}

std::string Pads::HandleEvent(const SDL_Event& event, const PollInfo& poll) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // Here `which` is a device index; in the removal, button and axis events it is an instance
      // id.
      Added(event.cdevice.which);
      return {};
    case SDL_CONTROLLERDEVICEREMOVED:
      Removed(event.cdevice.which);
      return {};
    case SDL_JOYDEVICEADDED:
      JoystickAdded(event.jdevice.which);
      return {};
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      PadControl control;
      if (!Control(event.cbutton.button, &control)) return {};
      return keys_.Control(event.cbutton.which, control, event.type == SDL_CONTROLLERBUTTONDOWN,
                           poll);
    }
    case SDL_CONTROLLERAXISMOTION:
      if (event.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY) return {};
      return keys_.StickY(event.caxis.which, event.caxis.value, poll);
    default:
      return {};
  }
}

std::string Pads::AtPoll(const PollInfo& poll, bool queueEmpty) {
  return keys_.AtPoll(poll, queueEmpty);
}

}  // namespace velmora
