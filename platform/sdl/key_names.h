#pragma once
// The key names the player writes in the settings file's [keys]: SDL's name of a key as the
// layout has it ("Q", "Left Shift", "Keypad 8"), or "scancode:NAME" for the key at a place on the
// keyboard whatever the layout puts there; and the pad buttons of [pads], by SDL's names.

#include <SDL_keyboard.h>

#include <string>

namespace velmora {

// A key as a binding names it: by what the layout types (`keycode`) or by place (`scancode`).
struct NamedKey {
  SDL_Keycode keycode = SDLK_UNKNOWN;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
};

// The key `name` names; false with the reason in `*problem` when SDL knows no such key.
bool ReadKeyName(const std::string& name, NamedKey* key, std::string* problem);

// Why `name` names no key, or "". Called by the command line for every key of [keys].
std::string KeyNameProblem(const std::string& name);

// Why `name` is no game controller button as SDL reads its names ("a", "back", "dpup",
// "leftshoulder", ...), or "". Called by the command line for every button of [pads].
std::string PadButtonProblem(const std::string& name);

}  // namespace velmora
