/*
 * Looks up key and pad button names through SDL. ReadKeyName does the work for keys, and
 * KeyNameProblem runs it just for its message.
 */
#include "platform/sdl/key_names.h"

#include <SDL.h>

#include "platform/interactive/pad_keys.h"

namespace velmora {

bool ReadKeyName(const std::string& name, NamedKey* key, std::string* problem) {
  constexpr const char* kPlace = "scancode:";
  *key = NamedKey{};
  // The prefix matches in any letter case and its 9 characters are cut off, so "ScanCode:Q" looks
  // up "Q".
  if (SDL_strncasecmp(name.c_str(), kPlace, SDL_strlen(kPlace)) == 0) {
    const std::string place = name.substr(SDL_strlen(kPlace));
    key->scancode = SDL_GetScancodeFromName(place.c_str());
    if (key->scancode != SDL_SCANCODE_UNKNOWN) return true;
    *problem = "no key is at '" + place + "'";
    return false;
  }
  key->keycode = SDL_GetKeyFromName(name.c_str());
  // A letter names the key that types it, whatever its case: SDL's keycodes are lower case.
  if (key->keycode >= 'A' && key->keycode <= 'Z') key->keycode += 'a' - 'A';
  if (key->keycode != SDLK_UNKNOWN) return true;
  *problem = "no key is called '" + name + "'";
  return false;
}

std::string KeyNameProblem(const std::string& name) {
  NamedKey key;
  std::string problem;
  // The result can be ignored: the message is written only on failure, so it stays empty for a
  // good name.
  ReadKeyName(name, &key, &problem);
  return problem;
}

std::string PadButtonProblem(const std::string& name) {
  PadControl control;
  // SDL must know the name and the game must have a control for it.
  if (SDL_GameControllerGetButtonFromString(name.c_str()) != SDL_CONTROLLER_BUTTON_INVALID &&
      FindPadControl(name, &control)) {
    return {};
  }
  return "no pad button is called '" + name + "'";
}

}  // namespace velmora
