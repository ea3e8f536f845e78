#include "platform/sdl/key_filter.h"

#include "platform/interactive/match_keys.h"

namespace velmora {

bool IsBackslashKey(SDL_Scancode scancode) {
  return scancode == SDL_SCANCODE_BACKSLASH || scancode == SDL_SCANCODE_NONUSHASH;
}

KeyAction KeyFilter::KeyDown(const SDL_Keysym& keysym, bool repeat, GameScreen screen) {
  pressText_ = PressText::kKeep;
  KeyPress press;
  press.repeat = repeat;
  press.backslashKey = IsBackslashKey(keysym.scancode);
  press.commandModifier = (keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI | KMOD_MODE)) != 0;
  // Where the rule makes this key the backslash (player 2's serve in a match), the press gives
  // it and the character the layout types on the key is dropped.
  if (press.backslashKey && MatchKeyRule(press, screen, true) == "\\") {
    pressText_ = PressText::kDrop;
    const std::string text = MatchKeyRule(press, screen, keepRepeats_);
    if (text.empty()) return {};
    return {KeyAction::Kind::kKey, text};
  }
  KeyAction action = TranslateKeyDown(keysym, repeat);
  if (repeat && DropsRepeats(screen, keepRepeats_)) {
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
