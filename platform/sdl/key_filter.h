#pragma once
// Which key presses of the window reach the game, by the match's key rule (match_keys.h). SDL
// gives a press and then, for a key that types a character, the text it types; the filter
// follows the two in the order SDL delivers them, so that what the rule drops of a press is
// dropped of its text too.

#include <SDL_keyboard.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/game_screen.h"
#include "platform/sdl/key_map.h"

namespace velmora {

// Whether `scancode` is one of the keys where a US keyboard has backslash: the one above Enter
// and, on ISO keyboards, the one left of Enter. Called by the filter and tests.
bool IsBackslashKey(SDL_Scancode scancode);

class KeyFilter {
 public:
  // `keepRepeats`: auto-repeat reaches the match as well, as it did before (--key-repeat on).
  explicit KeyFilter(bool keepRepeats) : keepRepeats_(keepRepeats) {}
  // What a key press on `screen` means: TranslateKeyDown's answer, or nothing for a dropped
  // repeat, or the backslash for a backslash key in a match. Also notes what to do with the
  // text that press types. Called for every SDL_KEYDOWN.
  KeyAction KeyDown(const SDL_Keysym& keysym, bool repeat, GameScreen screen);
  // The key texts of a text input that reach the game. Called for every SDL_TEXTINPUT.
  std::vector<std::string> TextInput(std::string_view text);
  // The press just taken was one of the player's own keys, handled without the filter: the
  // text it types is dropped. Called by the window for such a press.
  void DropText() { pressText_ = PressText::kDrop; }
  // A key was let go: whatever text comes next was not typed by the last press.
  void KeyUp() { pressText_ = PressText::kKeep; }

 private:
  enum class PressText {
    kKeep,           // the text reaches the game
    kDropMatchKeys,  // a repeat in a match: its text is dropped if it is a match key
    kDrop,           // a backslash key in a match or a bound key: its key was already given
  };
  bool keepRepeats_;
  PressText pressText_ = PressText::kKeep;
};

}  // namespace velmora
