#pragma once
// Which key presses reach the key queue during a match. Two things differ there from the menus:
// the window system's auto-repeat of a held match key is dropped, because every paddle key
// toggles its paddle's motion and a held key would start and stop it many times a second; and
// the physical backslash keys serve for player 2 whatever character the layout puts on them.

#include <SDL_keyboard.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/sdl/key_map.h"

namespace velmora {

// Whether `keyText` is one of the match keys: A, Z, X, S in either case, the backslash, the
// arrows and End. Called by the filter and tests.
bool IsMatchKey(std::string_view keyText);

// Whether `scancode` is one of the keys where a US keyboard has backslash: the one above Enter
// and, on ISO keyboards, the one left of Enter. Called by the filter and tests.
bool IsBackslashKey(SDL_Scancode scancode);

// Follows the key presses and the text input each of them types, in the order SDL delivers
// them (a press, then its text), and decides what the game gets.
class KeyFilter {
 public:
  // `keepRepeats`: auto-repeat reaches the match as well, as it did before (--key-repeat on).
  explicit KeyFilter(bool keepRepeats) : keepRepeats_(keepRepeats) {}
  // What a key press means, given whether a match is running: TranslateKeyDown's answer, or
  // nothing for a dropped repeat, or the backslash for a backslash key in a match. Also notes
  // what to do with the text that press types. Called for every SDL_KEYDOWN.
  KeyAction KeyDown(const SDL_Keysym& keysym, bool repeat, bool inMatch);
  // The key texts of a text input that reach the game. Called for every SDL_TEXTINPUT.
  std::vector<std::string> TextInput(std::string_view text);
  // A key was let go: whatever text comes next was not typed by the last press.
  void KeyUp() { pressText_ = PressText::kKeep; }

 private:
  enum class PressText {
    kKeep,           // the text reaches the game
    kDropMatchKeys,  // a repeat in a match: its text is dropped if it is a match key
    kDrop,           // a backslash key in a match: its character was already given
  };
  bool keepRepeats_;
  PressText pressText_ = PressText::kKeep;
};

}  // namespace velmora
