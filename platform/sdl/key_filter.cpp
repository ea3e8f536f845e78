#include "platform/sdl/key_filter.h"

#include "core/keyboard.h"

namespace velmora {

bool IsMatchKey(std::string_view keyText) {
  if (keyText.size() == 1) {
    switch (keyText[0]) {
      case 'a':
      case 'A':
      case 'z':
      case 'Z':
      case 'x':
      case 'X':
      case 's':
      case 'S':
      case '\\':
        return true;
      default:
        return false;
    }
  }
  return keyText == key::kUp || keyText == key::kDown || keyText == key::kLeft ||
         keyText == key::kRight || keyText == key::kEnd;
}

bool IsBackslashKey(SDL_Scancode scancode) {
  return scancode == SDL_SCANCODE_BACKSLASH || scancode == SDL_SCANCODE_NONUSHASH;
}

KeyAction KeyFilter::KeyDown(const SDL_Keysym& keysym, bool repeat, bool inMatch) {
  pressText_ = PressText::kKeep;
  const bool dropRepeat = repeat && inMatch && !keepRepeats_;
  // On many layouts this key types something else (# on a German keyboard, * on a French one)
  // and the backslash is hard to reach; in a match the key itself is player 2's serve. With a
  // modifier other than Shift it is left to type what it types.
  const bool plain = (keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI | KMOD_MODE)) == 0;
  if (inMatch && plain && IsBackslashKey(keysym.scancode)) {
    pressText_ = PressText::kDrop;
    if (dropRepeat) return {};
    return {KeyAction::Kind::kKey, "\\"};
  }
  KeyAction action = TranslateKeyDown(keysym, repeat);
  if (dropRepeat) {
    // A letter's text comes next, with no repeat mark of its own.
    pressText_ = PressText::kDropMatchKeys;
    if (action.kind == KeyAction::Kind::kKey && IsMatchKey(action.text)) return {};
  }
  return action;
}

std::vector<std::string> KeyFilter::TextInput(std::string_view text) {
  std::vector<std::string> keys = TranslateTextInput(text);
  const PressText fate = pressText_;
  pressText_ = PressText::kKeep;
  if (fate == PressText::kDrop) return {};
  if (fate == PressText::kDropMatchKeys)
    std::erase_if(keys, [](const std::string& k) { return IsMatchKey(k); });
  return keys;
}

}  // namespace velmora
